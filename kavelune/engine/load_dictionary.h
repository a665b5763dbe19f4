// kavelune/engine/load_dictionary.h: a scheme's dictionary list as the one system dictionary
// that pinyin engines, word encoding and code hints build on; two or more switched-on
// dictionaries are merged into one compiled file, the combined cache.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kavelune/engine/dict_files.h"
#include "kavelune/scheme/schema.h"

namespace kavelune::engine {

// Stands in for load_merged_pinyin_dictionary on "rime_pinyin" dictionaries when set (tests).
using MergedPinyinLoader = std::function<std::optional<LoadedDictionary>(const std::filesystem::path&)>;

// On when `default`, else when `enabled` is true, else when `enabled` is unset and
// `default_enabled` is true.
bool dict_switched_on(const scheme::DictSpec& spec);

// The positions of the dictionaries to load, in list order: the switched-on ones with a path, or
// else the first one with a path alone; empty when no entry has a path.
std::vector<size_t> select_dicts(std::span<const scheme::DictSpec> dicts);

struct SelectedDict {
  std::filesystem::path path;  // resolved
  std::string type;            // "rime_codetable" when the scheme leaves it empty
};

// Where the combined cache of `selected` lives: named after the first dictionary and a hash of
// every selected path and type, so schemes sharing a first dictionary keep separate caches.
std::filesystem::path combined_cache_path(std::span<const SelectedDict> selected);

// Never fails: every failure is logged and gives none or leaves one dictionary out. Safe to call
// from several threads; calls on the same combined cache are serialised by its path lock.
// Nothing is written without a cache folder: the result is then kept in memory. A combined
// cache of a pinyin scheme (one with a "rime_pinyin" dictionary) keeps the syllable starts of its
// entries and the abbreviations they spell.
std::optional<LoadedDictionary> load_dictionary(std::span<const scheme::DictSpec> dicts,
                                                const std::filesystem::path& install_scheme_dir,
                                                const std::optional<std::filesystem::path>& user_data_dir,
                                                const MergedPinyinLoader& merged_pinyin = {});

}  // namespace kavelune::engine
