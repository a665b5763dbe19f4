// kavelune/keys/capslock_hook.h: what the Caps Lock hook decides for one key event, and the
// signal it raises for each swallowed key-down. Both are safe on the hook's thread: no lock, no
// allocation, nothing logged.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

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

// Empty events from any thread to one waiting consumer. `send` never allocates, and holds the
// lock only to count. A mutex and a condition rather than the atomic's own wait: libstdc++ 12
// builds that wait for Windows out of a shared table of waiters that can lose a wake-up, which
// left the consumer asleep after `close`.
class CapsSignal {
 public:
  void send() {
    {
      std::lock_guard lock(mutex_);
      ++sent_;
    }
    wake_.notify_one();
  }
  // Waits for the next event after the `taken` ones; false once closed.
  bool receive(uint64_t& taken) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return closed_ || sent_ != taken; });
    if (closed_) return false;
    ++taken;
    return true;
  }
  // Wakes the consumer for good.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  uint64_t sent_ = 0;
  bool closed_ = false;
};

}  // namespace kavelune::keys
