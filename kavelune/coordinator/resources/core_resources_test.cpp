// The resources inside a running core: the start over the shipped defaults, the phrase sync,
// themes, toggles, the UI push, candidate comments and the hot reload while keys are typed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kavelune/base/file.h"
#include "kavelune/base/log_capture.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bridge/bridge_testing.h"
#include "kavelune/bridge/message_dispatch.h"
#include "kavelune/bridge/push.h"
#include "kavelune/config/config_load.h"
#include "kavelune/coordinator/assembly/make_coordinator.h"
#include "kavelune/coordinator/comments.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/key_steps.h"
#include "kavelune/coordinator/resources/construction.h"
#include "kavelune/coordinator/resources/hot_reload.h"
#include "kavelune/coordinator/resources/hotkey_actions.h"
#include "kavelune/coordinator/resources/mounts.h"
#include "kavelune/coordinator/resources/phrases.h"
#include "kavelune/coordinator/resources/themes.h"
#include "kavelune/coordinator/resources/ui_settings.h"
#include "kavelune/coordinator/ui_sink_testing.h"
#include "kavelune/engine/dict_files.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/engine_testing.h"
#include "kavelune/platform/platform_testing.h"
#include "kavelune/quick/phrase_file.h"
#include "kavelune/quick/program_testing.h"
#include "kavelune/store/store.h"
#include "kavelune/theme/resolved_theme.h"

namespace kavelune::coordinator::resources {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

void write_core_resources_test(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(kavelune::replace_file(path, text));
}

std::string read(const fs::path& path) { return read_file(path).value_or(std::string()); }

// "text duration kind position" of every toast shown.
std::vector<std::string> toast_lines(testing::RecordingUiSink& ui) {
  std::vector<std::string> out;
  for (const Toast& t : ui.toasts()) {
    out.push_back(t.text + " " + std::to_string(t.duration_ms) + " " + std::to_string(static_cast<int>(t.kind)) + " " +
                  std::to_string(static_cast<int>(t.position)));
  }
  return out;
}

// A core over a data folder that a test lays out first (by default the source tree's schemes
// with the real tables), the real store and a recording UI.
struct CoreCoreResourcesTest {
  kavelune::testing::TempDir dir;
  fs::path data = dir / "data";
  fs::path user = dir / "user";
  fs::path local = dir / "local";
  std::shared_ptr<testing::RecordingUiSink> ui = std::make_shared<testing::RecordingUiSink>();
  std::shared_ptr<bridge::PushRegistry> push = std::make_shared<bridge::PushRegistry>();
  std::shared_ptr<store::Store> store;
  std::shared_ptr<Coordinator> core;

