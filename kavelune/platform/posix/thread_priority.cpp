#include "kavelune/platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>

#include "kavelune/platform/os_error.h"

namespace kavelune::platform {

Result<void> lower_current_thread_priority() {
  // A higher nice value alone only shrinks the thread's share: a woken key thread still waits
  // for the running one's time slice (milliseconds). Under SCHED_IDLE any normal thread that
  // wakes takes the core at once, which is what Windows' lower priority levels do.
  int policy = 0;
  sched_param param{};
  if (const int err = pthread_getschedparam(pthread_self(), &policy, &param); err != 0) {
    return fail("pthread_getschedparam: {}", os_error_text(static_cast<uint32_t>(err)));
  }
  if (policy == SCHED_IDLE) return {};
  param.sched_priority = 0;
  if (const int err = pthread_setschedparam(pthread_self(), SCHED_IDLE, &param); err != 0) {
    return fail("pthread_setschedparam: {}", os_error_text(static_cast<uint32_t>(err)));
  }
  return {};
}

}  // namespace kavelune::platform
