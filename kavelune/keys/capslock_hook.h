// kavelune/keys/capslock_hook.h: what the Caps Lock hook decides for one key event, and the
// signal it raises for each swallowed key-down. Both are safe on the hook's thread: no lock, no
// allocation, nothing logged.
#pragma once

#include <atomic>
#include <cstdint>

#include "kavelune/base/key_codes.h"
#include "kavelune/platform/keyboard_hook.h"

namespace kavelune::keys {

enum class CapsVerdict : uint8_t {
  pass,     // the application sees the key
  swallow,  // nobody sees it
  signal,   // swallowed, and the bound action runs once
};

// While a session is active, physical Caps Lock presses are the service's: key-downs (auto-repeat
// included) signal, key-ups are swallowed quietly. Injected events (ours or another program's)
// and every other key pass.
constexpr CapsVerdict capslock_verdict(const platform::LowLevelKey& key, bool session_active) {
  if (!session_active || key.vk != vk::kCapsLock || (key.flags & platform::kKeyFlagInjected) != 0) {
    return CapsVerdict::pass;
  }
  const bool down = key.message == platform::kKeyMessageDown || key.message == platform::kKeyMessageSysDown;
  return down ? CapsVerdict::signal : CapsVerdict::swallow;
}

// Empty events from any thread to one waiting consumer. `send` never blocks or allocates.
class CapsSignal {
 public:
  void send() {
    sent_.fetch_add(1, std::memory_order_release);
    sent_.notify_one();
  }
  // Waits for the next event after the `taken` ones; false once closed.
  bool receive(uint64_t& taken) {
    for (;;) {
      if (closed_.load(std::memory_order_acquire)) return false;
      const uint64_t now = sent_.load(std::memory_order_acquire);
      if (now != taken) {
        ++taken;
        return true;
      }
      sent_.wait(now, std::memory_order_acquire);
    }
  }
  // Wakes the consumer for good.
  void close() {
    closed_.store(true, std::memory_order_release);
    sent_.fetch_add(1, std::memory_order_release);
    sent_.notify_all();
  }

 private:
  std::atomic<uint64_t> sent_{0};
  std::atomic<bool> closed_{false};
};

}  // namespace kavelune::keys
