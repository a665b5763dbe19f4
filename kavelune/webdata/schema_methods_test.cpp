// The scheme methods over a real core on the shipped schemes, with the user's own schemes
// written into its user data folder.
#include "kavelune/webdata/schema_methods.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "kavelune/base/file.h"
#include "kavelune/base/log_capture.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/toml_value.h"
#include "kavelune/coordinator/cmdhost/coordinator_hosts.h"
#include "kavelune/coordinator/coordinator_testing.h"
#include "kavelune/coordinator/menu/menu_testing.h"
#include "kavelune/coordinator/resources/hot_reload.h"
#include "kavelune/coordinator/resources/hotkey_actions.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/platform/platform_testing.h"
#include "kavelune/store/store.h"

namespace kavelune::webdata {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using coordinator::testing::Typist;

void put(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(replace_file(path, text));
}

std::string code_table_scheme(std::string_view id, std::initializer_list<std::string_view> dict_paths) {
  std::string text = fmt::format("[schema]\nid = \"{}\"\nname = \"{}\"\n[engine]\ntype = \"codetable\"\n", id, id);
  int n = 0;
  for (std::string_view path : dict_paths) {
    text += fmt::format("[[dictionaries]]\nid = \"d{}\"\npath = \"{}\"\n{}", n, path, n == 0 ? "default = true\n" : "");
    ++n;
  }
  return text;
}

constexpr std::string_view kTable = "---\nname: t\n...\n我\tq\n";

std::unique_ptr<Typist> open_core() { return Typist::open(coordinator::testing::shipped_config("wubi86"), false); }

// Input in progress under one scheme is gone after a switch by any road, as after the menu's:
// the next key starts afresh under the new scheme, not behind a partial selection made under the
// old one (「匿hao」, a switch to Wubi, then g gave 「匿g」).
TEST(SchemeSwitch, EveryRoadDropsTheInputInProgress) {
  using coordinator::menu::testing::MenuBench;
  using Road = std::function<void(MenuBench&)>;
  const std::pair<std::string_view, Road> roads[] = {
      {"menu", [](MenuBench& b) { b.act(coordinator::menu::Action::SelectSchema, 0); }},
      {"hotkey switch_schema:", [](MenuBench& b) { coordinator::resources::switch_schema_to(b.core(), "wubi86"); }},
      {"hotkey cycling", [](MenuBench& b) { coordinator::resources::run_hotkey_action(b.core(), "switch_engine"); }},
      {"config set schema.active",
       [](MenuBench& b) {
         ASSERT_TRUE(coordinator::resources::save_user_setting(b.core(), {"schema", "active"},
                                                               config::TomlValue::of_text("wubi86")));
         EXPECT_FALSE(coordinator::resources::reload_user_config(b.core()));
       }},
      {"schema.setActive",
       [](MenuBench& b) { EXPECT_EQ(schema_set_active(b.core(), json{{"id", "wubi86"}}), json({{"ok", true}})); }},
      {"command bar ime.schema",
       [](MenuBench& b) { EXPECT_TRUE(coordinator::cmdhost::core_actions().switch_schema(b.core(), "wubi86")); }},
  };
  constexpr uint32_t kEquals = 0xBB, kSpace = 0x20;  // "=" pages on, Space takes the first of the page
  for (const bool partial : {true, false}) {
    for (const auto& [name, road] : roads) {
      SCOPED_TRACE(fmt::format("{}, {}", name, partial ? "a partial selection held" : "a composition"));
      MENU_OR_SKIP(b, coordinator::menu::testing::config_for("pinyin_simp"));
      b->type("nihao");
      if (partial) {
        b->key(kEquals);
        b->key(kSpace);
        ASSERT_FALSE(b->core().input_snapshot().mode_text.empty()) << "no partial selection to carry";
      }
      ASSERT_FALSE(b->core().input_snapshot().composition.empty());
      b->ui().clear();
      road(*b);
      ASSERT_EQ(b->core().engines().current_schema_id(), "wubi86");
      const coordinator::InputState after = b->core().input_snapshot();
      EXPECT_TRUE(after.mode_text.empty()) << after.mode_text;
      EXPECT_TRUE(after.mode_list.empty());
      EXPECT_TRUE(after.composition.empty()) << after.composition;
      EXPECT_TRUE(after.candidates.empty());
      EXPECT_FALSE(b->ui().events_of("hide").empty()) << "the candidate window stays open";
      b->type("g");
      const coordinator::InputState typed = b->core().input_snapshot();
      EXPECT_EQ(typed.composition, "g");
      EXPECT_TRUE(typed.mode_text.empty()) << typed.mode_text;
    }
  }
}

TEST(SchemaDelete, KeepsSharedFilesClearsOwnDataAndStaysInTheUserFolder) {
  auto t = open_core();
  if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
  const fs::path schemas = t->user_dir() / "schemas";
  put(schemas / "a.schema.toml", code_table_scheme("a", {"a.dict.yaml", "tables/shared.dict.yaml"}));
  put(schemas / "b.schema.toml", code_table_scheme("b", {"tables/shared.dict.yaml"}));
  put(schemas / "a.dict.yaml", kTable);
  put(schemas / "tables" / "shared.dict.yaml", kTable);
  kavelune::testing::TempDir store_dir;
  auto store = store::Store::open(store_dir.path());
  ASSERT_TRUE(store) << store.error().message;
  ASSERT_TRUE((*store)->add_user_word("a", "q", "我", 1, 0));
  ASSERT_TRUE((*store)->add_user_word("b", "q", "我", 1, 0));

  EXPECT_EQ(schema_delete(t->core(), store->get(), {{"id", "wubi86"}}).error().message, "内置方案不可删除: wubi86");
  EXPECT_EQ(schema_delete(t->core(), store->get(), {{"id", "../a"}}).error().message, "方案不存在: ../a");
  auto report = schema_delete(t->core(), store->get(), {{"id", "a"}});
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_EQ((*report)["schemaIds"], json({"a"}));
  EXPECT_EQ((*report)["keptShared"], json({path_to_utf8(schemas / "tables" / "shared.dict.yaml")}));
  EXPECT_EQ((*report)["deleted"].size(), 2u) << report->dump();
  EXPECT_FALSE(fs::exists(schemas / "a.schema.toml"));
  EXPECT_FALSE(fs::exists(schemas / "a.dict.yaml"));
  EXPECT_TRUE(fs::exists(schemas / "tables" / "shared.dict.yaml"));
  EXPECT_TRUE((*store)->lookup_user_words("a", "q").value().empty());
  EXPECT_EQ((*store)->lookup_user_words("b", "q").value().size(), 1u);

  // A scheme naming a file above its folder deletes nothing at all.
  put(t->user_dir() / "config.toml", "");
  put(schemas / "c.schema.toml", code_table_scheme("c", {"c.dict.yaml", "../config.toml"}));
  put(schemas / "c.dict.yaml", kTable);
  EXPECT_FALSE(schema_delete(t->core(), store->get(), {{"id", "c"}}));
  EXPECT_TRUE(fs::exists(t->user_dir() / "config.toml"));
  EXPECT_TRUE(fs::exists(schemas / "c.dict.yaml"));

  // A folder inside that links elsewhere: its files are not the user's to delete.
  kavelune::testing::TempDir elsewhere;
  put(elsewhere.path() / "x.dict.yaml", kTable);
  const platform::testing::FolderLink link(elsewhere.path(), schemas / "linked");
  ASSERT_TRUE(link.made());
  put(schemas / "d.schema.toml", code_table_scheme("d", {"linked/x.dict.yaml"}));
  auto linked = schema_delete(t->core(), store->get(), {{"id", "d"}});
  ASSERT_TRUE(linked) << linked.error().message;
  EXPECT_EQ((*linked)["deleted"], json({path_to_utf8(schemas / "d.schema.toml")}));
  EXPECT_TRUE(fs::exists(elsewhere.path() / "x.dict.yaml"));
  EXPECT_EQ(platform::entry_kind(schemas / "linked"), platform::EntryKind::Link);
}

// A user scheme whose dictionary is each kind of link, or sits below one: the deletion takes
// the link as a link (or refuses with the reason where the system cannot), never what it
// points at.
TEST(SchemaDelete, EveryKindOfLinkGoesAsALinkOrStays) {
  using platform::testing::LinkRow;
  auto t = open_core();
  if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
  const fs::path schemas = t->user_dir() / "schemas";
  for (const LinkRow row : platform::testing::kLinkRows) {
    SCOPED_TRACE(platform::testing::row_name(row));
    const bool file_row = row == LinkRow::FileLink || row == LinkRow::ReadOnlyFileLink;
    kavelune::testing::TempDir outside;
    const platform::testing::LinkScene scene(row, schemas / (file_row ? "e.dict.yaml" : "e_data"), outside / "o");
    if (row == LinkRow::Junction && !scene.made()) continue;  // none on POSIX or Wine 8
    ASSERT_TRUE(scene.made());
    const char* dict = file_row ? "e.dict.yaml" : row == LinkRow::SwappedFolder ? "e_data/own.txt" : "e_data/inner.txt";
    put(schemas / "e.schema.toml", code_table_scheme("e", {dict}));
    auto report = schema_delete(t->core(), nullptr, {{"id", "e"}});
    if (platform::entry_kind(schemas / dict) == platform::EntryKind::Link) {
      EXPECT_FALSE(platform::links_removable());
      ASSERT_FALSE(report);
      EXPECT_NE(report.error().message.find("链接未删除"), std::string::npos) << report.error().message;
    } else {
      EXPECT_TRUE(report) << report.error().message;
    }
    EXPECT_TRUE(scene.outside_untouched());
    (void)platform::delete_file(schemas / "e.schema.toml");
  }
}

TEST(SchemaSetDictEnabled, WritesTheSwitchesThatASaveKeeps) {
  auto t = open_core();
  if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
  const fs::path schemas = t->user_dir() / "schemas";
  put(schemas / "e.schema.toml", code_table_scheme("e", {"e.dict.yaml", "extra.dict.yaml"}));
  put(schemas / "e.dict.yaml", kTable);
  put(schemas / "extra.dict.yaml", kTable);
  const fs::path override_file = t->user_dir() / "schema_overrides" / "e.toml";
  EXPECT_EQ(schema_set_dict_enabled(t->core(), {{"id", "e"}, {"dictId", "nope"}}).error().message, "方案 e 无附加词库 nope");
  EXPECT_FALSE(fs::exists(override_file));
  EXPECT_EQ(schema_set_dict_enabled(t->core(), {{"id", "e"}}).error().message, "缺少参数 dictId");
  auto switched = schema_set_dict_enabled(t->core(), {{"id", "e"}, {"dictId", "d1"}, {"enabled", false}});
  ASSERT_TRUE(switched) << switched.error().message;
  EXPECT_EQ((*switched)["ok"], true);
  const std::string written = read_file(override_file).value_or("");
  EXPECT_NE(written.find("enabled = false"), std::string::npos) << written;
  EXPECT_NE(written.find("d1"), std::string::npos) << written;
  EXPECT_EQ(written.find("d0"), std::string::npos) << written;  // no flag of its own: not listed

  // A save of the scheme's own form changes nothing else and keeps the switch.
  auto form = schema_get_config(t->core(), {{"id", "e"}});
  ASSERT_TRUE(form) << form.error().message;
  ASSERT_TRUE(schema_save_config(t->core(), {{"id", "e"}, {"cfg", *form}}));
  const std::string saved = read_file(override_file).value_or("");
  EXPECT_NE(saved.find("enabled = false"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("[engine]"), std::string::npos) << saved;
}

TEST(SchemaLayouts, UserLayoutsFirstABrokenOneHidesTheInstalledAndCachesPurge) {
  auto t = open_core();
  if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
  kavelune::testing::LogCapture log;
  auto all = schema_layouts(t->core());
  ASSERT_TRUE(all);
  ASSERT_GE(all->size(), 6u);
  EXPECT_EQ((*all)[0], json({{"id", "xiaohe"}, {"name", "小鹤双拼"}}));
  EXPECT_EQ((*all)[5]["id"], "ziguang");
  put(t->user_dir() / "schemas" / "shuangpin" / "xiaohe.toml", "[[[ broken");
  // A copy under another file name: the file name is the id.
  const fs::path shipped = t->data_dir() / "schemas" / "shuangpin" / "xiaohe.toml";
  put(t->user_dir() / "schemas" / "shuangpin" / "mine.toml", read_file(shipped).value_or(""));
  auto changed = schema_layouts(t->core());
  ASSERT_TRUE(changed);
  EXPECT_EQ((*changed)[0]["id"], "ziranma") << changed->dump();
  EXPECT_EQ(changed->back(), json({{"id", "mine"}, {"name", "小鹤双拼"}}));
  EXPECT_TRUE(log.has("双拼布局枚举跳过 "));
  EXPECT_TRUE(log.has("双拼布局文件名 mine 与 [meta].id=\"xiaohe\" 不符，以文件名为准"));

  auto rebuilt = schema_rebuild_cache(t->core());
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ((*rebuilt)["failed"], 0);
  EXPECT_EQ(rebuilt->begin().key(), "failed");
}

}  // namespace
}  // namespace kavelune::webdata
