// Steps of the key-down road run alone on a key's record, over a real core: each answers for
// its own keys and says "not mine" for the rest.
#include <gtest/gtest.h>

#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator_testing.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/key_steps.h"

namespace kavelune::coordinator {
namespace {

using namespace testing;

#define CORE_OR_SKIP(var, config)                \
  auto var = Typist::open(config);               \
  if (!var) GTEST_SKIP() << engine::testing::kNoShippedData

std::optional<bridge::Bytes> run_step(Coordinator& c, std::string_view name, uint32_t vk, uint32_t modifiers = 0,
                                      uint8_t event_type = 0, uint8_t toggles = 0) {
  KeyTurn turn = KeySteps::turn_of(
      c, bridge::KeyEvent{.vk = vk, .modifiers = modifiers, .event_type = event_type, .toggles = toggles});
  const StepAnswer answer = KeySteps::run_one(c, name, turn);
  if (!answer) return std::nullopt;
  return wire(*answer);
}

TEST(KeySteps, JumpOutPopsTheNewestPairOnlyWithNothingComposed) {
  config::Config config = shipped_config("wubi86");
  config.input.auto_pair.jump_out_keys = {"tab"};
  CORE_OR_SKIP(t, config);
  Coordinator& c = t->core();
  EXPECT_EQ(run_step(c, "jump_out", vk::kTab), std::nullopt);  // no pair waits
  CoreAccess::push_pair(c, "(", ")", 1, 0);
  CoreAccess::push_pair(c, "「", "」", 3, 0);
  EXPECT_EQ(run_step(c, "jump_out", vk::kTab, kShift), std::nullopt);  // a modifier: not a jump
  EXPECT_EQ(run_step(c, "jump_out", 'A'), std::nullopt);               // not a jump-out key
  EXPECT_EQ(run_step(c, "jump_out", vk::kTab), wire(bridge::MoveCursorRight{3}));
  t->type("gg");
  EXPECT_EQ(run_step(c, "jump_out", vk::kTab), std::nullopt);  // composing: the key is the composition's
  t->press(vk::kEscape);
  EXPECT_EQ(run_step(c, "jump_out", vk::kTab), wire(bridge::MoveCursorRight{1}));
  EXPECT_EQ(CoreAccess::pairs(c).first, 0u);
}

TEST(KeySteps, TheOpenMenuTakesEveryKey) {
  CORE_OR_SKIP(t, shipped_config("wubi86"));
  Coordinator& c = t->core();
  EXPECT_EQ(run_step(c, "menu", vk::kDown), std::nullopt);
  CoreAccess::with_input(c, [](InputState& s) { s.menu_open = true; });
  EXPECT_EQ(run_step(c, "menu", vk::kDown), wire(bridge::Consumed{}));
  EXPECT_EQ(t->ui().events().back(), "menu_key 40");
  EXPECT_EQ(run_step(c, "menu", 'G'), wire(bridge::Consumed{}));
  EXPECT_FALSE(t->core().input_snapshot().menu_open);
  EXPECT_TRUE(t->core().input_snapshot().composition.empty());
}

TEST(KeySteps, ModeAndModifierStepsAnswerOnlyForTheirKeys) {
  CORE_OR_SKIP(t, shipped_config("wubi86"));
  Coordinator& c = t->core();
  // Ctrl, Alt or Win: the application's key, or the end of what is composed.
  EXPECT_EQ(run_step(c, "held_modifier", 'G'), std::nullopt);
  EXPECT_EQ(run_step(c, "held_modifier", 'G', kCtrl), wire(bridge::PassThrough{}));
  t->type("gg");
  EXPECT_EQ(run_step(c, "held_modifier", 'G', kCtrl), wire(bridge::ClearComposition{}));
  EXPECT_TRUE(c.input_snapshot().composition.empty());
  // English mode passes what the service does not take, and leaves Chinese mode's keys alone.
  EXPECT_EQ(run_step(c, "english_mode", 'G'), std::nullopt);
  CoreAccess::with_input(c, [](InputState& s) { s.chinese_mode = false; });
  EXPECT_EQ(run_step(c, "english_mode", 'G'), wire(bridge::PassThrough{}));
  // A name that is no step answers nothing.
  EXPECT_EQ(run_step(c, "no_such_step", 'G'), std::nullopt);
}

TEST(KeySteps, AModePlaceIsNotMineUntilAnEntryFillsItAndTheEntryCanHandTheKeyToNavigation) {
  CORE_OR_SKIP(t, shipped_config("wubi86"));
  Coordinator& c = t->core();
  t->type("gg");
  ASSERT_FALSE(c.input_snapshot().candidates.empty());
  EXPECT_EQ(run_step(c, "temp_english", vk::kDown), std::nullopt);
  int asked = 0;
  KeySteps::place_mode_entry(c, ModePlace::TempEnglish, [&asked](ModeKey& key) {
    ++asked;
    return key.navigate(true);
  });
  EXPECT_EQ(run_step(c, "temp_english", 'G'), std::nullopt);  // not a navigation key
  EXPECT_NE(run_step(c, "temp_english", vk::kDown), std::nullopt);
  EXPECT_EQ(c.input_snapshot().highlight, 1u);
  EXPECT_EQ(asked, 2);
  // The other places stay empty.
  EXPECT_EQ(run_step(c, "z_fallback", 'G'), std::nullopt);
  // The exclusive mode's place is asked only while a mode is active.
  KeySteps::place_mode_entry(c, ModePlace::ExclusiveMode, [&asked](ModeKey&) -> StepAnswer {
    ++asked;
    return bridge::Consumed{};
  });
  EXPECT_EQ(run_step(c, "exclusive_mode", 'G'), std::nullopt);
  EXPECT_EQ(asked, 2);
}

TEST(KeySteps, AKeysRecordFollowsTheEditsItMakesUnderTheInputLock) {
  CORE_OR_SKIP(t, shipped_config("wubi86"));
  Coordinator& c = t->core();
  const uint64_t per_page = c.config_snapshot()->config.ui.candidate.per_page;
  ASSERT_NE(per_page, 3u);
  KeySteps::place_mode_entry(c, ModePlace::ZFallback, [&c, per_page](ModeKey& key) -> StepAnswer {
    const ConfigBundle& before = key.cfg();
    c.update_config([](config::Config& cfg) { cfg.ui.candidate.per_page = 3; }, key.turn());
    EXPECT_EQ(key.cfg().config.ui.candidate.per_page, 3u);
    // What the step read before its edit stays readable for the rest of the key.
    EXPECT_EQ(before.config.ui.candidate.per_page, per_page);
    return std::nullopt;
  });
  KeyTurn turn = KeySteps::turn_of(c, bridge::KeyEvent{.vk = 'G'});
  EXPECT_EQ(KeySteps::run_one(c, "z_fallback", turn), std::nullopt);
  EXPECT_EQ(turn.cfg().config.ui.candidate.per_page, 3u);
  // An edit made with no key's step holding the input is the next key's to see.
  c.update_config([](config::Config& cfg) { cfg.ui.candidate.per_page = 5; });
  EXPECT_EQ(turn.cfg().config.ui.candidate.per_page, 3u);
  EXPECT_EQ(KeySteps::turn_of(c, bridge::KeyEvent{.vk = 'G'}).cfg().config.ui.candidate.per_page, 5u);
}

std::optional<bridge::Bytes> run_up_step(Coordinator& c, std::string_view name, uint32_t vk, uint8_t toggles = 0) {
  return run_step(c, name, vk, 0, 1, toggles);
}

TEST(KeySteps, KeyUpStepsAnswerOnlyForTheirKeys) {
  CORE_OR_SKIP(t, shipped_config("wubi86"));
  Coordinator& c = t->core();
  constexpr uint32_t kLeftShift = 160, kCapsLock = 20;
  // The key-up road has steps of its own: a key-down name is none of them.
  EXPECT_EQ(run_up_step(c, "normal_key", 'G'), std::nullopt);
  for (std::string_view name : {"select_key", "navigation", "caps_lock", "modifier_action", "toggle_mode"}) {
    EXPECT_EQ(run_up_step(c, name, 'G'), std::nullopt) << name;
  }
  EXPECT_EQ(run_up_step(c, "pass_through", 'G'), wire(bridge::PassThrough{}));
  EXPECT_EQ(run_up_step(c, "caps_lock", kLeftShift), std::nullopt);
  // The released toggle key switches the mode; with nothing composed only the status goes back.
  ASSERT_TRUE(c.input_snapshot().chinese_mode);
  const auto toggled = run_up_step(c, "toggle_mode", kLeftShift);
  EXPECT_EQ(toggled, wire(bridge::StatusUpdate{c.build_status_update()}));
  EXPECT_FALSE(c.input_snapshot().chinese_mode);
  // Caps Lock's release carries its new state into the input.
  const auto caps = run_up_step(c, "caps_lock", kCapsLock, 1);
  EXPECT_EQ(caps, wire(bridge::StatusUpdate{c.build_status_update()}));
  EXPECT_TRUE(c.input_snapshot().caps_lock);
}

#undef CORE_OR_SKIP

}  // namespace
}  // namespace kavelune::coordinator
