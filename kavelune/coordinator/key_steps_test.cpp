// Steps of the key-down road run alone on a key's record, over a real core: each answers for
// its own keys and says "not mine" for the rest.
#include <gtest/gtest.h>

#include "kavelune/coordinator/coordinator_testing.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/key_steps.h"

namespace kavelune::coordinator {
namespace {

using namespace testing;

#define CORE_OR_SKIP(var, config)                \
  auto var = Typist::open(config);               \
  if (!var) GTEST_SKIP() << engine::testing::kNoShippedData

std::optional<bridge::Bytes> run_step(Coordinator& c, std::string_view name, uint32_t vk, uint32_t modifiers = 0) {
  KeyTurn turn = KeySteps::turn_of(c, bridge::KeyEvent{.vk = vk, .modifiers = modifiers});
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

#undef CORE_OR_SKIP

}  // namespace
}  // namespace kavelune::coordinator
