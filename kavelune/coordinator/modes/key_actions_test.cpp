// Key action resolution over the shipped schemes: every reason a binding yields to typing, the
// modifier-only bindings, and scheme toggling with its way back.
#include <gtest/gtest.h>

#include <fstream>

#include "kavelune/base/test_dir.h"
#include "kavelune/base/toml.h"
#include "kavelune/coordinator/coordinator_testing.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/key_steps.h"
#include "kavelune/coordinator/learning/word_code.h"
#include "kavelune/coordinator/menu/menu_feature.h"
#include "kavelune/coordinator/modes/modes_feature.h"
#include "kavelune/coordinator/resources/hotkey_actions.h"
#include "kavelune/store/stat_collector.h"

namespace kavelune::coordinator::modes {
namespace {

using namespace coordinator::testing;
using Outcome = KeyActionResolution::Outcome;

struct Opened {
  std::unique_ptr<Typist> typist;
  std::shared_ptr<ModesFeature> feature;
};

std::optional<Opened> open_key_actions_test(config::Config c) {
  c.schema.primary_pinyin = "pinyin_simp";
  auto t = Typist::open(std::move(c));
  if (!t) return std::nullopt;
  auto feature = install(t->core());
  return Opened{std::move(t), std::move(feature)};
}

TEST(KeyActionText, TableBindingsAndLeadTexts) {
  const std::map<std::string, std::string> table = {
      {"A", "none"}, {"semicolon", "mix:quick_mix"}, {"shift+b", "temp_english"}, {"lshift", "toggle_schema:x"}};
  const auto user = [&](uint32_t vk) { return resources::letter_key_binding({}, table, "", vk); };
  const auto from_user = [](KeyActionKind kind) { return LetterKeyBinding{std::move(kind), false}; };
  EXPECT_EQ(user('A'), from_user({KeyTag::None, ""}));  // case of the key name ignored
  EXPECT_EQ(user(186), from_user({KeyTag::Mix, "quick_mix"}));
  EXPECT_EQ(user('B'), std::nullopt);  // a user key with a modifier never counts
  EXPECT_EQ(resources::letter_key_binding(table, {}, "", 0xA0), (LetterKeyBinding{{KeyTag::ToggleSchema, "x"}, true}));
  EXPECT_EQ(key_action_debug({KeyTag::Special, "emoji"}), "Special(emoji)");
  EXPECT_EQ(key_action_debug({KeyTag::TempPinyin, ""}), "TempPinyin");
  struct Case {
    uint32_t vk;
    std::string_view want;
  };
  for (const Case& c : std::initializer_list<Case>{{192, "`"}, {222, "'"}, {'Q', "q"}, {0x70, "`"}, {186, ";"}}) {
    EXPECT_EQ(lead_text(c.vk, "`"), c.want) << c.vk;
  }
}

// The parsed table is kept between keys: every edit of the three tables shows at the next look,
// and the answer is the one the tables give read afresh.
TEST(KeyActionText, KeptBindingsFollowEveryEdit) {
  config::Config cfg = shipped_config("wubi86");
  cfg.keys.key_actions = {{"semicolon", "mix:quick_mix"}};
  cfg.schema.codetable.z_key_action = "temp_pinyin";
  auto o = open_key_actions_test(cfg);
  if (!o) GTEST_SKIP() << engine::testing::kNoShippedData;
  Coordinator& core = o->typist->core();
  ModesFeature& f = *o->feature;
  const auto look = [&](uint32_t vk) {
    const auto snapshot = core.config_snapshot();
    const auto kept = f.letter_key_action(vk, *snapshot);
    EXPECT_EQ(kept, resources::letter_key_action(core, *snapshot, vk)) << vk;
    return kept;
  };
  const auto user = [](KeyActionKind kind) { return LetterKeyBinding{std::move(kind), false}; };
  const auto scheme = [](KeyActionKind kind) { return LetterKeyBinding{std::move(kind), true}; };
  EXPECT_EQ(look(186), user({KeyTag::Mix, "quick_mix"}));
  EXPECT_EQ(look('Z'), scheme({KeyTag::TempPinyin, ""}));
  // The user's table edited: the new bindings, a user binding of Z over the z-key action.
  core.update_config([](config::Config& c) { c.keys.key_actions = {{"semicolon", "temp_english"}, {"z", "none"}}; });
  EXPECT_EQ(look(186), user({KeyTag::TempEnglish, ""}));
  EXPECT_EQ(look('Z'), user({KeyTag::None, ""}));
  core.update_config([](config::Config& c) { c.keys.key_actions.clear(); });
  EXPECT_EQ(look(186), std::nullopt);
  EXPECT_EQ(look('Z'), scheme({KeyTag::TempPinyin, ""}));
  // The scheme's own table edited, then another scheme active (without a table).
  toml::table actions;
  actions.insert("semicolon", "temp_pinyin");
  toml::table overrides;
  overrides.insert("key_actions", actions);
  ASSERT_TRUE(core.engines().save_schema_overrides_and_invalidate("wubi86", overrides));
  EXPECT_EQ(look(186), scheme({KeyTag::TempPinyin, ""}));
  resources::switch_schema_to(core, "pinyin_simp");
  EXPECT_EQ(look(186), std::nullopt);
  look('Z');
}

TEST(KeyActionResolution, EveryReasonToYield) {
  struct Case {
    std::string_view label;
    std::string_view active;
    std::map<std::string, std::string> actions;
    bool z_repeat;
    uint32_t vk;
    Outcome want;
  };
  const std::map<std::string, std::string> none;
  for (const Case& c : std::initializer_list<Case>{
           {"unbound", "wubi86", none, false, 'K', Outcome::NotBound},
           {"semicolon to mix", "wubi86", {{"semicolon", "mix:quick_mix"}}, false, 186, Outcome::Act},
           {"explicit none", "wubi86", {{"a", "none"}}, false, 'A', Outcome::Ignored},
           {"letter in a pinyin scheme", "pinyin_simp", {{"v", "temp_english"}}, false, 'V', Outcome::Ignored},
           {"letter that is a live code", "wubi86", {{"q", "temp_english"}}, false, 'Q', Outcome::Ignored},
           {"z keeps its repeat role", "wubi86", {{"z", "temp_pinyin"}}, true, 'Z', Outcome::Ignored},
           {"side modifier", "wubi86", {{"lshift", "toggle_schema:pinyin_simp"}}, false, 0xA0, Outcome::Act},
       }) {
    config::Config cfg = shipped_config(c.active);
    cfg.keys.key_actions = c.actions;
    cfg.schema.codetable.z_key_repeat = c.z_repeat;
    auto o = open_key_actions_test(cfg);
    if (!o) GTEST_SKIP() << engine::testing::kNoShippedData;
    if (c.z_repeat) o->typist->type("ggtt ");  // something in the commit history
    EXPECT_EQ(o->feature->resolve_key_action(c.vk, *o->typist->core().config_snapshot()).outcome, c.want) << c.label;
  }
}

TEST(KeyActionResolution, ModifierOnlyBindingsAndShiftedKeys) {
  config::Config cfg = shipped_config("wubi86");
  cfg.keys.key_actions = {{"semicolon", "toggle_schema:pinyin_simp"}, {"slash", "toggle_punct"}};
  auto o = open_key_actions_test(cfg);
  if (!o) GTEST_SKIP() << engine::testing::kNoShippedData;
  ModesFeature& f = *o->feature;
  const auto snapshot = o->typist->core().config_snapshot();
  const ConfigBundle& now = *snapshot;
  EXPECT_EQ(f.modifier_key_action(false, 186, 0, now), std::nullopt);  // toggle_schema on a character key: refused
  EXPECT_EQ(f.modifier_key_action(false, 191, 0, now), (KeyActionKind{KeyTag::Builtin, "toggle_punct"}));
  EXPECT_EQ(f.modifier_key_action(false, 191, kShift, now), std::nullopt);
  EXPECT_EQ(f.modifier_key_action(true, 191, 0, now), std::nullopt);
  // Through the key road the plain action runs and answers with the status.
  const bool before = o->typist->core().build_status_update().chinese_punct;
  o->typist->press(191);
  EXPECT_NE(o->typist->core().build_status_update().chinese_punct, before);
  // The refused binding lets ";" type on as usual.
  o->typist->press(191);
  EXPECT_EQ(o->typist->press(186), commit_reply("；"));
  EXPECT_EQ(o->typist->core().engines().current_schema_id(), "wubi86");
}

TEST(SchemeToggle, SideModifierGoesAndComesBack) {
  config::Config cfg = shipped_config("wubi86");
  cfg.keys.key_actions = {{"lshift", "toggle_schema:pinyin_simp"}};
  auto o = open_key_actions_test(cfg);
  if (!o) GTEST_SKIP() << engine::testing::kNoShippedData;
  Typist& t = *o->typist;
  auto& engines = t.core().engines();
  t.send(kLShift, 0, kShift);
  t.send(kLShift, 1);
  EXPECT_EQ(engines.current_schema_id(), "pinyin_simp");
  // The right Shift is another key: no return.
  t.send(0xA1, 1);
  EXPECT_EQ(engines.current_schema_id(), "pinyin_simp");
  // The same toggle pressed again in the target returns to the source.
  t.send(kLShift, 1);
  EXPECT_EQ(engines.current_schema_id(), "wubi86");
  EXPECT_FALSE(o->feature->toggle_source());
}

TEST(KeyActionExecution, ReleasedSideModifierEntersItsMode) {
  config::Config cfg = shipped_config("wubi86");
  cfg.keys.key_actions = {{"lshift", "temp_pinyin"}, {"rshift", "none"}};
  auto o = open_key_actions_test(cfg);
  if (!o) GTEST_SKIP() << engine::testing::kNoShippedData;
  Typist& t = *o->typist;
  // A key without a character gets the grave accent as its lead.
  EXPECT_EQ(t.send(kLShift, 1), wire(bridge::UpdateComposition{"`", 1}));
  EXPECT_EQ(t.core().input_snapshot().exclusive_mode, ExclusiveMode::TempPinyin);
  t.press(27);
  // Bound to nothing: the release is eaten and the mode stays Chinese.
  EXPECT_EQ(t.send(0xA1, 1), wire(bridge::Consumed{}));
  EXPECT_TRUE(t.core().build_status_update().chinese_mode);
}

TEST(SchemeToggle, AStaleSourceIsDropped) {
  auto o = open_key_actions_test(shipped_config("wubi86"));
  if (!o) GTEST_SKIP() << engine::testing::kNoShippedData;
  ModesFeature& f = *o->feature;
  auto& engines = o->typist->core().engines();
  // Each toggle as a bound key's action makes it: on a record of its own.
  const auto toggle = [&](const std::string& target) {
    KeyTurn key = CoreAccess::turn_of(o->typist->core(), bridge::KeyEvent{});
    f.toggle_schema(target, 0, key);
  };
  toggle("pinyin_simp");
  ASSERT_EQ(engines.current_schema_id(), "pinyin_simp");
  // Another switch in between: the toggle from the third scheme remembers that one.
  resources::switch_schema_to(o->typist->core(), "shuangpin_xiaohe");
  toggle("pinyin_simp");
  EXPECT_EQ(engines.current_schema_id(), "pinyin_simp");
  EXPECT_EQ(f.toggle_source()->source, "shuangpin_xiaohe");
  // Away and back by other means: the source is stale and the toggle does nothing.
  resources::switch_schema_to(o->typist->core(), "wubi86");
  resources::switch_schema_to(o->typist->core(), "pinyin_simp");
  toggle("pinyin_simp");
  EXPECT_EQ(engines.current_schema_id(), "pinyin_simp");
  EXPECT_FALSE(f.toggle_source());
}

TEST(SchemeToggle, ActivationForcesChineseOnlyWhenAsked) {
  for (bool cancel : {false, true}) {
    config::Config cfg = shipped_config("wubi86");
    cfg.input.capslock.cancel_on_mode_switch = cancel;
    auto o = open_key_actions_test(cfg);
    if (!o) GTEST_SKIP() << engine::testing::kNoShippedData;
    Coordinator& core = o->typist->core();
    core.set_chinese_mode(false);
    resources::switch_schema_to(core, "pinyin_simp");
    EXPECT_EQ(core.build_status_update().chinese_mode, cancel) << cancel;
    EXPECT_TRUE(o->typist->keys().taken().empty()) << "Caps Lock is off: nothing to press";
  }
}

// Caps Lock on (the client's toggles say so) and the option set: a mode switch presses Caps
// Lock once, outside the 0.3 s window, and forces Chinese mode.
TEST(CapsLockCancel, OnePressPerModeSwitch) {
  config::Config cfg = shipped_config("wubi86");
  cfg.input.capslock.cancel_on_mode_switch = true;
  auto o = open_key_actions_test(cfg);
  if (!o) GTEST_SKIP() << engine::testing::kNoShippedData;
  Typist& t = *o->typist;
  Coordinator& core = t.core();
  const auto caps_on = [&] { t.send(20, 1, 0, 1); };
  using Batch = std::vector<platform::KeyInput>;
  const Batch press{{20, false, false}, {20, true, false}};

  caps_on();
  EXPECT_TRUE(core.toggle_mode().status->chinese_mode) << "toggling with Caps Lock on ends in Chinese";
  EXPECT_EQ(t.keys().taken(), (std::vector<Batch>{press}));
  EXPECT_FALSE(core.input_snapshot().caps_lock);

  // Inside the window (a record in the future counts as inside): nothing is pressed and the
  // toggle flips as usual.
  auto& res = core.resources();
  const auto recorded = std::chrono::steady_clock::now() + std::chrono::hours(1);
  res.caps_injected_at = recorded;
  caps_on();
  EXPECT_FALSE(core.toggle_mode().status->chinese_mode);
  EXPECT_EQ(t.keys().taken().size(), 1u);
  EXPECT_EQ(res.caps_injected_at, recorded);
  EXPECT_TRUE(core.input_snapshot().caps_lock);

  // Past the window a scheme switch presses it too; a refused press leaves the mirror on.
  res.caps_injected_at = std::chrono::steady_clock::now() - std::chrono::hours(1);
  resources::switch_schema_to(core, "pinyin_simp");
  EXPECT_EQ(t.keys().taken().size(), 2u);
  EXPECT_TRUE(core.build_status_update().chinese_mode);
  caps_on();
  res.caps_injected_at = std::chrono::steady_clock::now() - std::chrono::hours(1);
  t.keys().accept = 0;
  EXPECT_FALSE(core.set_chinese_mode(false).status->chinese_mode);
  EXPECT_TRUE(core.input_snapshot().caps_lock);
}

TEST(HotkeyActions, TheRoadsOwnActions) {
  auto o = open_key_actions_test(shipped_config("wubi86"));
  if (!o) GTEST_SKIP() << engine::testing::kNoShippedData;
  ModesFeature& f = *o->feature;
  Coordinator& core = o->typist->core();
  const bridge::KeyEvent none;
  // Entering temporary pinyin twice: the second press changes nothing.
  EXPECT_EQ(f.run_hotkey("enter_temp_pinyin", none), bridge::KeyAction{(bridge::UpdateComposition{"", 0})});
  EXPECT_EQ(f.run_hotkey("enter_temp_pinyin", none), bridge::KeyAction{bridge::Consumed{}});
  EXPECT_EQ(core.input_snapshot().exclusive_mode, ExclusiveMode::TempPinyin);
  // A special scheme that does not exist.
  EXPECT_EQ(f.run_hotkey("enter_special:nope", none), bridge::KeyAction{bridge::Consumed{}});
  // The plain actions answer with the status; an action nobody names gives no reply.
  const auto toggled = f.run_hotkey("toggle_mode", none);
  ASSERT_TRUE(toggled && std::holds_alternative<bridge::StatusUpdate>(*toggled));
  EXPECT_FALSE(std::get<bridge::StatusUpdate>(*toggled).status.chinese_mode);
  EXPECT_EQ(f.run_hotkey("no_such_action", none), std::nullopt);
  // Outside Chinese mode the entering actions give no reply.
  EXPECT_EQ(f.run_hotkey("enter_temp_pinyin", none), std::nullopt);
  const auto switched = f.run_hotkey("switch_schema:pinyin_simp", none);
  ASSERT_TRUE(switched && std::holds_alternative<bridge::StatusUpdate>(*switched));
  EXPECT_EQ(core.engines().current_schema_id(), "pinyin_simp");
}

TEST(HotkeyActions, InlineAddWordFromTheLatestCommits) {
  auto o = open_key_actions_test(shipped_config("wubi86"));
  if (!o) GTEST_SKIP() << engine::testing::kNoShippedData;
  ModesFeature& f = *o->feature;
  Typist& t = *o->typist;
  t.type("ggtt ");  // 五笔
  EXPECT_EQ(f.run_hotkey("add_word", {}), bridge::KeyAction{(bridge::UpdateComposition{" ", 0})});
  EXPECT_TRUE(t.core().input_snapshot().addword_active);
  EXPECT_EQ(f.addword_count(), 2u);
  const std::string code = f.addword_code();
  EXPECT_FALSE(code.empty());
  // Two characters offered: Up stays at two, Down never goes below one, other keys are eaten.
  EXPECT_EQ(t.press(38), wire(bridge::Consumed{}));
  EXPECT_EQ(f.addword_count(), 2u);
  t.press(40);
  t.press(40);
  EXPECT_EQ(f.addword_count(), 1u);
  t.press(38);
  EXPECT_EQ(t.press('A'), wire(bridge::Consumed{}));
  // Enter stores the word under the code table and closes the panel.
  EXPECT_EQ(t.press(13), wire(bridge::ClearComposition{}));
  EXPECT_FALSE(t.core().input_snapshot().addword_active);
  // Escape closes without adding.
  f.run_hotkey("add_word", {});
  EXPECT_EQ(t.press(27), wire(bridge::ClearComposition{}));
  EXPECT_FALSE(t.core().input_snapshot().addword_active);
  // The stored word is found again under its code.
  t.type(code);
  const InputState s = t.core().input_snapshot();
  const bool found = std::any_of(s.candidates.begin(), s.candidates.end(), [](const Candidate& c) { return c.text == "五笔"; });
  EXPECT_TRUE(found);
}

TEST(HotkeyActions, CtrlEnterInTheAddWordPanelOpensThePageWithThePickedWord) {
  auto o = open_key_actions_test(shipped_config("wubi86"));
  if (!o) GTEST_SKIP() << engine::testing::kNoShippedData;
  ModesFeature& f = *o->feature;
  Typist& t = *o->typist;
  kavelune::testing::TempDir app;
  std::ofstream(app.path() / "kavelune_setting.exe") << "x";
  std::vector<std::vector<std::string>> opened;
  menu::install(t.core(), {.start_program = [&](const std::filesystem::path&, const std::vector<std::string>& args) {
                             opened.push_back(args);
                             return Result<void>{};
                           },
                           .executable_path = [&] { return Result<std::filesystem::path>(app.path() / "kavelune_input.exe"); }});
  t.type("ggtt ");
  t.type("aaaa ");
  const std::vector<std::string> recent = learning::recent_commit_chars(t.core());
  ASSERT_GE(recent.size(), 3u);
  const std::string picked = recent[recent.size() - 3] + recent[recent.size() - 2] + recent.back();
  f.run_hotkey("add_word", {});
  t.press(38);  // all three
  ASSERT_EQ(f.addword_count(), 3u);
  const std::string code = f.addword_code();
  EXPECT_EQ(t.press(13, 2), wire(bridge::ClearComposition{}));
  EXPECT_FALSE(t.core().input_snapshot().addword_active);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], (std::vector<std::string>{"--page", "add-word", "--text=" + picked, "--code=" + code, "--schema=wubi86"}))
      << "the characters and code the panel showed, not the last two again";
}

