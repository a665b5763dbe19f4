/*
 * Checks the layered load against files in temporary folders, and the merge, the file reading and
 * the baseline on their own. Layers writes the texts, the function under test reads them back, and
 * LogLines lets a test see why a layer was used or skipped. Where whole records are compared, the
 * expected one starts as a default Config, takes the case's changes and goes through
 * migrate_config, so a case states only what its files alter.
 */
#include "kavelune/config/config_load.h"

#include <functional>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kavelune/base/test_dir.h"
#include "kavelune/base/toml.h"
#include "kavelune/config/config_migrate.h"
#include "kavelune/config/config_read.h"
#include "kavelune/config/config_testing.h"

namespace kavelune::config {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A system and a user folder under one temporary folder, with the given config.toml texts.
struct Layers {
  // Held as a member so that the temporary folder lives as long as the paths in folders that point
  // into it.
  kavelune::testing::TempDir dir;
  ConfigFolders folders;
  Layers(std::optional<std::string_view> system, std::optional<std::string_view> user) {
    // Both paths are set even when a text is left out, so none stands for a folder without a
    // config.toml. A test that needs an unset folder resets the path itself.
    folders = {dir / "system", dir / "user"};
    if (system) kavelune::testing::write_text(*folders.system / "config.toml", *system);
    if (user) kavelune::testing::write_text(*folders.user / "config.toml", *user);
  }
};

TEST(LoadConfig, LaysTheLayersOverTheDefaults) {
  struct Case {
    std::string name;
    std::optional<std::string_view> system, user;
    std::function<void(Config&)> want;  // the changes to the defaults, before migration
    std::string_view logged;
  };
  // For cases whose files must leave the defaults as they are.
  const auto none = [](Config&) {};
  for (const Case& c : std::initializer_list<Case>{
           {"no files", std::nullopt, std::nullopt, none, "Config file absent: "},
           {"system only", "[ui.candidate]\nper_page = 5\n[schema]\navailable = ['a', 'b']\n", std::nullopt,
            [](Config& w) {
              w.ui.candidate.per_page = 5;
              w.schema.available = {"a", "b"};
            },
            "Loaded system config: "},
           {"system and user", "[ui.candidate]\nper_page = 5\nmax_chars = 3\n[schema]\navailable = ['a', 'b']\n",
            "[ui.candidate]\nper_page = 9\n[schema]\navailable = ['c']\n",
            [](Config& w) {
              w.ui.candidate.per_page = 9;
              // Only the system file sets max_chars, so it has to survive a user file that has the
              // same table without that key.
              w.ui.candidate.max_chars = 3;
              w.schema.available = {"c"};  // arrays replace, never merge
            },
            "Loaded user config: "},
           {"user syntax error", "[ui.candidate]\nper_page = 5\n", "[ui.candidate\nper_page = 9\n",
            [](Config& w) { w.ui.candidate.per_page = 5; }, "Skip invalid config "},
           {"user not UTF-8", std::nullopt, "x = '\xff'\n", none, "stream did not contain valid UTF-8"},
           {"unknown top-level keys", std::nullopt, "other = 1\n[extra]\na = 2\n", none, "Loaded user config: "},
       }) {
    // Made anew for each case, so that a line logged for an earlier case does not count for this
    // one.
    testing::LogLines log;
    Layers layers(c.system, c.user);
    Config want;
    c.want(want);
    // load_config migrates what it has read, so the expected record must take the same step;
    // otherwise a change made by migration would show as a difference.
    migrate_config(want);
    Result<Config> got = load_config(layers.folders);
    ASSERT_TRUE(got) << c.name << ": " << got.error().message;
    // Compares whole records, so a case also fails when a setting it does not mention has changed.
    EXPECT_EQ(*got, want) << c.name;
    EXPECT_TRUE(log.has(c.logged)) << c.name;
  }
}

TEST(LoadConfig, FailsOnAWrongTypedValueNamingItsKey) {
  testing::LogLines log;
  // The system layer has a good value for the same key. The load must still fail, because the
  // merge has already replaced 5 with the text before types are checked.
  Layers layers("[ui.candidate]\nper_page = 5\n", "[ui.candidate]\nper_page = 'many'\n");
  Result<Config> got = load_config(layers.folders);
  ASSERT_FALSE(got);
  EXPECT_THAT(got.error().message, HasSubstr("in `ui.candidate.per_page`"));
  EXPECT_TRUE(log.has("Config load failed: "));
}

// Without a user layer (the tools read the system layer alone) the load says so only at debug
// level: a newcomer running the tools was warned of a folder that need not exist.
TEST(LoadConfig, SkipsTheUserLayerWithoutAUserFolder) {
  for (const char* level : {"debug", "info"}) {
    SCOPED_TRACE(level);
    testing::LogLines log(level);
    Layers layers("[ui.candidate]\nper_page = 5\n", std::nullopt);
    // Removes the path itself. With the path left in place the load would look for the file and
    // log it as absent, and the message checked below would not appear.
    layers.folders.user.reset();
    Result<Config> got = load_config(layers.folders);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->ui.candidate.per_page, 5u);
    // One check serves both turns: the line must be there at debug level and must be missing at
    // info level.
    EXPECT_EQ(log.has("User config dir unavailable, user layer skipped"), std::string_view(level) == "debug");
  }
}

