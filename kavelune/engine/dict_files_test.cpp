#include "kavelune/engine/dict_files.h"

#include <gtest/gtest.h>

#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"
#include "kavelune/lexicon/lexicon_testing.h"
#include "kavelune/platform/platform_testing.h"

namespace kavelune::engine {
namespace {

// Managers of this test program do not pick the process-wide cache folder from their settings:
// a test that wants one sets it, so no test writes into another's removed temporary folder.
class NoCacheFolderUnlessSet : public ::testing::Environment {
 public:
  void SetUp() override { set_cache_folder(std::nullopt); }
};
const auto* const kNoCacheFolder = ::testing::AddGlobalTestEnvironment(new NoCacheFolderUnlessSet);

namespace fs = std::filesystem;
using lexicon::testing::LogCapture;
using lexicon::testing::write_text;
using Paths = std::vector<fs::path>;

TEST(DictionarySources, ImportedTablesThatExistFollowTheDictionary) {
  kavelune::testing::TempDir dir;
  const fs::path main = dir / "py.dict.yaml";
  write_text(dir / "b.dict.yaml", "---\n...\n");
  fs::create_directories(dir / "folder.dict.yaml");  // any kind of entry counts as there
  const std::string shown = path_to_utf8(main);
  struct Case {
    const char* header;
    Paths tail;           // after the dictionary itself
    const char* warning;  // the one warning expected, or null for none
  };
  const std::string missing_a = fmt::format("词库 {} 的 import_tables 声明了 a，但 {} 不存在，已跳过。", shown,
                                            path_to_utf8(dir / "a.dict.yaml"));
  const std::string bad_header = fmt::format("词库 {} 的 YAML 头部解析失败（", shown);
  const Case cases[] = {
      {"---\nimport_tables: [a, b]\n...\n", {dir / "b.dict.yaml"}, missing_a.c_str()},
      {"---\nimport_tables: [b, folder, b]\n...\n", {dir / "b.dict.yaml", dir / "folder.dict.yaml", dir / "b.dict.yaml"},
       nullptr},
      {"---\nimport_tables: [b]...\n", {dir / "b.dict.yaml"}, nullptr},  // the header ends at the first "..."
      {"---\nimport_tables: b\n...\n", {}, nullptr},                      // a single string imports nothing
      {"---\nimport_tables: [\n...\n", {}, bad_header.c_str()},
      {"---\nimport_tables: [../b, con]\n...\n", {}, "不是本目录下的相对名称"},
  };
  for (const Case& c : cases) {
    write_text(main, std::string(c.header) + "字\tzi\n");
    LogCapture log;
    Paths want{main};
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(dictionary_sources(main, "rime_pinyin"), want) << c.header;
    size_t warnings = 0;
    for (const std::string& line : log.lines()) warnings += line.find("import_tables") != std::string::npos;
    if (c.warning) {
      EXPECT_GE(log.count(c.warning), 1u) << c.header;
      EXPECT_GE(warnings, 1u) << c.header;
    } else {
      EXPECT_EQ(warnings, 0u) << c.header;
    }
    // Other types never read the file.
    EXPECT_EQ(dictionary_sources(main, "rime_codetable"), Paths{main}) << c.header;
  }
  LogCapture log;
  EXPECT_EQ(dictionary_sources(dir / "gone.dict.yaml", "rime_pinyin"), Paths{dir / "gone.dict.yaml"});
  EXPECT_EQ(log.count("读取失败"), 1u);
}

TEST(DictCachePath, StemsAndFolders) {
  kavelune::testing::TempDir dir;
  const fs::path cache = dir / "cache";
  set_cache_folder(cache);
  struct Case {
    const char* source;
    const char* name;
    fs::path want;  // relative to the cache folder
  };
  const Case cases[] = {
      {"data/schemas/pinyin_simp.dict.yaml", "combined.qdat", "schemas/pinyin_simp.combined.qdat"},
      {"data/schemas/wubi86.dict.yaml", "qdat", "schemas/wubi86.qdat"},
      {"top/x.dict.yaml", "merged.qdat", "top/x.merged.qdat"},
      {"top/.dict", "qdat", "top/.qdat"},                  // the stem is empty
      {"top/a.dict.dict.yaml", "qdat", "top/a.dict.qdat"},  // ".dict" goes once
      {"top/plain", "qdat", "top/plain.qdat"},
      {"top/.hidden", "qdat", "top/.hidden.qdat"},
      {"x.dict.yaml", "qdat", "x.qdat"},  // no folder name
  };
  for (const Case& c : cases) EXPECT_EQ(dict_cache_path(c.source, c.name), cache / c.want) << c.source;
  set_cache_folder(std::nullopt);
  EXPECT_EQ(dict_cache_path("top/wubi86.dict.yaml", "qdat"), fs::path("top/wubi86.dict.qdat"));
}

TEST(RemoveStaleCache, OnlyFailuresOtherThanNotFoundAreLogged) {
  kavelune::testing::TempDir dir;
  write_text(dir / "file", "x");
  fs::create_directories(dir / "full");
  write_text(dir / "full" / "inside", "x");
  write_text(dir / "old.qdat", "x");
  struct Case {
    fs::path cache;
    bool logged;
  };
  const Case cases[] = {
      {dir / "old.qdat", false},          // deleted
      {dir / "missing.qdat", false},      // not there
      {dir / "no" / "x.qdat", false},     // its folder is not there
      {dir / "file" / "x.qdat", false},   // a file stands where its folder would be
      {dir / "full", true},               // a folder that cannot be deleted
  };
  for (const Case& c : cases) {
    LogCapture log;
    remove_stale_cache(c.cache);
    EXPECT_EQ(log.count("无法删除待重建的缓存"), c.logged ? 1u : 0u) << c.cache;
  }
  EXPECT_FALSE(fs::exists(dir / "old.qdat"));
}

// A link of any kind at the cache's name goes as a link, or stays with a warning where the
// system would delete its target; what it points at stays.
TEST(RemoveStaleCache, TakesALinkAsAName) {
  using platform::testing::LinkRow;
  for (const LinkRow row : platform::testing::kLinkRows) {
    SCOPED_TRACE(platform::testing::row_name(row));
    kavelune::testing::TempDir dir;
    const platform::testing::LinkScene scene(row, dir / "cache" / "x.qdat", dir / "outside");
    if (row == LinkRow::Junction && !scene.made()) continue;  // none on POSIX or Wine 8
    ASSERT_TRUE(scene.made());
    LogCapture log;
    remove_stale_cache(scene.entry());
    EXPECT_TRUE(scene.outside_untouched());
    if (row == LinkRow::SwappedFolder) continue;  // a real folder, never walked: refused
    const bool kept = platform::entry_kind(scene.entry()) == platform::EntryKind::Link;
    EXPECT_EQ(kept, !platform::links_removable());
    EXPECT_EQ(log.count("无法删除待重建的缓存"), kept ? 1u : 0u);
  }
}

}  // namespace
}  // namespace kavelune::engine
