// kavelune/coordinator/key_turn.h: what one key carries from where it enters the core to its
// reply. It is made once per key event and handed to every step of the road; a step reads the
// key's configuration from it, never from the coordinator, so a reload that lands mid-key is
// seen from the next key on and never half-way; an edit the key makes itself while it holds the
// input mutex it sees at once.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "kavelune/bridge/handler.h"

namespace kavelune::coordinator {

struct ConfigBundle;

struct KeyTurn {
  // The event as the steps see it (the keypad already remapped when the keypad follows the
  // main keys).
  bridge::KeyEvent ev;
  // The snapshot the key started with, or the last one it swapped in itself.
  std::shared_ptr<const ConfigBundle> config;
  // The snapshots the key's own edits replaced, kept while the key lasts: what a step read from
  // one of them stays valid.
  std::vector<std::shared_ptr<const ConfigBundle>> replaced;
  // The thread the key is handled on, and whether a commit was counted in the statistics while
  // it was (set under the input mutex): a reply whose text was counted on the road is not
  // counted again by the bookkeeping after it.
  std::thread::id thread = std::this_thread::get_id();
  bool commit_counted = false;

  const ConfigBundle& cfg() const { return *config; }
  void adopt(std::shared_ptr<const ConfigBundle> next) {
    replaced.push_back(std::move(config));
    config = std::move(next);
  }
};

}  // namespace kavelune::coordinator
