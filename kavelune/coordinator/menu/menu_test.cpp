// The popup menu's model and its presence rules, candidate operations and their store effects,
// quick-format ids, mode changes by name, candidate-window clicks, paging and hover, and the
// language-bar icon's table.
#include <gtest/gtest.h>

#include <algorithm>

#include "kavelune/bridge/replies.h"
#include "kavelune/config/app_compat.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/menu/candidate_ops.h"
#include "kavelune/coordinator/menu/langbar_icon.h"
#include "kavelune/coordinator/menu/menu_testing.h"
#include "kavelune/coordinator/ui_events/ui_events.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/store/stat_collector.h"

namespace kavelune::coordinator::menu {
namespace {

using testing::config_for;
using testing::kToken;
using testing::MenuBench;

const MenuItem* find(const std::vector<MenuItem>& items, std::string_view label) {
  for (const MenuItem& i : items) {
    if (i.label == label) return &i;
  }
  return nullptr;
}

std::vector<std::string> labels(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const MenuItem& i : items) out.push_back(i.label);
  return out;
}

TEST(MenuModel, TopLevelOrderAndMarks) {
  config::Config c = config_for("wubi86");
  MENU_OR_SKIP(b, c);
  CoreAccess::with_input(b->core(), [](InputState& s) {
    s.full_width = true;
    s.chinese_punct = false;
    s.filter_mode = 0;
  });
  const auto top = b->feature().build_menu_model();
  ASSERT_EQ(top.size(), 19u);
  EXPECT_EQ(labels(top), (std::vector<std::string>{"输入方案", "全角", "中文标点", "简入繁出", "检索范围", "", "显示工具栏",
                                                   "主题", "", "重载配置", "重启服务", "", "应用独立配置", "高级", "",
                                                   "词库管理...", "设置...", "", "关于 v0.110.3"}));
  EXPECT_TRUE(top[1].ticked);
  EXPECT_FALSE(top[2].ticked);
  EXPECT_EQ(top[5].action_id, static_cast<uint8_t>(Action::Separator));
  EXPECT_FALSE(top[5].enabled);
  // The filter list runs opposite to the stored byte: byte 0 marks the third item.
  const auto& filters = top[4].submenu;
  ASSERT_EQ(filters.size(), 3u);
  EXPECT_EQ(filters[2].label, "全部字符");
  EXPECT_TRUE(filters[2].ticked);
  EXPECT_FALSE(filters[0].ticked);
  // The schemes: English, a separator, then each scheme with its position; the active one marked.
  const auto& schemes = top[0].submenu;
  ASSERT_EQ(schemes.size(), 4u);
  EXPECT_EQ(schemes[0].label, "英文");
  EXPECT_FALSE(schemes[0].ticked);
  EXPECT_EQ(schemes[2].sub_index, 0);
  EXPECT_TRUE(schemes[2].ticked);
  EXPECT_EQ(schemes[3].sub_index, 1);
  EXPECT_FALSE(schemes[3].ticked);
  // Outside the development variant: no icon submenu.
  const MenuItem* tools = find(top, "高级");
  ASSERT_TRUE(tools);
  EXPECT_FALSE(find(tools->submenu, "语言栏图标"));
}

TEST(MenuModel, ThemesPerApplicationAndDevelopmentItems) {
  struct FakeIcon : IconRenderer {
    bool render(const bridge::StatusUpdateData&, const IconSettings&, bool) override { return true; }
  };
  for (bool dev : {false, true}) {
    for (bool icon : {false, true}) {
      MenuOptions o;
      o.dev_variant = dev;
      if (icon) o.icon_renderer = std::make_shared<FakeIcon>();
      config::AppCompatRule rule;
      rule.process = "Notepad.exe";
      rule.initial_mode = config::InitialLanguage::english;
      MENU_OR_SKIP(b, config_for("wubi86"), {rule}, o);
      auto top = b->feature().build_menu_model();
      EXPECT_EQ(top.back().label, dev ? "关于 v0.110.3 (Dev)" : "关于 v0.110.3");
      // No focused process: the first line says so and every choice is greyed; the
      // follow-global items are marked.
      const auto& per_app = find(top, "应用独立配置")->submenu;
      EXPECT_EQ(per_app[0].label, "当前应用未知");
      EXPECT_FALSE(per_app[0].enabled);
      for (size_t i : {2u, 3u, 5u, 6u}) {
        for (const MenuItem& leaf : per_app[i].submenu) EXPECT_FALSE(leaf.enabled) << leaf.label;
        EXPECT_TRUE(per_app[i].enabled);
      }
      EXPECT_TRUE(per_app[2].submenu[0].ticked);
      EXPECT_TRUE(per_app[3].submenu[0].ticked);

      b->focus("notepad.exe");
      top = b->feature().build_menu_model();
      const auto& known = find(top, "应用独立配置")->submenu;
      EXPECT_EQ(known[0].label, "notepad.exe");
      EXPECT_TRUE(known[2].submenu[1].enabled);
      EXPECT_TRUE(known[2].submenu[1].ticked);  // the rule starts it in English
      EXPECT_TRUE(known[3].submenu[0].ticked);  // punctuation follows the global setting
      EXPECT_TRUE(known[5].submenu[0].ticked);  // first show "fast", the default

      const MenuItem* icons = find(find(top, "高级")->submenu, "语言栏图标");
      EXPECT_EQ(icons != nullptr, dev);
      if (icons && !icon) { EXPECT_EQ(labels(icons->submenu), std::vector<std::string>{"图标共享内存不可用"}); }
      if (icons && icon) {
        ASSERT_EQ(icons->submenu.size(), 13u);
        EXPECT_TRUE(icons->submenu[0].ticked);     // no badge configured
        EXPECT_EQ(icons->submenu[9].label, "彩色标记");
        EXPECT_FALSE(icons->submenu[9].enabled);   // coloured marks need a badge or the width mark
      }
    }
  }
  // The theme list: installed themes with their positions, a separator, then the appearances.
  MENU_OR_SKIP(b, config_for("wubi86"));
  const auto model = b->feature().build_menu_model();
  const auto& themes = find(model, "主题")->submenu;
  ASSERT_GE(themes.size(), 4u);
  EXPECT_EQ(themes[themes.size() - 3].label, "跟随系统");
  EXPECT_TRUE(themes[themes.size() - 3].ticked);
  if (themes.size() > 4) { EXPECT_EQ(themes[themes.size() - 4].action_id, static_cast<uint8_t>(Action::Separator)); }
}

TEST(MenuCommands, ByNameAndCaseSensitive) {
  MENU_OR_SKIP(b, config_for("wubi86"));
  Coordinator& core = b->core();
  EXPECT_FALSE(core.handle_menu_command(""));
  EXPECT_FALSE(core.handle_menu_command("Toggle_mode"));
  auto width = core.handle_menu_command("toggle_width");
  ASSERT_TRUE(width);
  EXPECT_TRUE(width->full_width);
  // English mode: width still flips; punctuation stays and nothing is pushed.
  (void)core.set_chinese_mode(false);
  EXPECT_FALSE(core.handle_menu_command("toggle_width")->full_width);
  (void)b->pushed();
  const bool punct = core.input_snapshot().chinese_punct;
  EXPECT_EQ(core.handle_menu_command("toggle_punct")->chinese_punct, punct);
  EXPECT_TRUE(b->pushed().empty());
  (void)core.set_chinese_mode(true);
  EXPECT_NE(core.handle_menu_command("toggle_punct")->chinese_punct, punct);
  const std::string before = core.engines().current_schema_id();
  (void)core.handle_menu_command("switch_engine");
  EXPECT_NE(core.engines().current_schema_id(), before);
}

TEST(MenuCommands, ToggleModeCommitsTheCompositionUnderCommitOnSwitch) {
  for (bool commit : {true, false}) {
    config::Config c = config_for("wubi86");
    c.keys.commit_on_switch = commit;
    MENU_OR_SKIP(b, c);
    b->type("ggll");
    (void)b->pushed();
    ASSERT_TRUE(b->core().handle_menu_command("toggle_mode"));
    const auto pushed = b->pushed();
    const auto want = bridge::encode_insert_text("ggll", std::nullopt, true, false, false, false);
    EXPECT_EQ(std::count(pushed.begin(), pushed.end(), want), commit ? 1 : 0) << commit;
    EXPECT_FALSE(b->core().input_snapshot().chinese_mode);
    EXPECT_TRUE(b->core().input_snapshot().composition.empty());
  }
}

// A switch to English commits what temporary pinyin and mix mode have typed (the letters as
// typed, counted once), whichever way it comes: the menu, the toolbar, the toggle key, a side
// modifier bound to the switch, Caps Lock, or the client.
TEST(MenuCommands, ASwitchToEnglishCommitsTheTemporaryModesBuffer) {
  constexpr uint32_t kLShift = 0xA0, kRShift = 0xA1, kCapsLock = 0x14;
  // Each way gives the text the application is told of: the replies', or the one pushed (a
  // switch run as an action delivers its text by push).
  const auto pushed = [](MenuBench& b) {
    for (const bridge::Bytes& m : b.pushed()) {
      for (std::string_view text : {"ni", "zhong"}) {
        if (m == bridge::encode_insert_text(text, std::nullopt, true, false, false, false)) return std::string(text);
      }
    }
    return std::string("(not pushed)");
  };
  const auto pressed = [&](MenuBench& b, uint32_t vk, uint32_t mods, uint8_t toggles) {
    std::string given;
    for (uint8_t type : {0, 1}) {
      const bridge::KeyAction reply =
          b.core().on_key_event({.vk = vk, .modifiers = mods, .event_type = type, .toggles = toggles});
      if (const auto* insert = std::get_if<bridge::InsertText>(&reply)) given += insert->text;
    }
    return given.empty() ? pushed(b) : given;
  };
  struct Way {
    std::string_view name;
    std::function<std::string(MenuBench&)> run;
    bool by_shift;  // temporary pinyin commits its first candidate at a Shift's press
  };
  const Way ways[] = {
      {"menu", [&](MenuBench& b) { return (void)b.core().handle_menu_command("toggle_mode"), pushed(b); }, false},
      {"toolbar",
       [&](MenuBench& b) { return ui_events::handle_ui_event(b.core(), view::event::ToolbarClicked{0}), pushed(b); },
       false},
      {"toggle key", [&](MenuBench& b) { return pressed(b, kLShift, kModShift, 0); }, true},
      {"bound modifier", [&](MenuBench& b) { return pressed(b, kRShift, kModShift, 0); }, true},
      {"Caps Lock", [&](MenuBench& b) { return pressed(b, kCapsLock, 0, 1); }, false},
      {"client toggle", [](MenuBench& b) { return b.core().toggle_mode().committed_text; }, false},
      {"client set", [](MenuBench& b) { return b.core().set_chinese_mode(false).committed_text; }, false},
  };
  struct Mode {
    std::string_view name;
    uint32_t lead_vk;
    std::string_view typed, by_shift;
  };
  const Mode modes[] = {{"temp pinyin", 192, "ni", "你"}, {"mix", 186, "zhong", "zhong"}};
  config::Config c = config_for("wubi86");
  c.schema.primary_pinyin = "pinyin_simp";
  c.keys.commit_on_switch = true;
  c.keys.toggle_mode_keys = {"lshift"};
  c.keys.key_actions = {{"backtick", "temp_pinyin"}, {"semicolon", "mix:quick_mix"}, {"rshift", "toggle_mode"}};
  MENU_OR_SKIP(b, c, {}, {}, /*with_modes=*/true);
  Coordinator& core = b->core();
  for (const Way& way : ways) {
    for (const Mode& mode : modes) {
      const std::string label = std::string(way.name) + ", " + std::string(mode.name);
      core.reset_input_state();
      (void)core.set_chinese_mode(true);
      (void)core.on_key_event({.vk = kCapsLock, .event_type = 1, .toggles = 0});
      (void)b->key(mode.lead_vk);
      (void)b->type(mode.typed);
      ASSERT_NE(core.input_snapshot().exclusive_mode, ExclusiveMode::None) << label;
      (void)b->pushed();
      const uint32_t commits = core.stat_collector()->today_snapshot().commit_count;
      EXPECT_EQ(way.run(*b), way.by_shift ? mode.by_shift : mode.typed) << label;
      EXPECT_EQ(core.stat_collector()->today_snapshot().commit_count - commits, 1u) << label;
      const InputState after = core.input_snapshot();
      EXPECT_TRUE(!after.chinese_mode || after.caps_lock) << label;
      EXPECT_EQ(after.exclusive_mode, ExclusiveMode::None) << label;
    }
  }
}

TEST(SettingArgs, QuotesWhiteSpaceAndSkipsEmptyValues) {
  EXPECT_EQ(format_setting_args({{"page", "addword"}, {"none", ""}, {"text", "a b"}}),
            "--page=addword --text=\"a b\"");
  EXPECT_EQ(format_setting_args({{"t", "中\u3000文"}, {"u", "letters"}}), "--t=\"中\u3000文\" --u=letters");
  EXPECT_EQ(setting_arguments({{"schema", "wubi86"}, {"x", ""}}), std::vector<std::string>{"--schema=wubi86"});
  EXPECT_EQ(settings_program_path("/opt/k/kavelune_input_dev.exe"), std::filesystem::path("/opt/k/kavelune_setting_dev.exe"));
}

TEST(QuickPrefix, OnlyTheFiveKindsWithAnId) {
  EXPECT_EQ(parse_quick_prefix("quick:date:iso"), (std::pair<uint8_t, std::string>{0, "iso"}));
  EXPECT_EQ(parse_quick_prefix("quick:calc:1")->first, 4);
  for (std::string_view bad : {"quick:date:", "quick:Date:x", "quick:week:x", "quick:", "quic", "x:date:1"}) {
    EXPECT_FALSE(parse_quick_prefix(bad)) << bad;
  }
  EXPECT_EQ(quick_kind_from_name("month_day"), 1);
  EXPECT_EQ(quick_kind_from_name("MONTH_DAY"), 255);
}

TEST(IconVariants, SevenSizesTwoFormsPackedWithoutGaps) {
  const auto layout = icon_variant_layout();
  EXPECT_EQ(layout[0], (IconVariant{16, 0, 1024}));
  EXPECT_EQ(layout[1], (IconVariant{65552, 1024, 1024}));
  EXPECT_EQ(layout[13], (IconVariant{65584, 46336, 9216}));
  uint32_t at = 0;
  for (const IconVariant& v : layout) {
    EXPECT_EQ(v.offset, at);
    at += v.length;
  }
  EXPECT_EQ(at, kIconPixelAreaSize);
  const auto records = icon_variant_records();
  EXPECT_EQ((std::vector<uint8_t>(records.begin() + 16, records.begin() + 32)),
            (std::vector<uint8_t>{0x10, 0, 1, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0}));
  // Setting a flag to its value keeps the cached render; a change drops it.
  IconState state;
  state.cache_valid = true;
  set_icon_render_flag(state, false);
  set_icon_global_flag(state, false);
  EXPECT_TRUE(state.cache_valid);
  state.settings.frame = 7;
  set_icon_global_flag(state, true);
  EXPECT_FALSE(state.cache_valid);
  EXPECT_EQ(state.settings.frame, 0u);
  EXPECT_EQ(badge_style_name(3), "circle_square");
  EXPECT_EQ(badge_style_name(9), "none");
}

// Candidate operations on a code-table scheme: pins and hidden words land in the shadow record
// of the code, and the list is queried again.
TEST(CandidateOps, PinsMovesHidesAndResetsOnACodeTable) {
  MENU_OR_SKIP(b, config_for("wubi86"));
  b->type("gg");
  auto rows = [&] {
    std::vector<std::string> out;
    for (const auto& c : b->core().input_snapshot().candidates) out.push_back(c.text);
    return out;
  };
  const auto before = rows();
  ASSERT_GE(before.size(), 3u);
  const std::string storage = b->core().engines().storage_schema_id("wubi86");

  b->feature().candidate_op(1, 2);  // move the third one up
  auto record = b->store().get_shadow(storage, "gg");
  ASSERT_TRUE(record && *record);
  EXPECT_EQ((*record)->pinned.front().word, before[2]);
  EXPECT_EQ((*record)->pinned.front().position, 1u);
  EXPECT_EQ(rows()[1], before[2]);
  EXPECT_EQ(b->ui().events().back(), "update");

  const size_t last = b->core().input_snapshot().candidates.size() - 1;
  const auto [start, end] = CoreAccess::with_input(
      b->core(), [&](InputState& s, const ConfigBundle& cfg) { return CoreAccess::page_range(b->core(), s, cfg); });
  if (last < end - start) {
    const std::string tail = rows()[last];
    b->feature().candidate_op(2, static_cast<uint32_t>(last));  // down on the last: its own index
    record = b->store().get_shadow(storage, "gg");
    EXPECT_EQ((*record)->pinned.front().word, tail);
    EXPECT_EQ((*record)->pinned.front().position, last);
  }

  const std::string hidden = rows()[0];
  b->feature().candidate_op(3, 0);  // a system word: hidden for the code
  record = b->store().get_shadow(storage, "gg");
  EXPECT_EQ((*record)->deleted, std::vector<std::string>{hidden});
  EXPECT_FALSE(slice_contains_str(b->core().input_snapshot().candidates.contiguous(), hidden));

  b->feature().candidate_op(4, 0);  // back to the default: the whole record goes
  record = b->store().get_shadow(storage, "gg");
  EXPECT_TRUE(record && !*record);
  EXPECT_EQ(rows(), before);

  b->feature().candidate_op(0, 0);  // the first one to the top: nothing to do
  EXPECT_TRUE(!*b->store().get_shadow(storage, "gg"));
  b->feature().candidate_op(0, 100000);  // past the list
  EXPECT_TRUE(!*b->store().get_shadow(storage, "gg"));
}

TEST(CandidateOps, PinyinMovesOnlyToTheTopAndUserWordsAreRemoved) {
  MENU_OR_SKIP(b, config_for("pinyin_simp"));
  ASSERT_TRUE(b->store().add_user_word("pinyin", "ceshici", "测试词", 5000, 0));
  b->type("ceshici");
  auto snapshot = b->core().input_snapshot();
  ASSERT_FALSE(snapshot.candidates.empty());
  const std::string storage = b->core().engines().storage_schema_id("pinyin_simp");
  b->feature().candidate_op(1, 1);  // move up on pinyin: nothing
  EXPECT_TRUE(!*b->store().get_shadow(storage, snapshot.preedit_d.empty() ? "ceshici" : snapshot.preedit_d));

  size_t row = 0;
  for (; row < snapshot.candidates.size() && !snapshot.candidates[row].user_word; ++row) {}
  ASSERT_LT(row, snapshot.candidates.size()) << "the user word is listed";
  b->feature().candidate_op(3, static_cast<uint32_t>(row));
  EXPECT_FALSE(word_recorded_under(b->store(), true, "pinyin", "ceshici", "测试词"));
  EXPECT_FALSE(slice_contains_str(b->core().input_snapshot().candidates.contiguous(), "测试词"));
}

TEST(CandidateOps, DeletingAPhraseDisablesIt) {
  MENU_OR_SKIP(b, config_for("wubi86"));
  Candidate phrase;
  phrase.text = "短语";
  phrase.phrase = true;
  ASSERT_TRUE(delete_candidate(b->core(), "wubi86", "dy", phrase));
  auto stored = b->store().get_phrase("dy", "短语");
  ASSERT_TRUE(stored && *stored);
  EXPECT_FALSE((*stored)->enabled);
}

// A click commits what a key selection commits, and the commit reaches the focused client by
// push in every reply form.
TEST(MouseSelect, TheCommitReachesTheClientInEveryMode) {
  for (config::TopCommitMode top : {config::TopCommitMode::direct_commit, config::TopCommitMode::pre_confirm}) {
    config::Config c = config_for("wubi86");
    c.input.top_commit_mode = top;
    MENU_OR_SKIP(b, c);
    b->type("gg");
    const std::string first = b->core().input_snapshot().candidates.at(0).text;
    (void)b->pushed();
    CoreAccess::mouse_select(b->core(), 0);
    const auto pushed = b->pushed();
    ASSERT_EQ(pushed.size(), 1u) << int(top);
    const std::string wire(pushed[0].begin(), pushed[0].end());
    EXPECT_NE(wire.find(first), std::string::npos) << int(top);
    EXPECT_EQ(b->core().snapshot_commit_history().front(), first);
    EXPECT_TRUE(b->core().input_snapshot().composition.empty());
  }
}

TEST(MouseSelect, RowsPagingAndHover) {
  config::Config c = config_for("pinyin_simp");
  c.ui.candidate.per_page = 5;
  MENU_OR_SKIP(b, c);
  b->type("shi");
  Coordinator& core = b->core();
  // A row past the page does nothing.
  EXPECT_FALSE(CoreAccess::mouse_select(core, 7));
  EXPECT_FALSE(core.input_snapshot().composition.empty());
  // Previous page on the first page: the hover goes, the page stays.
  CoreAccess::hover_candidate(core, 2);
  EXPECT_EQ(b->ui().last_view()->hover, 2);
  b->ui().clear();
  CoreAccess::page_candidates_from_ui(core, -1);
  EXPECT_EQ(core.input_snapshot().page, 0u);
  EXPECT_TRUE(b->ui().events().empty());
  // Hover on the next-page button refreshes once, not twice.
  CoreAccess::hover_candidate(core, 100001);
  CoreAccess::hover_candidate(core, 100001);
  EXPECT_EQ(b->ui().events_of("update").size(), 1u);
  EXPECT_EQ(b->ui().last_view()->hover, 100001);
  CoreAccess::hover_candidate(core, 9);  // past the rows
  EXPECT_EQ(b->ui().last_view()->hover, -1);
  CoreAccess::page_candidates_from_ui(core, 1);
  EXPECT_EQ(core.input_snapshot().page, 1u);

  // A pinyin candidate covering only the first syllables keeps the rest composed.
  b->key(0x1B);
  b->type("nihaoma");
  const auto list = core.input_snapshot().candidates;
  size_t row = 0;
  for (; row < list.size() && row < 5 && !(list[row].consumed_len != 0 && list[row].consumed_len < 7); ++row) {}
  if (row < 5 && row < list.size()) {
    (void)b->pushed();
    const auto action = CoreAccess::mouse_select(core, static_cast<int32_t>(row));
    ASSERT_TRUE(action && std::holds_alternative<bridge::UpdateComposition>(*action));
    EXPECT_EQ(b->pushed().size(), 1u);
    EXPECT_FALSE(core.input_snapshot().composition.empty());
  }
}

}  // namespace
}  // namespace kavelune::coordinator::menu
