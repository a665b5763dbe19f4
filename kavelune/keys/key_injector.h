// kavelune/keys/key_injector.h: typing on the user's behalf. Combinations become one batch of
// key events each; text is typed as Unicode characters, one batch per character, so it does not
// depend on the keyboard layout. The injector keeps no state and may be used from any thread.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/platform/key_input.h"

namespace kavelune::keys {

// Where batches go: the system's input stream, or a test's recorder. Answers how many events
// were taken.
using KeySender = std::function<Result<size_t>(std::span<const platform::KeyInput>)>;

class KeyInjector {
 public:
  // Without a sender: the platform's.
  explicit KeyInjector(KeySender sender = {});

  // Press and release the combination.
  Result<void> tap(std::string_view combo) const;
  // Tap each in turn; the first that cannot be parsed or sent ends the sequence.
  Result<void> seq(const std::vector<std::string>& combos) const;
  // Press the modifiers and the key, release nothing (the caller pairs it with `release`).
  Result<void> hold(std::string_view combo) const;
  // Release the key, then the modifiers in reverse order.
  Result<void> release(std::string_view combo) const;
  Result<void> type_text(std::string_view text) const;

  // Modifiers down in order, the key down and up, the modifiers up in reverse: one batch.
  Result<void> send_chord(std::span<const uint32_t> modifiers, uint32_t key) const;
  // An empty batch succeeds without a call.
  Result<void> send_key_inputs(std::span<const platform::KeyInput> batch) const;

  // The same injector, sending each batch only when `allowed` succeeds at that moment; otherwise
  // nothing of the batch is sent and its error is the operation's.
  std::shared_ptr<const KeyInjector> guarded(std::function<Result<void>()> allowed) const;

 private:
  KeySender sender_;
};

// The injector the service types with when nobody supplied another.
std::shared_ptr<const KeyInjector> system_key_injector();

}  // namespace kavelune::keys