  // False when the real tables are not installed (the caller skips).
  bool lay_out_shipped_schemes() {
    return engine::testing::shipped_resources(data, {"wubi86.dict.yaml", "pinyin_simp.dict.yaml"}).has_value();
  }
  // The shipped schemes laid out and opened, Wubi active and pinyin next, in Chinese mode; false
  // without the shipped tables.
  bool open_wubi_then_pinyin() {
    if (!lay_out_shipped_schemes()) return false;
    config::Config cfg;
    cfg.schema.active = "wubi86";
    cfg.schema.available = {"wubi86", "pinyin_simp"};
    cfg.input.default_.chinese_mode = true;
    open(cfg);
    return true;
  }
  config::Config load() {
    auto loaded = config::load_config(config::ConfigFolders{data, user});
    EXPECT_TRUE(loaded) << loaded.error().message;
    return loaded.value_or(config::Config{});
  }
  void open(std::optional<config::Config> config = std::nullopt) {
    core.reset();
    if (!store) {
      auto opened = store::Store::open(user);
      ASSERT_TRUE(opened);
      store = *opened;
    }
    CoordinatorParts parts;
    parts.config = config ? *config : load();
    parts.system_data_dir = data;
    parts.user_data_dir = user;
    parts.local_data_dir = local;
    parts.push = push;
    parts.ui = ui;
    parts.store = store;
    core = make_coordinator(std::move(parts));
  }
  bridge::Bytes send(uint32_t vk, uint8_t type) {
    const bridge::Bytes payload = bridge::testing::Payload().u32(vk).u32(0).u32(0).u8(type).u8(0).u32(0);
    return bridge::dispatch_command(*core, bridge::command::kKeyEvent, false, payload, 1, 0, nullptr).value_or(bridge::Bytes{});
  }
  void type(std::string_view letters) {
    for (char ch : letters) {
      const uint32_t vk = ch >= 'a' && ch <= 'z' ? static_cast<uint32_t>(ch - 'a' + 'A') : static_cast<uint32_t>(ch);
      send(vk, 0);
      send(vk, 1);
    }
  }
  void escape() {
    send(0x1B, 0);
    send(0x1B, 1);
  }
};

TEST(ShippedDefaults, StartWithoutAWarning) {
  const fs::path data = KV_BUILD_DATA_DIR;
  if (!fs::exists(data / "schemas" / "wubi86.dict.yaml")) GTEST_SKIP() << "the shipped tables are not installed";
  if (!fs::exists(data / "pinyin_map.txt")) GTEST_SKIP() << "this build ships no generated data (native tools needed)";
  CoreCoreResourcesTest t;
  t.data = data;  // read as installed: the core writes only into the user and local folders
  kavelune::testing::LogCapture logs("info");  // one capture: a second would replace it
  // The process's cache folder is set by the first core it starts: this core's, not that of an
  // earlier test without one (the merged pinyin cache would go to the temporary folder, warned).
  engine::reset_cache_folder_for_testing();
  t.open();
  finish_start(*t.core);
  run_prewarm(*t.core);
  const size_t started = logs.lines().size();
  t.core->set_chinese_mode(true);
  t.type("ggll");
  t.escape();
  // The start-up work built the code hints' index; no key waits for it.
  const auto typed = logs.lines();
  EXPECT_FALSE(std::any_of(typed.begin() + static_cast<long>(started), typed.end(), [](const std::string& line) {
    return line.find("Built code-hint reverse index") != std::string::npos;
  }));
  // A shipped phrase ranks on the first page beside the table's words of its code.
  const auto date_on_first_page = [&] {
    const auto view = t.ui->last_view();
    return view && std::any_of(view->rows.begin(), view->rows.end(),
                               [](const CandidateRow& r) { return r.text.find("年") != std::string::npos; });
  };
  t.type("rq");
  EXPECT_TRUE(date_on_first_page());
  t.escape();
  switch_schema_to(*t.core, "pinyin_simp");
  t.type("nihao");
  t.escape();
  t.type("rq");
  EXPECT_TRUE(date_on_first_page());
  t.escape();
  std::vector<std::string> warnings;
  for (const std::string& line : logs.lines()) {
    const std::string_view head = std::string_view(line).substr(0, 32);
    if (head.find(" WARN ") != std::string_view::npos || head.find("ERROR ") != std::string_view::npos) {
      warnings.push_back(line);
    }
    // The shipped schemes normalise their tables' weights: no note asks the user to.
    EXPECT_FALSE(line.find("[weight_spec]") != std::string::npos && line.find("请") != std::string::npos) << line;
  }
  EXPECT_THAT(warnings, IsEmpty());
  EXPECT_EQ(t.ui->events_of("theme").size(), 1u);
  EXPECT_EQ(t.ui->events_of("toast").size(), 0u);
}

TEST(SystemPhrases, SyncWhenTheListOrTheStoreSaysSoAndIndexByWeight) {
  CoreCoreResourcesTest t;
  const fs::path file = t.data / "system.phrases.toml";
  write_core_resources_test(file,
        "[[phrases]]\ncode = 'xx'\ntext = 'ten'\nweight = 10\n"
        "[[phrases]]\ncode = 'xx'\ntext = 'twenty'\nweight = 20\n"
        "[[phrases]]\ncode = 'xx'\ntext = 'minus'\nweight = -1\n"
        "[[phrases]]\ncode = 'xx'\ntext = 'zero-late'\nweight = 0\nposition = 5\n"
        "[[phrases]]\ncode = 'xx'\ntext = 'zero-early'\nweight = 0\nposition = 1\n");
  {
    kavelune::testing::LogCapture logs;
    t.open();
    EXPECT_TRUE(logs.has("Synced system phrases: +5 ~0 -0"));
  }
  {
    std::shared_lock lock(t.core->resources().phrase_index_mutex);
    std::vector<std::string> order;
    for (const auto& p : t.core->resources().phrase_index.at("xx")) order.push_back(p.text);
    EXPECT_THAT(order, ElementsAre("twenty", "ten", "zero-early", "zero-late", "minus"));
  }
  const auto hash = t.store->get_phrase_sys_hash();
  ASSERT_TRUE(hash && *hash);
  EXPECT_EQ(**hash, store::system_phrase_hash(quick::parse_phrase_file(file)));

  struct Step {
    std::string name;
    std::string text;  // the new file; empty: keep it
    bool empty_store;
    std::string want;  // the sync line, empty: none
  };
  const Step steps[] = {
      {"unchanged", "", false, ""},
      {"store emptied", "", true, "Synced system phrases: +5 ~0 -0"},
      {"added, changed, removed",
       "[[phrases]]\ncode = 'xx'\ntext = 'ten'\nweight = 11\n[[phrases]]\ncode = 'xx'\ntext = 'twenty'\nweight = 20\n"
       "[[phrases]]\ncode = 'yy'\ntext = 'new'\n[[phrases]]\ncode = 'xx'\ntext = 'minus'\nweight = -1\n"
       "[[phrases]]\ncode = 'xx'\ntext = 'zero-late'\nweight = 0\nposition = 5\n",
       false, "Synced system phrases: +1 ~1 -1"},
      {"reordered", "[[phrases]]\ncode = 'yy'\ntext = 'new'\n[[phrases]]\ncode = 'xx'\ntext = 'ten'\nweight = 11\n"
       "[[phrases]]\ncode = 'xx'\ntext = 'twenty'\nweight = 20\n[[phrases]]\ncode = 'xx'\ntext = 'minus'\nweight = -1\n"
       "[[phrases]]\ncode = 'xx'\ntext = 'zero-late'\nweight = 0\nposition = 5\n",
       false, "Synced system phrases: +0 ~0 -0"},  // the hash sees the order; no row changed
  };
  for (const Step& s : steps) {
    if (!s.text.empty()) write_core_resources_test(file, s.text);
    if (s.empty_store) {
      const auto listed = t.store->list_system_phrases();
      ASSERT_TRUE(listed);
      for (const auto& p : *listed) ASSERT_TRUE(t.store->remove_phrase(p.code, p.text));
    }
    kavelune::testing::LogCapture logs;
    t.open();
    if (s.want.empty()) {
      EXPECT_FALSE(logs.has("Synced system phrases")) << s.name;
    } else {
      EXPECT_TRUE(logs.has(s.want)) << s.name;
    }
  }

  // A user edit seeds what is missing and leaves a disabled system phrase disabled.
  store::PhraseValue off{.weight = 20, .position = 0, .enabled = false, .is_system = true, .overrides_system = false};
  ASSERT_TRUE(t.store->put_phrase("xx", "twenty", off));
  ASSERT_TRUE(t.store->remove_phrase("yy", "new"));
  fs::remove(file);
  kavelune::testing::LogCapture logs;
  seed_system_phrases(t.core->resources(), t.store.get(), "编辑短语");
  EXPECT_TRUE(logs.has("编辑短语：重读 system.phrases.toml 为空（文件缺失或语法错误），沿用启动缓存"));
  EXPECT_TRUE(logs.has("编辑短语：补回 1 条缺失的系统短语"));
  EXPECT_FALSE(t.store->get_phrase("xx", "twenty").value()->enabled);
  reload_user_phrases(t.core->resources(), t.store.get());
  auto seam = make_phrase_seam(std::shared_ptr<CoreResources>(t.core, &t.core->resources()));
  std::vector<std::string> texts;
  for (const Candidate& c : seam->exact_phrases("xx")) texts.push_back(c.text);
  EXPECT_THAT(texts, ElementsAre("ten", "zero-late", "minus"));
  EXPECT_EQ(seam->exact_phrases("yy").size(), 1u);
}

// The phrase index keeps its programs parsed by the look-ups' ops over every rebuild, so a key's
// completions parse nothing, and an edit of the phrases shows on the next key.
TEST(UserPhrases, CompletionsParseNothingOnAKeyAcrossEdits) {
  CoreCoreResourcesTest t;
  t.open();
  std::atomic<int> parses = 0;
  quick::ProgramOps ops = quick::fakes::fake_program_ops();
  ops.parse = [&parses, parse = ops.parse](std::string_view text) {
    ++parses;
    return parse(text);
  };
  const auto put = [&](std::string code, std::string text, int32_t weight) {
    const store::PhraseValue value{.weight = weight, .position = 0, .enabled = true, .is_system = false,
                                   .overrides_system = false};
    ASSERT_TRUE(t.store->put_phrase(code, text, value));
  };
  put("kk", "{'甲'}", 5);
  put("kkb", "{'乙'}", 5);
  put("kka", "丙", 5);
  reload_user_phrases(t.core->resources(), t.store.get());
  auto seam = make_phrase_seam(std::shared_ptr<CoreResources>(t.core, &t.core->resources()), &ops);
  const auto completions = [&] {
    const int before = parses.load();
    std::vector<std::string> texts;
    for (const Candidate& c : seam->phrase_completions("k")) texts.push_back(c.text);
    EXPECT_EQ(parses.load(), before) << "parsed on the key";
    return texts;
  };
  EXPECT_THAT(completions(), ElementsAre("甲", "丙", "乙"));
  put("kkb", "{'乙'}", 6);
  put("kkc", "{'丁'}", 5);
  ASSERT_TRUE(t.store->remove_phrase("kka", "丙"));
  reload_user_phrases(t.core->resources(), t.store.get());
  EXPECT_THAT(completions(), ElementsAre("乙", "甲", "丁"));
  EXPECT_TRUE(seam->has_longer_phrase("kk"));
  EXPECT_FALSE(seam->has_longer_phrase("kkb"));
}

TEST(Themes, FallBackToDefaultForThisTimeAndListInOrder) {
  CoreCoreResourcesTest t;
  const fs::path source = fs::path(std::getenv("KV_TEST_DATA")) / "data" / "themes";
  fs::create_directories(t.data);
  fs::copy(source, t.data / "themes", fs::copy_options::recursive);
  write_core_resources_test(t.data / "themes" / "_base" / "theme.toml", "[meta]\nname = 'hidden'\n");
  fs::create_directories(t.data / "themes" / "empty");
  write_core_resources_test(t.user / "themes" / "ink" / "theme.toml", read(t.data / "themes" / "ink" / "theme.toml"));
  write_core_resources_test(t.user / "themes" / "mine" / "theme.toml", "[meta]\nname = '我的'\nbase = 'default'\n");
  t.open(config::Config{});

  kavelune::testing::LogCapture logs;
  apply_theme(*t.core, "nosuch", true);
  EXPECT_TRUE(logs.has("Failed to load theme nosuch: "));
  EXPECT_TRUE(logs.has("主题 nosuch 不可用，本次降级为 default（配置未改，下次仍会尝试 nosuch）"));
  EXPECT_TRUE(logs.has("Loaded theme: default (dark=true)"));
  ASSERT_TRUE(t.ui->last_theme());
  EXPECT_TRUE(t.ui->last_theme()->dark);
  EXPECT_EQ(selected_theme_name(*t.core), "default");

  std::vector<std::string> names;
  for (const ThemeEntry& e : scan_themes(*t.core)) names.push_back(e.name + (e.builtin ? "" : "*"));
  EXPECT_THAT(names, Contains("ink"));
  EXPECT_THAT(names, Contains("mine*"));
  EXPECT_EQ(std::count(names.begin(), names.end(), "ink"), 1);
  EXPECT_THAT(names, ::testing::Not(Contains("_base")));
  EXPECT_THAT(names, ::testing::Not(Contains("empty")));
  EXPECT_EQ(names.back(), "mine*");

  for (auto [appearance, dark] : {std::pair<uint8_t, bool>{1, false}, {2, true}}) {
    {
      std::lock_guard lock(t.core->resources().appearance_mutex);
      t.core->resources().appearance = appearance;
    }
    EXPECT_EQ(effective_dark_mode(*t.core), dark);
  }
}

// A link of any kind among the user's themes: the scan lists a linked theme folder as before
// and reads it, but never writes or removes anything it points at.
TEST(ScanThemes, ListsThroughALinkWithoutTouchingIt) {
  using platform::testing::LinkRow;
  for (const LinkRow row : platform::testing::kLinkRows) {
    SCOPED_TRACE(platform::testing::row_name(row));
    CoreCoreResourcesTest t;
    write_core_resources_test(t.user / "themes" / "mine" / "theme.toml", "[meta]\nname = '我的'\n");
    platform::testing::LinkScene scene(row, t.user / "themes" / "linked", t.dir / "outside");
    if (row == LinkRow::Junction && !scene.made()) continue;  // none on POSIX or Wine 8
    ASSERT_TRUE(scene.made());
    scene.add_outside("folder/theme.toml", "[meta]\nname = 'outside'\n");
    t.open(config::Config{});
    std::vector<std::string> names;
    for (const ThemeEntry& e : scan_themes(*t.core)) names.push_back(e.name + (e.builtin ? "" : "*"));
    EXPECT_TRUE(scene.outside_untouched());
    EXPECT_THAT(names, Contains("mine*"));
    // The swapped row's folder is only swapped once listed itself, which the scan does not do:
    // it stays a folder of the user's without a theme.toml.
    const bool to_folder = row != LinkRow::FileLink && row != LinkRow::ReadOnlyFileLink &&
                           row != LinkRow::EmptyFolderLink && row != LinkRow::SwappedFolder;
    EXPECT_EQ(std::count(names.begin(), names.end(), "linked*"), to_folder ? 1 : 0);
  }
}

TEST(Toggles, PersistAndAgreeWithTheSnapshot) {
  CoreCoreResourcesTest t;
  write_core_resources_test(t.data / "config.toml", "[ui.toolbar]\nvisible = true\n");
  t.open();
  const fs::path file = t.user / "config.toml";
  toggle_toolbar(*t.core);
  EXPECT_FALSE(t.core->input_snapshot().toolbar_visible);
  EXPECT_FALSE(t.core->config_snapshot()->config.ui.toolbar.visible);
  EXPECT_THAT(read(file), HasSubstr("visible = false"));
  toggle_toolbar(*t.core);
  EXPECT_TRUE(t.core->input_snapshot().toolbar_visible);
  EXPECT_TRUE(t.core->config_snapshot()->config.ui.toolbar.visible);
  EXPECT_THAT(read(file), ::testing::Not(HasSubstr("visible")));  // back to the system's value

  // No simplified-to-traditional tables here: a toast, and nothing switches.
  EXPECT_TRUE(run_hotkey_action(*t.core, "toggle_s2t"));
  EXPECT_THAT(toast_lines(*t.ui), Contains("简繁数据缺失 2500 2 2"));
  EXPECT_FALSE(t.core->input_snapshot().s2t);
  toggle_s2t(*t.core, true);
  EXPECT_TRUE(t.core->config_snapshot()->config.input.s2t.enabled);
  EXPECT_THAT(read(file), HasSubstr("enabled = true"));

  // Punctuation flips only in Chinese mode; an action name is matched as written.
  t.core->set_chinese_mode(false);
  const bool punct = t.core->input_snapshot().chinese_punct;
  EXPECT_TRUE(run_hotkey_action(*t.core, "toggle_punct"));
  EXPECT_EQ(t.core->input_snapshot().chinese_punct, punct);
  t.core->set_chinese_mode(true);
  const bool chinese_punct = t.core->input_snapshot().chinese_punct;
  EXPECT_TRUE(run_hotkey_action(*t.core, "toggle_punct"));
  EXPECT_NE(t.core->input_snapshot().chinese_punct, chinese_punct);
  EXPECT_FALSE(run_hotkey_action(*t.core, "TOGGLE_MODE"));
  const bool full = t.core->input_snapshot().full_width;
  EXPECT_TRUE(run_hotkey_action(*t.core, "toggle_full_width"));
  EXPECT_NE(t.core->input_snapshot().full_width, full);
}

TEST(Toggles, ModeToggleByHotkeyCommitsTheComposition) {
  CoreCoreResourcesTest t;
  if (!t.lay_out_shipped_schemes()) GTEST_SKIP() << "the shipped tables are not installed";
  config::Config cfg;
  cfg.schema.active = "wubi86";
  cfg.schema.available = {"wubi86"};
  cfg.input.default_.chinese_mode = true;
  cfg.keys.commit_on_switch = true;
  t.open(cfg);
  t.type("gg");
  ASSERT_EQ(t.core->input_snapshot().composition, "gg");
  EXPECT_EQ(toggle_mode_delivering(*t.core), "gg");
  EXPECT_TRUE(t.core->input_snapshot().composition.empty());
  EXPECT_FALSE(t.core->input_snapshot().chinese_mode);
}

// A mode flip or a scheme switch, by hotkey or by a menu command (the clients' language-bar menu,
// the toolbar's buttons), changes the input and reads what it shows (the status, the tip, the
// toolbar) in one section of the input mutex, and tells the toolbar once.
TEST(Toggles, AFlipOrSwitchTakesTheInputMutexOnceAndTellsTheToolbarOnce) {
  CoreCoreResourcesTest t;
  if (!t.open_wubi_then_pinyin()) GTEST_SKIP() << "the shipped tables are not installed";
  struct Case {
    std::string_view action;
    bool menu;  // by the menu command of that name, else by the hotkey action
    bool (*acted)(Coordinator&);
  };
  const auto full = [](Coordinator& c) { return c.input_snapshot().full_width; };
  const auto punct = [](Coordinator& c) { return !c.input_snapshot().chinese_punct; };
  const auto s2t = [](Coordinator& c) { return c.input_snapshot().s2t; };
  const Case cases[] = {
      {"toggle_full_width", false, full},
      {"toggle_punct", false, punct},
      {"switch_engine", false, [](Coordinator& c) { return c.engines().current_schema_id() == "pinyin_simp"; }},
      {"toggle_width", true, [](Coordinator& c) { return !c.input_snapshot().full_width; }},
      {"toggle_punct", true, [](Coordinator& c) { return c.input_snapshot().chinese_punct; }},
      {"toggle_s2t", true, s2t},
      {"switch_engine", true, [](Coordinator& c) { return c.engines().current_schema_id() == "wubi86"; }},
      {"toggle_mode", true, [](Coordinator& c) { return !c.input_snapshot().chinese_mode; }},
  };
  for (const Case& k : cases) {
    const std::string name = std::string(k.menu ? "menu " : "hotkey ") + std::string(k.action);
    t.type("gg");
    t.ui->clear();
    const uint64_t before = KeySteps::input_sections(*t.core);
    if (k.menu) {
      EXPECT_TRUE(t.core->handle_menu_command(k.action)) << name;
    } else {
      EXPECT_TRUE(run_hotkey_action(*t.core, k.action)) << name;
    }
    EXPECT_EQ(KeySteps::input_sections(*t.core) - before, 1u) << name;
    EXPECT_TRUE(k.acted(*t.core)) << name;
    const auto told = t.ui->events_of("toolbar ");
    EXPECT_EQ(told.size(), 1u) << name;
  }
}

TEST(UiSettings, SentInTheirOrder) {
  CoreCoreResourcesTest t;
  config::Config cfg;
  cfg.ui.candidate.layout = "Vertical";
  cfg.ui.candidate.preedit_display = "candidate_inline";
  cfg.ui.candidate.hide_window = true;
  cfg.ui.candidate.font_size_follow_theme = false;
  cfg.ui.candidate.font_size = 20;
  cfg.ui.font.family = "Noto";
  cfg.ui.candidate.pager_bar_display = "auto";
  cfg.ui.candidate.page_number_display = "show";
  cfg.ui.candidate.flip_when_above = true;
  cfg.ui.candidate.min_width_chars_horizontal = 4;
  cfg.ui.candidate.min_rows = 12;
  cfg.ui.candidate.per_page = 9;
  cfg.ui.tooltip.delay = 300;
  cfg.ui.toolbar.auto_hide_delay = 0;
  cfg.ui.toolbar.vertical = true;
  t.open(cfg);
  t.ui->clear();
  apply_ui_config(*t.core);
  EXPECT_THAT(t.ui->events(),
              ElementsAre("preedit_in_candidate 1", "hide", "font_size 20.000000", "font_family Noto", "pager_bar auto",
                          "page_number show", "flip_when_above 1", "swap_preedit 0", "pager_in_preedit 0", "min_size 4 0 9",
                          "tooltip_delay 300", "toolbar_auto_hide 1000 1", "toolbar_vertical 1"));
  EXPECT_TRUE(t.core->preedit_in_candidate_window());

  t.core->update_config([](config::Config& c) {
    c.ui.candidate.layout = "vertical ";
    c.ui.candidate.hide_window = false;
    c.ui.candidate.font_size_follow_theme = true;
  });
  t.ui->clear();
  apply_ui_config(*t.core);
  const auto events = t.ui->events();
  EXPECT_EQ(events.front(), "horizontal");  // the layout changed: sent before the rest
  EXPECT_THAT(events, ::testing::Not(Contains("hide")));
  EXPECT_THAT(events, Contains("font_size 0.000000"));
}

TEST(CandidateComments, EveryField) {
  CoreCoreResourcesTest t;
  if (!t.lay_out_shipped_schemes()) GTEST_SKIP() << "the shipped tables are not installed";
  write_core_resources_test(t.data / "schemas" / "chaizi.txt", "中\t口丨\tkh\n好\t女子\tvb\n");
  write_core_resources_test(t.data / "schemas" / "notes.txt", "中\t中间\n");
  write_core_resources_test(t.data / "pinyin_map.txt", "U+4E2D: zhōng, zhòng\nU+597D: hǎo, hào\n");
  write_core_resources_test(t.data / "schemas" / "radical.ttf", "font");
  {
    std::string scheme = read(t.data / "schemas" / "wubi86.schema.toml");
    scheme += "\n[engine.chaizi]\ndb_path = \"chaizi.txt\"\nfont_path = \"radical.ttf\"\nfont_family = \"Radicals\"\n";
    write_core_resources_test(t.data / "schemas" / "wubi86.schema.toml", scheme);
  }
  config::Config cfg;
  cfg.schema.active = "wubi86";
  cfg.schema.available = {"wubi86", "pinyin_simp"};
  config::CommentDictSpec notes;
  notes.id = "notes";
  notes.path = "notes.txt";
  cfg.ui.comment_dicts = {notes};
  t.open(cfg);
  finish_start(*t.core);
  EXPECT_EQ(t.ui->events_of("radical_font").size(), 1u);
  EXPECT_THAT(t.ui->events_of("radical_font")[0], HasSubstr("Radicals"));

  engine::EngineManager& engines = t.core->engines();
  const std::string hint = engines.hint_codes("中");
  ASSERT_FALSE(hint.empty());
  std::string all = engines.code_hint(engines.hint_codetable_schema(), "中");
  std::replace(all.begin(), all.end(), '/', ',');

  lexicon::Candidate pinyin;
  pinyin.text = "中";
  pinyin.code = "zhong";
  pinyin.source = lexicon::CandidateSource::pinyin;
  lexicon::Candidate table = pinyin;
  table.source = lexicon::CandidateSource::code_table;
  table.code_hint = "khk";
  lexicon::Candidate two = pinyin;
  two.text = "中好";
  two.code = "zhonghao";
  two.syllable_mask = uint64_t{1} << 5;
  struct Case {
    std::string tpl;
    const lexicon::Candidate* cand;
    bool hints;
    std::string want;
  };
  const Case cases[] = {
      {"${code_hint|code}", &table, true, "khk"},
      {"${code}", &table, true, ""},
      {"${code}", &pinyin, true, hint},
      {"${code}", &pinyin, false, ""},
      {"${code_all:,}", &pinyin, true, all},
      {"${dict}", &pinyin, true, "中间"},
      {"(${pinyin})", &pinyin, true, "(zhōng)"},
      {"${pinyin}", &two, true, "zhōng hǎo"},
      {"${chaizi}", &pinyin, true, "口丨"},
      {"${chaizi}", &two, true, ""},
      {"${chaizi_all: + }", &two, true, "口丨 + 女子"},
      {"${chaizi_all}", &two, true, "口丨 女子"},
      {"${chaizi_code}", &pinyin, true, "kh"},
  };
  std::shared_lock lock(t.core->resources().reverse_mutex);
  for (const Case& c : cases) {
    EXPECT_EQ(render_candidate_comment(engines, t.core->resources().reverse, parse_comment_template(c.tpl), *c.cand, c.hints).text,
              c.want)
        << c.tpl << " " << c.cand->text;
  }
  lock.unlock();
  EXPECT_EQ(render_comment_for_text(engines, t.core->resources(), "中", "${char}"), "");
  EXPECT_EQ(render_comment_for_text(engines, t.core->resources(), "中", "${char} ${chaizi}"), "中 口丨");
  EXPECT_EQ(render_comment_for_text(engines, t.core->resources(), "中", "${code_hint}${dict}"), "${code_hint}中间");

  // The same table under the other scheme is neither reloaded nor is the font sent again.
  kavelune::testing::LogCapture logs;
  mount_chaizi_dict(*t.core);
  EXPECT_FALSE(logs.has("拆字库加载完成"));
  EXPECT_EQ(t.ui->events_of("radical_font").size(), 1u);
}

TEST(HotReload, TakesEffectWhileKeysAreTyped) {
  CoreCoreResourcesTest t;
  if (!t.lay_out_shipped_schemes()) GTEST_SKIP() << "the shipped tables are not installed";
  const fs::path file = t.user / "config.toml";
  write_core_resources_test(file, "[schema]\nactive = 'wubi86'\navailable = ['wubi86', 'pinyin_simp']\n[input.default]\nchinese_mode = true\n");
  t.open();
  EXPECT_EQ(t.core->engines().current_schema_id(), "wubi86");

  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  std::thread typist([&] {
    while (!stop.load()) {
      t.type("nihao");
      t.escape();
      rounds.fetch_add(1);
    }
  });
  while (rounds.load() < 2) std::this_thread::yield();
  write_core_resources_test(file,
        "[schema]\nactive = 'pinyin_simp'\navailable = ['wubi86', 'pinyin_simp']\n[input.default]\nchinese_mode = true\n"
        "[keys]\ntoggle_punct = 'ctrl+shift+p'\n[ui.candidate]\nper_page = 3\n");
  kavelune::testing::LogCapture logs;
  EXPECT_FALSE(reload_user_config(*t.core));
  const int after = rounds.load();
  while (rounds.load() < after + 2) std::this_thread::yield();
  stop.store(true);
  typist.join();

  EXPECT_EQ(t.core->engines().current_schema_id(), "pinyin_simp");
  EXPECT_TRUE(logs.has("User config hot-reloaded (schema_dirty=true)"));
  EXPECT_TRUE(logs.has("EngineManager reloaded from config (active=pinyin_simp, changed=true)"));
  const auto snapshot = t.core->config_snapshot();
  EXPECT_EQ(snapshot->config.ui.candidate.per_page, 3u);
  const uint32_t want_key = kPackedCtrl | kPackedShift | 'P';
  EXPECT_TRUE(std::any_of(snapshot->key_down_hotkeys.begin(), snapshot->key_down_hotkeys.end(),
                          [&](const HotkeyEntry& e) { return e.action == "toggle_punct" && e.key == want_key; }));
  EXPECT_THAT(toast_lines(*t.ui), Contains("设置已更新 2500 1 2"));
  t.ui->clear();
  t.type("ni");
  const auto view = t.ui->last_view();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->rows.size(), 3u);