TEST(LoadConfig, RewritesTheTwoLegacyKeys) {
  struct Case {
    std::string name;
    std::string_view user;
    std::vector<std::string> members;
    // Vertical in the two cases that set only enable_english is the layout of the default
    // quick_mix mode; those cases show that the key leaves the layout alone.
    CandidateLayout layout;
    std::vector<std::string_view> logged;
  };
  // Taken from the defaults rather than spelled out, so the cases follow a changed member list as
  // long as quick_mix stays the first mode.
  const std::vector<std::string> kDefaultMembers = default_mix_modes()[0].members;
  std::vector<std::string> without_english = kDefaultMembers;
  std::erase(without_english, "english");
  for (const Case& c : std::initializer_list<Case>{
           {"english off", "[schema.quick_input]\nenable_english = false\n", without_english,
            CandidateLayout::vertical, {"Migrated quick_input.enable_english=false into quick_mix members"}},
           {"english on", "[schema.quick_input]\nenable_english = true\n", kDefaultMembers, CandidateLayout::vertical,
            {}},
           {"force vertical off", "[schema.quick_input]\nforce_vertical = false\n", kDefaultMembers,
            CandidateLayout::follow,
            {"Migrated quick_input.force_vertical=false into quick_mix candidate_layout=follow"}},
           {"both, other modes untouched",
            "[schema.quick_input]\nforce_vertical = true\nenable_english = false\n"
            "[[schema.mix_modes]]\nid = 'quick_mix'\nmembers = ['english', 'x', 'english']\ncandidate_layout = "
            "'horizontal'\n[[schema.mix_modes]]\nid = 'other'\nmembers = ['english']\n",
            {"x"}, CandidateLayout::vertical, {"force_vertical=true", "enable_english=false"}},
       }) {
    testing::LogLines log;
    Layers layers(std::nullopt, c.user);
    Result<Config> got = load_config(layers.folders);
    ASSERT_TRUE(got) << c.name << ": " << got.error().message;
    // In the last case "english" stands at both ends of the list, so a lone "x" shows that both
    // were erased and that the first erase did not upset the second.
    EXPECT_EQ(got->schema.mix_modes[0].members, c.members) << c.name;
    // The last case asks for 'horizontal' in the mode itself, so vertical here shows that
    // force_vertical overrides the mode's own setting.
    EXPECT_EQ(got->schema.mix_modes[0].candidate_layout, c.layout) << c.name;
    // Only the last case brings a second mode. Its id is not quick_mix, so it must keep "english"
    // and the layout read for a mode that names none.
    if (got->schema.mix_modes.size() > 1) {
      EXPECT_EQ(got->schema.mix_modes[1].members, std::vector<std::string>{"english"}) << c.name;
      EXPECT_EQ(got->schema.mix_modes[1].candidate_layout, CandidateLayout::follow) << c.name;
    }
    for (std::string_view line : c.logged) EXPECT_TRUE(log.has(line)) << c.name << ": " << line;
    // An enable_english of true asks for no change, so no migration line may be logged.
    if (c.logged.empty()) {
      EXPECT_FALSE(log.has("Migrated quick_input")) << c.name;
    }
  }
}

TEST(DeepMergeToml, MergesTablesAndReplacesEverythingElse) {
  // Together the two tables cover the pairings: table on table (t), value on table (v), table on
  // value (a), array on array (list) and a key the base lacks (new).
  toml::table base = testing::parse_toml("a = 1\nlist = [1, 2]\n[t]\nx = 1\ny = 2\n[v]\nz = 1\n");
  toml::table overlay = testing::parse_toml("list = [3]\nv = 5\nnew = 'n'\n[t]\ny = 'two'\n[a]\nq = 1\n");
  deep_merge_toml(base, std::move(overlay));
  // The x = 1 under t is what a merge that replaced whole tables would lose.
  const toml::table want =
      testing::parse_toml("list = [3]\nv = 5\nnew = 'n'\n[t]\nx = 1\ny = 'two'\n[a]\nq = 1\n");
  EXPECT_EQ(base, want);
}

