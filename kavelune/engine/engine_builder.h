// kavelune/engine/engine_builder.h: one scheme id into a ready engine.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kavelune/engine/dict_files.h"
#include "kavelune/engine/engine.h"
#include "kavelune/engine/settings.h"
#include "kavelune/lexicon/user_store.h"
#include "kavelune/scheme/schema.h"

namespace kavelune::engine {

// What a build hands back besides its engine: per scheme id (a mixed scheme's code table under
// its own id), the dictionary that load_dictionary gives for that scheme's list, where the build
// loaded exactly that one as a code table's main dictionary. The scheme's code-hint index then
// reads the dictionary the engine reads, instead of reading and fingerprinting its sources again.
struct BuiltDictionaries {
  std::vector<std::pair<std::string, LoadedDictionary>> by_scheme;
};

// Everything one build reads; snapshots taken by the manager.
struct BuildInputs {
  std::string id;
  std::optional<std::filesystem::path> resource_dir;  // its "schemas" holds the installed scheme files
  std::optional<std::filesystem::path> user_data_dir;
  std::optional<std::filesystem::path> overrides_dir;
  std::shared_ptr<lexicon::Store> store;
  CodetableSettings codetable;
  MixSettings mix;
  PinyinSettings pinyin;
  std::optional<bool> mixed_override;  // for the pinyin engine inside a mixed scheme
  std::shared_ptr<BuiltDictionaries> built;  // filled when set
  std::shared_ptr<const lexicon::TextTest> table_texts;  // answered by each code table when set
};

// Builds the pinyin and mixed engines live in their own libraries and plug in here; unset, such
// schemes build nothing (with a warning).
struct BuildHooks {
  std::function<std::shared_ptr<Engine>(const BuildInputs&, const scheme::Schema&)> pinyin;
  std::function<std::shared_ptr<Engine>(const BuildInputs&, const scheme::Schema&)> mixed;
  // Stands in for the merged loader of "rime_pinyin" dictionaries in load_dictionary when set.
  std::function<std::optional<LoadedDictionary>(const std::filesystem::path&)> merged_pinyin;
};

struct CodetableDictEntry {
  LoadedDictionary dict;
  std::string name;  // "codetable-system" or "codetable-extra-<id>"
  std::optional<int32_t> default_weight;
  int32_t base_order = 0;
  bool enabled = true;
};

// The position of a code table's main dictionary: the first with a path that is `default`, else
// the first with a path; dicts.size() when none has a path.
size_t main_codetable_dict(const std::vector<scheme::DictSpec>& dicts);

// The main dictionary first, then the extras that load; empty when the main one fails.
std::vector<CodetableDictEntry> list_codetable_dicts(const std::vector<scheme::DictSpec>& dicts,
                                                     const std::filesystem::path& install_scheme_dir,
                                                     const std::optional<std::filesystem::path>& user_data_dir);

// The scheme's [weight_spec] as a normalisation, none when absent or inconsistent (warned).
std::optional<lexicon::WeightNormalization> weight_normalization(const scheme::Schema& schema);

// None on every failure, with the reason logged. Keeps no state.
std::shared_ptr<Engine> build_engine(const BuildInputs& inputs, const BuildHooks& hooks = {});

}  // namespace kavelune::engine
