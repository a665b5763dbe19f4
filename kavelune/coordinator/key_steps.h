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

#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "kavelune/coordinator/coordinator.h"

namespace kavelune::coordinator {

// A step's answer: the key's reply, or none for "not mine".
using StepAnswer = std::optional<bridge::KeyAction>;

// What a mode's entry in a road (mode_entries.h) reads: the key's record, the input state under
// the road's lock on the key-down road, and the road's own steps it may hand the key to. It is
// made by the road for one entry's run.
class ModeKey {
 public:
  const bridge::KeyEvent& ev() const { return turn_.ev; }
  const ConfigBundle& cfg() const { return turn_.cfg(); }
  // The input state, under the road's lock: for a key-down entry only (the key-up road holds no
  // lock between its steps).
  InputState& state() { return *state_; }
  // The road's navigation step on this key over what is shown (paging, highlight, cancel);
  // `include_symbol_keys`: every binding of the key, not only the named navigation keys.
  std::optional<bridge::KeyAction> navigate(bool include_symbol_keys);
  // Runs `action` with the road's lock released, for an action that takes the input mutex
  // itself (the state is not to be touched inside); on "not mine" the lock is taken back. For a
  // key-down entry only.
  StepAnswer without_input(const std::function<StepAnswer()>& action);

 private:
  friend struct KeySteps;
  ModeKey(Coordinator& core, KeyTurn& turn, Coordinator::InputLock* lock, InputState* state)
      : core_(core), turn_(turn), lock_(lock), state_(state) {}
  Coordinator& core_;
  KeyTurn& turn_;
  Coordinator::InputLock* lock_;
  InputState* state_;
};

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
  // Fills a mode's place in the roads; before the core's first key (the entries are read by
  // every key without a lock).
  static void place_mode_entry(Coordinator& c, ModePlace place, ModeEntry entry);

  // The steps, in the order of the table.
  static StepAnswer menu(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer hotkey(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer candidate_op(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer addword(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer password_field(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer jump_out(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer english_mode(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer caps_lock(Coordinator& c, KeyTurn& turn, Lock& lock);
  // A mode's place: its entry, run on the held state; "not mine" while the place is empty.
  template <ModePlace place>
  static StepAnswer mode_step(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer held_modifier(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer code_char(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer select_key(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer navigation(Coordinator& c, KeyTurn& turn, Lock& lock);
  static StepAnswer keypad(Coordinator& c, KeyTurn& turn, Lock& lock);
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
