// kavelune/platform/keyboard_hook.h: a system-wide low-level keyboard hook on a thread of its
// own. The filter runs on that thread for every key event of the desktop, before any
// application sees it, and must return at once: no lock, no allocation, no logging.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "kavelune/base/result.h"

namespace kavelune::platform {

inline constexpr uint32_t kKeyMessageDown = 0x100;     // WM_KEYDOWN
inline constexpr uint32_t kKeyMessageUp = 0x101;       // WM_KEYUP
inline constexpr uint32_t kKeyMessageSysDown = 0x104;  // WM_SYSKEYDOWN
inline constexpr uint32_t kKeyMessageSysUp = 0x105;    // WM_SYSKEYUP
inline constexpr uint32_t kKeyFlagInjected = 0x10;     // LLKHF_INJECTED

// One event as the hook sees it.
struct LowLevelKey {
  uint32_t vk = 0;
  uint32_t flags = 0;    // the system's LLKHF_ bits
  uint32_t message = 0;  // kKeyMessage...
};

// True swallows the event: no application sees it. What it captures (the owner's state) must
// outlive the hook; calling it allocates nothing.
using LowLevelKeyFilter = std::function<bool(const LowLevelKey&)>;

class KeyboardHook {
 public:
  virtual ~KeyboardHook() = default;
  // The id of the hook's thread (the one the filter runs on).
  virtual uint32_t thread_id() const = 0;
  // Ends the thread and waits for it; the hook is removed on the way out, and a failure to
  // remove it is the error. A second call does nothing.
  virtual Result<void> stop() = 0;
};

// Starts the thread `thread_name`, installs the hook there and waits up to `wait` for the thread
// to report; the error names what failed (the system's text, or the missing report).
Result<std::unique_ptr<KeyboardHook>> start_keyboard_hook(std::string_view thread_name, LowLevelKeyFilter filter,
                                                          std::chrono::milliseconds wait);

// How a core starts its hook: the system's, or a test's stand-in.
using KeyboardHookStarter =
    std::function<Result<std::unique_ptr<KeyboardHook>>(std::string_view thread_name, LowLevelKeyFilter filter,
                                                        std::chrono::milliseconds wait)>;

}  // namespace kavelune::platform
