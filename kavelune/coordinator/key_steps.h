// kavelune/coordinator/key_steps.h: the key-down and key-up roads, each one ordered table of
// steps. Each step is a small function over the key's record that answers "handled, with this
// reply" or "not mine" (the next step is asked); the last step always answers. The order is the
// road's and may not change: a test can run one step alone (`run_one`), and the whole road from
// a key script (key_road_test.cpp).
//
// Locks: the steps marked `Own` run before the input mutex is taken and lock it themselves for
// their own tests; from the first `Held` step on, the road holds the input mutex (taken for the
// key, so what runs under it reads the key's snapshot) until it returns. A held step may let it
// go while an action runs that takes it itself, and takes it back before it answers "not mine".
// The reply is built before the mutex is released.
//
// Every key-up step is `Own`: the key-up road never holds the input mutex from one step to the
// next, since the mode switch and the status broadcast it runs take it themselves.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "kavelune/coordinator/coordinator.h"

namespace kavelune::coordinator {

// A step's answer: the key's reply, or none for "not mine".
using StepAnswer = std::optional<bridge::KeyAction>;

struct KeySteps {
  using Lock = Coordinator::InputLock;
  enum class Input { Own, Held };
  struct Step {
    std::string_view name;
    Input input;
    // `lock` owns the input mutex for a held step and is empty for an own one.
    StepAnswer (*run)(Coordinator& c, KeyTurn& turn, Lock& lock);
  };

  // The key-down and key-up roads, in order.
  static std::span<const Step> key_down();
  static std::span<const Step> key_up();
  // The steps of the key's road (by its event type) in order until one answers.
  static bridge::KeyAction run(Coordinator& c, KeyTurn& turn);
  // The record of `event` as the road makes it, and the step called `name` of its road run alone
  // on it (the input mutex taken for a held step); none as well for a name that is no step.
  static KeyTurn turn_of(Coordinator& c, const bridge::KeyEvent& event) { return c.begin_key(event); }
  static StepAnswer run_one(Coordinator& c, std::string_view name, KeyTurn& turn);

  // The steps, in the order of the table.
  static StepAnswer menu(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer hotkey(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer candidate_op(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer addword(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer password_field(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer jump_out(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer english_mode(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer caps_lock(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer hijack_rewind(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer exclusive_mode(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer modifier_key_action(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer temp_english(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer held_modifier(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer url_entry(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer code_char(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer select_key(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer navigation(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer keypad(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer z_fallback(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer separator(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer normal_key(Coordinator& c, KeyTurn& turn, Lock& lock);

  // The key-up road's steps (key_up_road.cpp), in the order of its table.
  static StepAnswer up_select_key(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer up_navigation(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer up_caps_lock(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer up_modifier_action(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer up_toggle_mode(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer up_pass_through(Coordinator& c, KeyTurn& turn, Lock& lock);
};

}  // namespace kavelune::coordinator