// special_modes entries keep the order of the file, which only the parsed nodes' positions know.
TEST(DeepMergeToml, KeepsSourcePositionsOfTheLayer) {
  kavelune::testing::TempDir dir;
  // Puts schema before id, the reverse of sorted order. A toml::table iterates by sorted key, so
  // the file's order can come back only through the positions of the nodes.
  kavelune::testing::write_text(dir / "config.toml", "[[schema.special_modes]]\nschema = 'wubi86'\nid = 'a'\n");
  std::optional<toml::table> layer = read_config_layer(dir / "config.toml");
  ASSERT_TRUE(layer);
  // The base already has a schema table, so the array is moved in by the recursive call and not
  // along with a whole new section.
  toml::table base = testing::parse_toml("[schema]\nactive = 'x'\n");
  deep_merge_toml(base, std::move(*layer));
  const toml::node* modes = base.at_path("schema.special_modes").node();
  ASSERT_NE(modes, nullptr);
  EXPECT_EQ(modes->source().begin.line, 1u);
  ReadResult<Config> config = deserialize_config(base);
  ASSERT_TRUE(config);
  ASSERT_EQ(config->schema.special_modes.size(), 1u);
  // The kept table is a sequence of pairs, so its order can be checked by index. std::get throws
  // if the entry was kept in another form.
  const auto& entry = std::get<KeptValue::Table>(config->schema.special_modes[0].value);
  ASSERT_EQ(entry.size(), 2u);
  EXPECT_EQ(entry[0].first, "schema");
  EXPECT_EQ(entry[1].first, "id");
}

TEST(ReadConfigLayer, SaysWhyAFileIsNotUsed) {
  kavelune::testing::TempDir dir;
  // A folder named like a config file reaches the directory branch, where the path exists but
  // cannot be read as text.
  fs::create_directories(dir / "folder.toml");
  kavelune::testing::write_text(dir / "bad.toml", "= 1\n");
  kavelune::testing::write_text(dir / "open_header.toml", "[\n");  // an unterminated table header
  struct Case { std::string file; std::string_view logged; };
  for (const Case& c : std::initializer_list<Case>{{"missing.toml", "Config file absent: "},
                                                   {"folder.toml", "Cannot read config "},
                                                   {"bad.toml", "Skip invalid config "},
                                                   {"open_header.toml", "Skip invalid config "}}) {
    testing::LogLines log;
    // The four files give the same empty result, so only the log line tells the reasons apart.
    EXPECT_FALSE(read_config_layer(dir / c.file)) << c.file;
    EXPECT_TRUE(log.has(c.logged)) << c.file;
  }
}

TEST(LoadSystemBaseline, NeedsASystemFile) {
  Layers with("[ui.candidate]\nper_page = 5\n", std::nullopt);
  std::optional<toml::table> baseline = load_system_baseline(with.folders.system);
  ASSERT_TRUE(baseline);
  EXPECT_EQ(baseline->at_path("ui.candidate.per_page").value<int64_t>(), 5);
  // The 16 is a default the file does not mention, which shows that the baseline is the merged
  // table and not the file alone.
  EXPECT_EQ(baseline->at_path("ui.candidate.max_chars").value<int64_t>(), 16);

  // The folder path is set but holds no config.toml, so the file test turns it down; the unset
  // path after it is turned down before the disk is asked.
  Layers without(std::nullopt, std::nullopt);
  EXPECT_FALSE(load_system_baseline(without.folders.system));
  EXPECT_FALSE(load_system_baseline(std::optional<fs::path>{}));

  // Present but invalid: the defaults alone.
  Layers invalid("[ui\n", std::nullopt);
  baseline = load_system_baseline(invalid.folders.system);
  ASSERT_TRUE(baseline);
  // 7 is the default and differs from the 5 found earlier, so a value left over in the reused
  // variable would be noticed.
  EXPECT_EQ(baseline->at_path("ui.candidate.per_page").value<int64_t>(), 7);

  Result<toml::table> defaults = load_layer_table(std::nullopt);
  ASSERT_TRUE(defaults);
  // Counts the top-level keys written for a default Config, so adding or dropping a section
  // changes this number.
  EXPECT_EQ(defaults->size(), 7u);
}

}  // namespace
}  // namespace kavelune::config
