// The resource units alone: templates, lead-key and global-hotkey tables, the small decisions
// of the UI push and the appearance, and comment dictionary mounting over a data folder of its
// own (no schemes needed).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "kavelune/base/file.h"
#include "kavelune/base/log_capture.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/assembly/make_coordinator.h"
#include "kavelune/coordinator/comment_template.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/resources/hotkey_actions.h"
#include "kavelune/coordinator/resources/key_actions.h"
#include "kavelune/coordinator/resources/mounts.h"
#include "kavelune/coordinator/resources/themes.h"
#include "kavelune/coordinator/resources/ui_settings.h"
#include "kavelune/coordinator/ui_sink_testing.h"
#include "kavelune/lexicon/comment_dict.h"
#include "kavelune/platform/platform_testing.h"

namespace kavelune::coordinator::resources {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Tag = config::HotkeyAction::Tag;

void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(kavelune::replace_file(path, text));
}

// Renders with fixed values per placeholder name; names outside `values` are unknown.
std::string render(std::string_view tpl, const std::map<std::string, std::string>& values) {
  return render_comment_template(parse_comment_template(tpl), [&](const TemplateAlternative& alt) -> PlaceholderValue {
           const auto it = values.find(alt.name);
           if (it == values.end()) return {std::nullopt, true};
           return {it->second + (alt.argument ? "[" + *alt.argument + "]" : "")};
         })
      .text;
}

TEST(CommentTemplate, RendersAlternativesGroupsAndLiterals) {
  struct Case {
    std::string_view tpl;
    std::map<std::string, std::string> values;
    std::string want;
  };
  const Case cases[] = {
      {"${code_hint|code}", {{"code_hint", "gg"}, {"code", "x"}}, "gg"},
      {"${code_hint|code}", {{"code_hint", ""}, {"code", "x"}}, "x"},
      {"${code_hint|code}", {{"code_hint", ""}, {"code", ""}}, ""},
      {"({${pinyin}})", {{"pinyin", "zhōng"}}, "(zhōng)"},
      {"a{(${pinyin})}b", {{"pinyin", ""}}, "ab"},
      {"a ${pinyin} b", {{"pinyin", ""}}, "a b"},
      {"[${nosuch}]", {}, "[${nosuch}]"},
      {"${dict|nosuch:arg}", {{"dict", ""}}, "${nosuch}"},
      {"${ | pinyin }", {{"pinyin", "p"}}, "p"},
      {"${chaizi_all: + }", {{"chaizi_all", "x"}}, "x[ + ]"},
      {"{abc", {}, "{abc"},
      {"${abc", {}, "${abc"},
      {"x {${a} {y} z", {{"a", "A"}}, "x A {y z"},
      {"${}", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.tpl, c.values), c.want) << c.tpl;
}

TEST(CommentTemplate, ParsesNamesTrimmedAndArgumentsAsWritten) {
  const TemplateSegments segs = parse_comment_template("${ code_all :, | pinyin}");
  ASSERT_EQ(segs.size(), 1u);
  const auto& p = std::get<TemplateSegment::Placeholder>(segs[0].value);
  EXPECT_THAT(p.alternatives, ElementsAre(TemplateAlternative{"code_all", ", "}, TemplateAlternative{"pinyin", std::nullopt}));
}

