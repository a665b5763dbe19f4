// kavelune/engine/dict_files.h: where a scheme's dictionary files and their compiled caches
// are, which files a dictionary consists of, and loading one code-table dictionary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/lexicon/dict_cache.h"
#include "kavelune/lexicon/system_dict.h"
#include "kavelune/scheme/schema.h"

namespace kavelune::engine {

using lexicon::LoadedDictionary;

// The process-wide compiled-cache folder (created here; a failure to create it is ignored).
// Unset, caches are written beside their sources. Setting it directly (tools, tests) also
// counts as its set-up.
void set_cache_folder(std::optional<std::filesystem::path> folder);
std::optional<std::filesystem::path> cache_folder();

// The engine manager's set-up of the folder: only the first call in the process takes effect,
// and none once the folder was set directly, so a later manager never moves or drops it.
void set_up_cache_folder_once(std::optional<std::filesystem::path> folder);

// Forgets the folder and its set-up, for tests of the set-up itself.
void reset_cache_folder_for_testing();

// The key count of a compiled file, the entry count of an in-memory table.
uint64_t loaded_size(const LoadedDictionary& dict);

// The file to read for a scheme's dictionary path `relative`: the user's copy (or the user's
// compiled file alone) over the installation's. None when `relative` is not a plain relative
// path inside the scheme folders (absolute, drive, "..", ":" or a device name): a scheme file
// never reaches outside them.
std::optional<std::filesystem::path> resolve_dict_path(std::string_view relative,
                                                       const std::filesystem::path& install_scheme_dir,
                                                       const std::optional<std::filesystem::path>& user_data_dir);

// The cache file of `source` named `cache_name` ("qdat", "combined.qdat", "merged.qdat"): in the
// cache folder under the source's folder name, "<stem>.<cache_name>", or beside the source
// without a cache folder. Always inside the cache folder when one is set.
std::filesystem::path dict_cache_path(const std::filesystem::path& source, std::string_view cache_name);

// The dictionary's own file, then for type "rime_pinyin" the imported tables that exist.
std::vector<std::filesystem::path> dictionary_sources(const std::filesystem::path& dict, std::string_view type);

// The same list read once: each file's bytes (or why they could not be read), the imported
// tables taken from the very bytes of the dictionary's own file.
std::vector<lexicon::SourceBytes> read_dictionary_sources(const std::filesystem::path& dict, std::string_view type);

// Deletes a cache file about to be rebuilt; only failures other than "not found" are logged.
void remove_stale_cache(const std::filesystem::path& cache);

// One source through its own cache ("qdat"). Without a cache folder nothing is written: the
// source is parsed into memory (a dictionary shipped only as its compiled file maps that file).
Result<LoadedDictionary> load_source_dictionary(const lexicon::SourceBytes& source, bool lowercase);

// One code-table dictionary through its own cache; codes lower-cased for type "english".
std::optional<LoadedDictionary> load_codetable_dict(const scheme::DictSpec& spec,
                                                    const std::filesystem::path& install_scheme_dir,
                                                    const std::optional<std::filesystem::path>& user_data_dir);

}  // namespace kavelune::engine
