// kavelune/coordinator/key_turn.h: what one key carries from where it enters the core to its
// reply. It is made once per key event and handed to every step of the road; a step reads the
// key's configuration from it, never from the coordinator, so a reload that lands mid-key is
// seen from the next key on and never half-way.
#pragma once

#include <cstdint>
#include <memory>

#include "kavelune/bridge/handler.h"

namespace kavelune::coordinator {

struct ConfigBundle;

struct KeyTurn {
  // The event as the steps see it (the keypad already remapped when the keypad follows the
  // main keys).
  bridge::KeyEvent ev;
  // The snapshot the key started with; a step that swaps in a new one itself puts it here.
  std::shared_ptr<const ConfigBundle> config;
  // The core's count of commits recorded in the statistics when the key came in: a reply whose
  // text was counted on the road is not counted again by the bookkeeping after it.
  uint64_t commits_counted_before = 0;

  const ConfigBundle& cfg() const { return *config; }
};

}  // namespace kavelune::coordinator
