#include "kavelune/platform/keyboard_hook.h"

namespace kavelune::platform {

Result<std::unique_ptr<KeyboardHook>> start_keyboard_hook(std::string_view, LowLevelKeyFilter, std::chrono::milliseconds) {
  return fail("the keyboard hook is not available on this system");
}

}  // namespace kavelune::platform