TEST(KeyActionExecution, CommitThenModeReplyFollowsTheTopCommitMode) {
  for (auto mode : {config::TopCommitMode::direct_commit, config::TopCommitMode::pre_confirm}) {
    config::Config cfg = shipped_config("wubi86");
    cfg.input.top_commit_mode = mode;
    auto o = open_key_actions_test(cfg);
    if (!o) GTEST_SKIP() << engine::testing::kNoShippedData;
    Typist& t = *o->typist;
    t.type("ggtt");
    const bridge::Bytes reply = t.press(192);  // the temporary-pinyin lead key while composing
    if (mode == config::TopCommitMode::direct_commit) {
      EXPECT_EQ(reply, wire(bridge::CommitThenDeferComposition{"五笔", "`", 150}));
    } else {
      EXPECT_EQ(reply, wire(bridge::InsertText{"五笔", "`", false, true, true}));
    }
    EXPECT_EQ(t.core().input_snapshot().exclusive_mode, ExclusiveMode::TempPinyin);
  }
}

// Every action a side modifier can be bound to, released on each of the four side modifiers in
// each state of the input, under both top-commit modes. The release takes the input mutex once
// (after a press that took it once), a commit it makes is counted once, and it reads the
// snapshot the key came in with: a reload that lands after the key came in (another window's
// position, statistics off) is neither in its view nor in its count.
TEST(KeyActionExecution, AReleasedModifierTakesOneSectionCountsACommitOnceOnItsSnapshot) {
  struct Kind {
    std::string_view action;
    bool commits_composition;  // what is composed goes out with the action
  };
  const Kind kinds[] = {
      {"temp_pinyin", true},
      {"temp_english", true},
      {"mix:quick_mix", true},
      {"special:pinyin_simp", true},
      {"toggle_schema:pinyin_simp", false},
      {"toggle_mode", true},  // commit_on_switch
      {"switch_engine", false},
      {"toggle_full_width", false},
      {"toggle_punct", false},
      {"toggle_s2t", false},
      {"toggle_toolbar", false},
      {"open_settings", false},
      {"take_screenshot", false},
      {"none", false},
  };
  struct Side {
    std::string_view name;
    uint32_t vk, mods;
    bool keeps_composition;  // the press leaves what is composed (Ctrl ends it)
  };
  const Side sides[] = {{"lshift", 0xA0, kShift, true},
                        {"rshift", 0xA1, kShift, true},
                        {"lctrl", 0xA2, kCtrl, false},
                        {"rctrl", 0xA3, kCtrl, false}};
  struct State {
    std::string_view name;
    void (*enter)(Typist&);
    // What is typed goes out with an action that commits it: a composition, or the mix buffer
    // (a mode action on a Shift is not taken in mix mode, and the Shift switches to English).
    // Temporary pinyin has committed at the Shift's press.
    bool commits;
    ExclusiveMode mode;
  };
  const State states[] = {
      {"idle", [](Typist&) {}, false, ExclusiveMode::None},
      {"composing", [](Typist& t) { t.type("ggtt"); }, true, ExclusiveMode::None},
      {"English", [](Typist& t) { (void)t.core().set_chinese_mode(false); }, false, ExclusiveMode::None},
      {"temp pinyin",
       [](Typist& t) {
         t.press(192);
         t.type("ni");
       },
       false, ExclusiveMode::TempPinyin},
      {"mix",
       [](Typist& t) {
         t.press(186);
         t.type("zhong");
       },
       true, ExclusiveMode::Mix},
  };
  constexpr int32_t kShownAt = 5, kReloadedAt = 77;
  for (const auto mode : {config::TopCommitMode::direct_commit, config::TopCommitMode::pre_confirm}) {
    config::Config cfg = shipped_config("wubi86");
    cfg.input.top_commit_mode = mode;
    cfg.ui.candidate.custom_x = kShownAt;
    auto o = open_key_actions_test(cfg);
    if (!o) GTEST_SKIP() << engine::testing::kNoShippedData;
    Typist& t = *o->typist;
    Coordinator& core = t.core();
    for (const Kind& kind : kinds) {
      core.update_config([&](config::Config& c) {
        c.keys.key_actions = {{"backtick", "temp_pinyin"}, {"semicolon", "mix:quick_mix"}};
        for (const Side& side : sides) c.keys.key_actions[std::string(side.name)] = std::string(kind.action);
      });
      for (const Side& side : sides) {
        for (const State& state : states) {
          const std::string label = std::string(kind.action) + " on " + std::string(side.name) + ", " +
                                    std::string(state.name) +
                                    (mode == config::TopCommitMode::direct_commit ? ", direct" : ", pre-confirm");
          core.reset_input_state();
          (void)core.set_chinese_mode(true);
          resources::switch_schema_to(core, "wubi86");
          state.enter(t);
          ASSERT_EQ(core.input_snapshot().exclusive_mode, state.mode) << label;
          uint64_t sections = KeySteps::input_sections(core);
          (void)core.on_key_event({.vk = side.vk, .modifiers = side.mods, .event_type = 0});
          EXPECT_EQ(KeySteps::input_sections(core) - sections, 1u) << label << ": the press";
          const uint32_t commits = core.stat_collector()->today_snapshot().commit_count;

          t.ui().clear();
          KeyTurn release = KeySteps::turn_of(core, {.vk = side.vk, .event_type = 1});
          core.update_config([](config::Config& c) {
            c.ui.candidate.custom_x = kReloadedAt;
            c.stats.enabled = false;
          });
          sections = KeySteps::input_sections(core);
          (void)KeySteps::answer(core, release);
          EXPECT_EQ(KeySteps::input_sections(core) - sections, 1u) << label;
          EXPECT_EQ(core.stat_collector()->today_snapshot().commit_count - commits,
                    state.commits && side.keeps_composition && kind.commits_composition ? 1u : 0u)
              << label;
          if (const auto view = t.ui().last_view()) {
            EXPECT_EQ(view->custom_x, kShownAt) << label;
          }
          core.update_config([](config::Config& c) {
            c.ui.candidate.custom_x = kShownAt;
            c.stats.enabled = true;
          });
        }
      }
    }
  }
}

}  // namespace
}  // namespace kavelune::coordinator::modes
