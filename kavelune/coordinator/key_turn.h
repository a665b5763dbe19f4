// kavelune/coordinator/key_turn.h: what one holder of the input mutex carries, and what one key
// carries from where it enters the core to its reply. A key's record is made once per key event
// and handed to every step of the road; a step reads the key's configuration, the input state
// and the lock from it, never from the coordinator, so a reload that lands mid-key is seen from
// the next key on and never half-way; an edit the key makes itself (`update_config` with its
// record) it sees at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "kavelune/bridge/handler.h"

namespace kavelune::coordinator {

struct ConfigBundle;
struct InputState;
class InputMutex;

// What the holder of the input mutex carries while it holds it. A key's record has its own, and
// work off the key road (a menu, a host event, a timer) makes a record for its section.
struct InputHold {
  // The snapshot the holder works with: a key's own, or, off the key road, the one current when
  // its record was made.
  std::shared_ptr<const ConfigBundle> config;
  // The candidate view is to be sent at the end of the holder's section (or before its next UI
  // call): it is built once, from the state as the holder left it.
  bool view_dirty = false;
  // A commit was counted in the statistics while the holder held the mutex: a key's reply whose
  // text was counted on its road is not counted again by the bookkeeping after it.
  bool commit_counted = false;
};

struct KeyTurn {
  // The event as the steps see it (the keypad already remapped when the keypad follows the
  // main keys).
  bridge::KeyEvent ev;
  // The snapshot the key started with (or the last one it swapped in itself) and its view mark.
  InputHold hold;
  // The input state; touched only while `lock` owns the mutex.
  InputState* state = nullptr;
  // The input mutex, taken once at the key's entry and held to its end; let go only while an
  // action runs that takes it itself (the road takes it back for the next step).
  std::unique_lock<InputMutex> lock;
  // The snapshots the key's own edits replaced, kept while the key lasts: what a step read from
  // one of them stays valid.
  std::vector<std::shared_ptr<const ConfigBundle>> replaced;
  // The key's last change to the input is made (an action that let go of the key's lock and
  // changed nothing after its own section): the end-of-key checks ran there, so the road does
  // not take the mutex again for them.
  bool input_settled = false;

  const ConfigBundle& cfg() const { return *hold.config; }
  InputState& input() { return *state; }
  bool holds_input() const { return lock.owns_lock(); }
  // In the section that makes the key's last change to the input, after it.
  void settle(InputState& s);
  void adopt(std::shared_ptr<const ConfigBundle> next) {
    replaced.push_back(std::move(hold.config));
    hold.config = std::move(next);
  }
};

}  // namespace kavelune::coordinator
