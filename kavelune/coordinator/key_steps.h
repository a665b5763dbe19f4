// kavelune/coordinator/key_steps.h: the key-down and key-up roads, each one ordered table of
// steps. Each step is a small function over the key's record that answers "handled, with this
// reply" or "not mine" (the next step is asked); the last step always answers. The order is the
// road's and may not change: a test can run one step alone (`run_one`), and the whole road from
// a key script (key_road_test.cpp).
//
// Locks: the key's record takes the input mutex at the key's entry (the Caps Lock mirror) and
// holds it to the key's end, so every step runs with it held and reads the key's snapshot. A step
// whose action takes the mutex itself (a hotkey action, the mode switch, the status broadcast)
// releases it first (`release`), or hands the key's record to an action that takes the mutex for
// the key, which then takes the key's section over; the road takes it back before it asks the
// next step. The reply is built before the mutex is released, and the view the steps marked is
// sent once, at the end of the key's section (the end of the key, or a `release`).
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
// the road's lock, and the road's own steps it may hand the key to. It is made by the road for
// one entry's run.
class ModeKey {
 public:
  const bridge::KeyEvent& ev() const { return turn_.ev; }
  const ConfigBundle& cfg() const { return turn_.cfg(); }
  // The input state, under the road's lock.
  InputState& state() { return *state_; }
  // The key's record, for an action that takes the input mutex for the key itself (while the
  // key holds its section, the action takes that over).
  KeyTurn& turn() { return turn_; }
  // The road's navigation step on this key over what is shown (paging, highlight, cancel);
  // `include_symbol_keys`: every binding of the key, not only the named navigation keys.
  std::optional<bridge::KeyAction> navigate(bool include_symbol_keys);
  // Runs `action` with the road's lock released, for an action that takes the input mutex
  // itself (the state is not to be touched inside); on "not mine" the lock is taken back.
  StepAnswer without_input(const std::function<StepAnswer()>& action);

 private:
  friend struct KeySteps;
  ModeKey(Coordinator& core, KeyTurn& turn, InputState* state) : core_(core), turn_(turn), state_(state) {}
  Coordinator& core_;
  KeyTurn& turn_;
  InputState* state_;
};

struct KeySteps {
  struct Step {
    std::string_view name;
    StepAnswer (*run)(Coordinator& c, KeyTurn& turn);
  };

  // The key-down and key-up roads, in order.
  static std::span<const Step> key_down();
  static std::span<const Step> key_up();
  // The steps of the key's road (by its event type) in order until one answers.
  static bridge::KeyAction run(Coordinator& c, KeyTurn& turn);
  // The record of `event` as the road makes it, and the step called `name` of its road run alone
  // on it (the input mutex taken for the step and released after it); none as well for a name
  // that is no step.
  static KeyTurn turn_of(Coordinator& c, const bridge::KeyEvent& event) { return c.begin_key(event); }
  static StepAnswer run_one(Coordinator& c, std::string_view name, KeyTurn& turn);
  // The key of `turn` answered as a client's key is: the whole road, then the bookkeeping.
  static bridge::KeyAction answer(Coordinator& c, KeyTurn& turn) { return c.answer_key(turn); }
  // Fills a mode's place in the roads; before the core's first key (the entries are read by
  // every key without a lock).
  static void place_mode_entry(Coordinator& c, ModePlace place, ModeEntry entry);
  // Ends the key's section, for an action that takes the input mutex itself: the view the steps
  // marked so far is sent, then the mutex is let go.
  static void release(Coordinator& c, KeyTurn& turn) { c.end_section(turn); }
  // How many times the input mutex has been taken since the core was made.
  static uint64_t input_sections(const Coordinator& c) { return c.input_mutex_.sections(); }

  // The steps, in the order of the table.
  static StepAnswer menu(Coordinator& c, KeyTurn& turn);
  static StepAnswer hotkey(Coordinator& c, KeyTurn& turn);
  static StepAnswer candidate_op(Coordinator& c, KeyTurn& turn);
  static StepAnswer addword(Coordinator& c, KeyTurn& turn);
  static StepAnswer password_field(Coordinator& c, KeyTurn& turn);
  static StepAnswer jump_out(Coordinator& c, KeyTurn& turn);
  static StepAnswer english_mode(Coordinator& c, KeyTurn& turn);
  static StepAnswer caps_lock(Coordinator& c, KeyTurn& turn);
  // A mode's place: its entry, run on the held state; "not mine" while the place is empty.
  template <ModePlace place>
  static StepAnswer mode_step(Coordinator& c, KeyTurn& turn);
  // The exclusive mode's place, asked only while a mode is active.
  static StepAnswer exclusive_mode(Coordinator& c, KeyTurn& turn);
  static StepAnswer held_modifier(Coordinator& c, KeyTurn& turn);
  static StepAnswer code_char(Coordinator& c, KeyTurn& turn);
  static StepAnswer select_key(Coordinator& c, KeyTurn& turn);
  static StepAnswer navigation(Coordinator& c, KeyTurn& turn);
  static StepAnswer keypad(Coordinator& c, KeyTurn& turn);
  static StepAnswer separator(Coordinator& c, KeyTurn& turn);
  static StepAnswer normal_key(Coordinator& c, KeyTurn& turn);

  // The key-up road's steps (key_up_road.cpp), in the order of its table.
  static StepAnswer up_select_key(Coordinator& c, KeyTurn& turn);
  static StepAnswer up_navigation(Coordinator& c, KeyTurn& turn);
  static StepAnswer up_caps_lock(Coordinator& c, KeyTurn& turn);
  static StepAnswer up_modifier_action(Coordinator& c, KeyTurn& turn);
  static StepAnswer up_toggle_mode(Coordinator& c, KeyTurn& turn);
  static StepAnswer up_pass_through(Coordinator& c, KeyTurn& turn);
};

}  // namespace kavelune::coordinator
