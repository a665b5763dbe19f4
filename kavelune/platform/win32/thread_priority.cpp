#include "kavelune/platform/thread_priority.h"

#include <windows.h>

#include "kavelune/platform/os_error.h"

namespace kavelune::platform {

Result<void> lower_current_thread_priority() {
  const HANDLE self = GetCurrentThread();
  const int current = GetThreadPriority(self);
  if (current == THREAD_PRIORITY_ERROR_RETURN) return fail("GetThreadPriority: {}", os_error_text(last_os_error()));
  // A thread already below normal stays where it is.
  if (current <= THREAD_PRIORITY_BELOW_NORMAL) return {};
  if (!SetThreadPriority(self, THREAD_PRIORITY_BELOW_NORMAL)) {
    return fail("SetThreadPriority: {}", os_error_text(last_os_error()));
  }
  return {};
}

}  // namespace kavelune::platform