  // Again without a change: the engines survive and the composition stays.
  kavelune::testing::LogCapture again;
  EXPECT_FALSE(reload_user_config(*t.core));
  EXPECT_TRUE(again.has("User config hot-reloaded (schema_dirty=false)"));
  EXPECT_EQ(t.core->input_snapshot().composition, "ni");

  // A file that does not load changes nothing but a toast.
  write_core_resources_test(file, "[ui.candidate]\nper_page = 'many'\n");
  EXPECT_TRUE(reload_user_config(*t.core));
  EXPECT_THAT(toast_lines(*t.ui), Contains("配置加载失败 2500 2 2"));
  EXPECT_EQ(t.core->config_snapshot()->config.ui.candidate.per_page, 3u);
}

TEST(HotReload, TheWatchReloadsForEditsButNotForTheServicesOwnSaves) {
  CoreCoreResourcesTest t;
  const fs::path file = t.user / "config.toml";
  write_core_resources_test(file, "[ui.candidate]\nper_page = 5\n");
  t.open();
  start_config_watch(t.core);
  const auto wait_for = [&](auto done) {
    for (int i = 0; i < 200 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
  };
  kavelune::testing::LogCapture logs;
  const auto reloads = [&] {
    const auto lines = logs.lines();
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find("User config hot-reloaded") != std::string::npos; });
  };
  write_core_resources_test(file, "[ui.candidate]\nper_page = 4\n");
  // The reload logs after it swaps the snapshot in: wait for both, or a busy machine counts the
  // edit's own reload as the save's.
  EXPECT_TRUE(wait_for([&] { return t.core->config_snapshot()->config.ui.candidate.per_page == 4 && reloads() == 1; }));

  // A toggle saves into the same file; the watch knows the content and does not reload.
  const auto before = reloads();
  toggle_toolbar(*t.core);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(reloads(), before);
  EXPECT_EQ(t.core->config_snapshot()->config.ui.candidate.per_page, 4u);
}