TEST(LetterKeyBinding, SchemeOverUserOverZKey) {
  struct Case {
    std::string name;
    KeyActionTable scheme, user;
    std::string z;
    uint32_t vk;
    std::optional<LetterKeyBinding> want;
  };
  const Case cases[] = {
      {"scheme wins", {{"z", "special:emoji"}}, {{"z", "temp_pinyin"}}, "", 0x5A, LetterKeyBinding{{Tag::Special, "emoji"}, true}},
      {"user with modifier ignored", {}, {{"shift+a", "temp_pinyin"}}, "", 0x41, std::nullopt},
      {"user none disables", {}, {{"a", "none"}}, "", 0x41, LetterKeyBinding{{Tag::None, ""}, false}},
      {"z-key action", {}, {}, "temp_pinyin", 0x5A, LetterKeyBinding{{Tag::TempPinyin, ""}, true}},
      {"empty z-key action", {}, {}, "", 0x5A, std::nullopt},
      {"mix without id", {}, {{"a", "mix:"}}, "", 0x41, LetterKeyBinding{{Tag::None, ""}, false}},
      {"upper-case key name", {{"A", "toggle_schema:pinyin_simp"}}, {}, "", 0x41,
       LetterKeyBinding{{Tag::ToggleSchema, "pinyin_simp"}, true}},
      {"side modifier", {{"rshift", "temp_english"}}, {}, "", 0xA1, LetterKeyBinding{{Tag::TempEnglish, ""}, true}},
      {"user action name", {}, {{"q", "toggle_punct"}}, "", 0x51, LetterKeyBinding{{Tag::Builtin, "toggle_punct"}, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(letter_key_binding(c.scheme, c.user, c.z, c.vk), c.want) << c.name;
}

TEST(GlobalHotkeyEntries, KeepsSupportedActionsInOrderWithTheirKeys) {
  kavelune::testing::LogCapture logs("warn");
  config::Config cfg;
  cfg.keys.global_hotkeys = {"toggle_full_width", "toggle_mode", "toggle_s2t", "toggle_full_width"};
  cfg.keys.toggle_s2t = "ctrl+alt+win+j";
  EXPECT_THAT(global_hotkey_entries(cfg), ElementsAre(GlobalHotkey{"toggle_full_width", 1, 0x4, 0x20},
                                                      GlobalHotkey{"toggle_s2t", 2, 0x1 | 0x2 | 0x8, 'J'},
                                                      GlobalHotkey{"toggle_full_width", 3, 0x4, 0x20}));
  EXPECT_TRUE(logs.has("global_hotkeys: 不支持的动作 toggle_mode，忽略"));

  cfg.keys.global_hotkeys = {"toggle_punct"};
  cfg.keys.toggle_punct = "ctrl+";
  EXPECT_TRUE(global_hotkey_entries(cfg).empty());
  EXPECT_TRUE(logs.has("global_hotkeys: toggle_punct 的热键 ctrl+ 解析失败，忽略"));
}

TEST(UiSettings, MinimumRowsAreCappedAtThePage) {
  struct Case {
    uint64_t rows, page;
    uint32_t want;
  };
  for (const Case& c : {Case{0, 7, 0}, Case{12, 9, 9}, Case{3, 0, 1}, Case{4, 7, 4}}) {
    config::Config cfg;
    cfg.ui.candidate.min_rows = c.rows;
    cfg.ui.candidate.per_page = c.page;
    EXPECT_EQ(min_row_count(cfg), c.want) << c.rows << " " << c.page;
  }
}

TEST(Appearance, StyleAndSystemSetting) {
  EXPECT_EQ(parse_appearance(" Dark "), 2);
  EXPECT_EQ(parse_appearance("LIGHT"), 1);
  EXPECT_EQ(parse_appearance("system"), 0);
  EXPECT_EQ(parse_appearance(""), 0);
  using platform::RegistryValue;
  struct Case {
    std::optional<RegistryValue> value;
    bool dark;
  };
  const Case cases[] = {
      {RegistryValue{platform::kRegDword, std::string("\0\0\0\0", 4)}, true},
      {RegistryValue{platform::kRegDword, std::string("\1\0\0\0", 4)}, false},
      {RegistryValue{platform::kRegDword, std::string("\2\0\0\0", 4)}, false},
      {RegistryValue{platform::kRegDwordBigEndian, std::string("\0\0\0\0", 4)}, true},
      {RegistryValue{platform::kRegDwordBigEndian, std::string("\0\0\0\1", 4)}, false},
      {RegistryValue{platform::kRegQword, std::string(8, '\0')}, false},
      {RegistryValue{platform::kRegDword, std::string(2, '\0')}, false},
      {std::nullopt, false},
  };
  for (const Case& c : cases) EXPECT_EQ(dark_from_apps_use_light_theme(c.value), c.dark);
}

// A core without schemes over its own data folder, for the dictionary mounts.
struct Core {
  kavelune::testing::TempDir dir;
  fs::path system = dir / "system";
  fs::path user = dir / "user";
  fs::path cache = dir / "local" / "cache";
  std::shared_ptr<testing::RecordingUiSink> ui = std::make_shared<testing::RecordingUiSink>();
  std::shared_ptr<Coordinator> core;

  bool with_local;

  explicit Core(bool local = true) : with_local(local) {
    fs::create_directories(system / "schemas");
    reopen();
  }
  // A new core over the same folders, as at the next start.
  void reopen() {
    core.reset();
    CoordinatorParts parts;
    parts.config.schema.active = "nothing_here";
    parts.system_data_dir = system;
    parts.user_data_dir = user;
    if (with_local) parts.local_data_dir = dir / "local";
    parts.ui = ui;
    core = make_coordinator(std::move(parts));
  }
  void set_dicts(std::vector<config::CommentDictSpec> specs) {
    core->update_config([&](config::Config& c) { c.ui.comment_dicts = std::move(specs); });
  }
  std::string comment(std::string_view text, std::string_view code = "") {
    std::shared_lock lock(core->resources().reverse_mutex);
    return lexicon::lookup_comments(core->resources().reverse.comment_sources, text, code);
  }
  size_t mounted() {
    std::shared_lock lock(core->resources().reverse_mutex);
    return core->resources().reverse.comment_dicts.size();
  }
  std::vector<std::string> cache_files() {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(cache, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_regular_file()) out.push_back(path_to_utf8(it->path().filename()));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

config::CommentDictSpec spec(std::string id, std::string path, std::vector<std::string> schemas = {}) {
  config::CommentDictSpec s;
  s.id = std::move(id);
  s.path = std::move(path);
  s.schemas = std::move(schemas);
  return s;
}

TEST(MountCommentDicts, BuildsCachesReopensThemAndCleansWhatLeaves) {
  Core t;
  write(t.system / "schemas" / "fruit.dict.yaml", "苹果\t水果\n香蕉\t黄色\n");
  write(t.system / "schemas" / "more.txt", "苹果\t红色\n");
  kavelune::testing::LogCapture logs;
  t.set_dicts({spec("a", "fruit.dict.yaml"), spec("b", "more.txt"), spec("again", "fruit.dict.yaml"),
               spec("gone", "absent.txt"), spec("other", "more.txt", {"pinyin_simp"})});
  mount_comment_dicts(*t.core);
  EXPECT_EQ(t.mounted(), 2u);
  EXPECT_EQ(t.comment("香蕉"), "黄色");
  EXPECT_THAT(t.comment("苹果"), HasSubstr("水果"));
  EXPECT_THAT(t.cache_files(), ElementsAre("fruit.qcmt", "fruit.qcmt.fp", "more.qcmt", "more.qcmt.fp"));
  EXPECT_TRUE(logs.has("注释词库重复挂载，已跳过: "));
  EXPECT_TRUE(logs.has("(id=again)"));
  EXPECT_TRUE(logs.has("注释词库不存在（用户/安装目录均未找到）: absent.txt (id=gone)"));
  EXPECT_TRUE(logs.has("fruit.dict.yaml：2 条"));

  // Unchanged: nothing is read, written or deleted, even a stray cache stays.
  write(t.cache / "stray" / "old.qcmt", "x");
  kavelune::testing::LogCapture second;
  mount_comment_dicts(*t.core);
  EXPECT_FALSE(second.has("已加载注释库"));
  EXPECT_FALSE(second.has("Wrote comment dict"));
  EXPECT_FALSE(second.has("清理"));
  EXPECT_EQ(t.cache_files().size(), 5u);

  // One leaves: its cache and sidecar go, and so does the stray comment cache.
  t.set_dicts({spec("a", "fruit.dict.yaml")});
  mount_comment_dicts(*t.core);
  EXPECT_THAT(t.cache_files(), ElementsAre("fruit.qcmt", "fruit.qcmt.fp"));
  EXPECT_EQ(t.comment("苹果"), "水果");

  // Emptied: everything is unmounted and every comment cache file removed.
  t.set_dicts({});
  mount_comment_dicts(*t.core);
  EXPECT_EQ(t.mounted(), 0u);
  EXPECT_TRUE(t.cache_files().empty());
}

// The cleaning of stale comment caches against each kind of link in the cache folder, named
// like a stale cache or not: a link goes as a link (or stays, with a warning, where the system
// cannot remove it alone), is never entered, and the comment caches it points at stay.
TEST(MountCommentDicts, CleaningNeverReachesThroughALink) {
  using platform::testing::LinkRow;
  for (const LinkRow row : platform::testing::kLinkRows) {
    for (const char* name : {"sub", "stale.qcmt"}) {
      SCOPED_TRACE(std::string(platform::testing::row_name(row)) + " named " + name);
      Core t;
      write(t.system / "schemas" / "fruit.dict.yaml", "苹果\t水果\n");
      t.set_dicts({spec("a", "fruit.dict.yaml")});
      mount_comment_dicts(*t.core);
      ASSERT_THAT(t.cache_files(), ElementsAre("fruit.qcmt", "fruit.qcmt.fp"));
      platform::testing::LinkScene scene(row, t.cache / name, t.dir / "outside");
      if (row == LinkRow::Junction && !scene.made()) continue;  // none on POSIX or Wine 8
      ASSERT_TRUE(scene.made());
      scene.add_outside("folder/old.qcmt");
      scene.add_outside("folder/old.qcmt.fp");
      t.set_dicts({});
      mount_comment_dicts(*t.core);
      EXPECT_FALSE(fs::exists(t.cache / "fruit.qcmt"));
      // A folder swapped for a link once entered is a folder the cleaning does not remove.
      if (row != LinkRow::SwappedFolder && platform::entry_kind(t.cache / "stale.qcmt") == platform::EntryKind::Link) {
        EXPECT_FALSE(platform::links_removable());
      }
      EXPECT_TRUE(scene.outside_untouched());
    }
  }
}

TEST(MountCommentDicts, RebuildsADamagedCacheSilently) {
  Core t;
  write(t.system / "schemas" / "fruit.txt", "苹果\t水果\n");
  t.set_dicts({spec("a", "fruit.txt")});
  mount_comment_dicts(*t.core);
  fs::path cache;
  for (fs::recursive_directory_iterator it(t.cache), end; it != end; ++it) {
    if (it->path().extension() == ".qcmt") cache = it->path();
  }
  ASSERT_FALSE(cache.empty());
  struct Damage {
    std::string name;
    std::string bytes;
  };
  const Damage damages[] = {
      {"short", "QCMT"},
      {"magic", std::string("XCMT\1\0\0\0\0\0\0\0\30\0\0\0\30\0\0\0\0\0\0\0", 24)},
      {"version", std::string("QCMT\2\0\0\0\0\0\0\0\30\0\0\0\30\0\0\0\0\0\0\0", 24)},
      {"offsets", std::string("QCMT\1\0\0\0\5\0\0\0\30\0\0\0\377\377\0\0\0\0\0\0", 24)},
  };
  for (const Damage& d : damages) {
    // The sidecar still vouches for the source: only the content shows the damage. The old
    // core lets go of its map first, as a stopped service would.
    t.core.reset();
    write(cache, d.bytes);
    t.reopen();
    t.set_dicts({spec("a", "fruit.txt")});
    kavelune::testing::LogCapture logs;
    mount_comment_dicts(*t.core);
    EXPECT_EQ(t.comment("苹果"), "水果") << d.name;
    EXPECT_TRUE(logs.has("Wrote comment dict: 1 entries")) << d.name;
    EXPECT_FALSE(logs.has("打不开")) << d.name;
  }
  // Intact, a fresh core only opens it.
  t.reopen();
  t.set_dicts({spec("a", "fruit.txt")});
  kavelune::testing::LogCapture logs;
  mount_comment_dicts(*t.core);
  EXPECT_FALSE(logs.has("Wrote comment dict"));
  EXPECT_EQ(t.comment("苹果"), "水果");
}

TEST(MountCommentDicts, TheUsersSourceShadowsTheInstallations) {
  Core t;
  write(t.system / "schemas" / "fruit.txt", "苹果\t水果\n");
  write(t.user / "schemas" / "fruit.txt", "苹果\t用户的\n");
  t.set_dicts({spec("a", "fruit.txt")});
  mount_comment_dicts(*t.core);
  EXPECT_EQ(t.comment("苹果"), "用户的");
}

TEST(MountCommentDicts, WithoutACacheFolderHoldsDictionariesInMemory) {
  Core t(/*with_local=*/false);
  write(t.system / "schemas" / "fruit.txt", "苹果\t水果\n");
  kavelune::testing::LogCapture logs;
  t.set_dicts({spec("a", "fruit.txt")});
  mount_comment_dicts(*t.core);
  EXPECT_EQ(t.comment("苹果"), "水果");
  EXPECT_TRUE(logs.has("：1 条（内存降级）"));
}

TEST(MountCommentDicts, ASourceWithoutEntriesWritesAnEmptyTable) {
  Core t;
  write(t.system / "schemas" / "empty.txt", "# nothing\n");
  t.set_dicts({spec("a", "empty.txt")});
  mount_comment_dicts(*t.core);
  for (fs::recursive_directory_iterator it(t.cache), end; it != end; ++it) {
    if (it->path().extension() != ".qcmt") continue;
    const auto bytes = read_file(it->path());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, std::string("QCMT\1\0\0\0\0\0\0\0\30\0\0\0\30\0\0\0\0\0\0\0", 24));
  }
}

}  // namespace
}  // namespace kavelune::coordinator::resources
