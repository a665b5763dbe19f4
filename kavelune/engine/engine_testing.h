// kavelune/engine/engine_testing.h: fixtures for the engine tests; not part of the library.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/test_dir.h"
#include "kavelune/engine/codetable_engine.h"
#include "kavelune/engine/dict_files.h"
#include "kavelune/engine/settings.h"
#include "kavelune/lexicon/mem_dict.h"
#include "kavelune/lexicon/system_dict.h"
#include "kavelune/lexicon/lexicon_testing.h"

namespace kavelune::engine::testing {

using lexicon::testing::Row;

// A data folder for manager tests: scheme files and dictionaries in res/schemas, and settings
// that put the user's folder and the cache beside it. Fixtures add their files and schemes.
struct DataFolder {
  kavelune::testing::TempDir dir;
  std::filesystem::path resource = dir / "res";
  EngineSettings settings;
  DataFolder() {
    std::filesystem::create_directories(resource / "schemas");
    settings.user_data_dir = dir / "user";
    settings.cache_dir = dir / "cache";
  }
  // A file of the schemes folder.
  void write_file(std::string_view name, std::string_view text) const {
    lexicon::testing::write_text(resource / "schemas" / std::string(name), text);
  }
  void write_scheme(std::string_view id, std::string_view text) const {
    write_file(std::string(id) + ".schema.toml", text);
  }
};

inline std::unique_ptr<lexicon::SystemDict> mem_system_dict(std::string name, std::initializer_list<Row> rows,
                                                            int32_t order = 0, bool enabled = true) {
  lexicon::ParsedCodeTable table{lexicon::testing::code_map(rows), rows.size()};
  auto mem = std::make_shared<const lexicon::MemDict>(std::move(table));
  return std::make_unique<lexicon::SystemDict>(std::move(name), order, lexicon::InMemory{mem},
                                               lexicon::WeightNormalization{}, enabled);
}

inline std::shared_ptr<lexicon::CompositeDict> dict_set(std::initializer_list<Row> rows) {
  auto dicts = std::make_shared<lexicon::CompositeDict>();
  dicts->add(mem_system_dict("codetable-system", rows));
  return dicts;
}

inline std::vector<std::string> texts(const std::vector<Candidate>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.text);
  return out;
}

// Lays out under `dir` a resource folder as the build ships it: every scheme file of the source
// tree's data folder (the double-pinyin layouts included) and the real `tables` they name. None
// when KV_TEST_DATA is not set or a table is not installed; the caller then skips.
inline std::optional<std::filesystem::path> shipped_resources(const std::filesystem::path& dir,
                                                              std::initializer_list<std::string_view> tables) {
  namespace fs = std::filesystem;
  const char* root = std::getenv("KV_TEST_DATA");
  if (!root) return std::nullopt;
  for (std::string_view table : tables) {
    if (!fs::exists(lexicon::testing::rime_data(table))) return std::nullopt;
  }
  fs::create_directories(dir);
  fs::copy(fs::path(root) / "data" / "schemas", dir / "schemas", fs::copy_options::recursive);
  for (std::string_view table : tables) {
    fs::copy_file(lexicon::testing::rime_data(table), dir / "schemas" / table);
  }
  return dir;
}

// `shipped_resources` laid out once for the whole test program under `name`, for the cores of tests
// that only read it; `extra` adds to the layout the first time. A core opened over the shipped
// tables in a fresh folder compiles them first, which is most of its start under the sanitizers:
// over one folder (and one cache folder, set here), the second core maps what the first compiled,
// as a second start of the service does. The cache folder is set again on every call, since a test
// may have set another; its files are vouched for by their sources' fingerprint, as at any start,
// so a test whose tables differ still compiles its own.
inline std::optional<std::filesystem::path> shared_shipped_resources(
    std::string_view name, std::initializer_list<std::string_view> tables,
    const std::function<void(const std::filesystem::path&)>& extra = {}) {
  static const kavelune::testing::TempDir root;
  static std::mutex mutex;
  static std::map<std::string, std::optional<std::filesystem::path>, std::less<>> laid_out;
  std::lock_guard lock(mutex);
  set_cache_folder(root.path() / "cache");
  if (auto it = laid_out.find(name); it != laid_out.end()) return it->second;
  std::optional<std::filesystem::path> dir = shipped_resources(root.path() / name, tables);
  if (dir && std::find(tables.begin(), tables.end(), "pinyin_simp.dict.yaml") != tables.end()) {
    // The pinyin scheme's second table is made by the build from the grammar model, not laid out
    // here. A missing source is never vouched for, so every core would compile the combined table
    // again: an empty one stands in, which adds no word.
    std::ofstream(*dir / "schemas" / "libime_sc.dict.yaml", std::ios::binary)
        << "---\nname: words\nversion: \"1\"\ncolumns: [text, code, weight]\n...\n";
  }
  if (dir && extra) extra(*dir);
  laid_out.emplace(std::string(name), dir);
  return dir;
}

inline constexpr std::string_view kNoShippedData = "the rime-data tables are not installed, or KV_TEST_DATA is not set";

}  // namespace kavelune::engine::testing