TEST(Prewarm, KeysDoNotWaitForTheBackgroundBuilds) {
  CoreCoreResourcesTest t;
  if (!t.open_wubi_then_pinyin()) GTEST_SKIP() << "the shipped tables are not installed";
  kavelune::testing::LogCapture logs;
  std::atomic<bool> warmed{false};
  std::thread warm([&] {
    run_prewarm(*t.core);
    warmed.store(true);
  });
  // The full-pinyin engine (dictionaries compiled cold, grammar model) takes far longer to build
  // than these keys take to type; a key road that waited for the build would end after it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (int i = 0; i < 5; ++i) {
    t.type("gg");
    t.escape();
  }
  const bool keys_first = !warmed.load();
  warm.join();
  EXPECT_TRUE(keys_first);
  EXPECT_TRUE(t.core->engines().has_engine("pinyin_simp"));
  EXPECT_TRUE(logs.has("Prewarmed schema pinyin_simp in "));
  EXPECT_TRUE(logs.has("Prewarm skipped/failed for schema english"));  // no such scheme is shipped
  EXPECT_TRUE(logs.has("Schema prewarm done"));
}

TEST(HotReload, WhatEachStepLooksAt) {
  CoreCoreResourcesTest t;
  const fs::path file = t.user / "config.toml";
  write_core_resources_test(file, "[ui.theme]\nname = 'ink'\n");
  t.open();
  struct Step {
    std::string name;
    std::string file;
    bool dirty;
    bool report_position;
    std::string theme;
  };
  const Step steps[] = {
      {"font size only", "[ui.theme]\nname = 'ink'\n[ui.candidate]\nfont_size = 30.0\n", false, false, "ink"},
      {"fixed position, capital F", "[ui.theme]\nname = 'ink'\n[ui.candidate]\nposition_mode = 'Fixed'\n", false, true,
       "ink"},
      {"still fixed, blank theme name", "[ui.candidate]\nposition_mode = 'fixed'\n[ui.theme]\nname = ' '\n", false,
       false, "ink"},
      {"temporary pinyin hotkey", "[ui.theme]\nname = 'ink'\n[input.temp_pinyin]\nhotkey = 'ctrl+shift+t'\n", true,
       false, "ink"},
      {"unchanged", "[ui.theme]\nname = 'ink'\n[input.temp_pinyin]\nhotkey = 'ctrl+shift+t'\n", false, false, "ink"},
      {"theme named, dark", "[ui.theme]\nname = 'compact'\nstyle = 'Dark'\n", true, false, "compact"},
  };
  for (const Step& s : steps) {
    write_core_resources_test(file, s.file);
    t.ui->clear();
    kavelune::testing::LogCapture logs;
    EXPECT_FALSE(reload_user_config(*t.core)) << s.name;
    EXPECT_TRUE(logs.has(std::string("User config hot-reloaded (schema_dirty=") + (s.dirty ? "true" : "false") + ")"))
        << s.name;
    EXPECT_EQ(!t.ui->events_of("report_position").empty(), s.report_position) << s.name;
    EXPECT_EQ(selected_theme_name(*t.core), s.theme) << s.name;
    if (s.dirty) { EXPECT_THAT(t.ui->events(), Contains("hide")) << s.name; }
    EXPECT_EQ(t.ui->events().back(), "toast 设置已更新") << s.name;
    EXPECT_EQ(toast_lines(*t.ui).back(), "设置已更新 2500 1 2") << s.name;
  }
  EXPECT_TRUE(effective_dark_mode(*t.core));
}

}  // namespace
}  // namespace kavelune::coordinator::resources
