// kavelune/platform/thread_priority.h: lowering a thread's scheduling priority, for threads whose
// work may wait while the key path runs (settings clients, event writers).
#pragma once

#include "kavelune/base/result.h"

namespace kavelune::platform {

// Puts the calling thread below the process's normal priority, so that a normal thread that wakes
// runs before it: THREAD_PRIORITY_BELOW_NORMAL on Windows, SCHED_IDLE natively (where a lowered
// thread keeps a small share while normal threads are busy; fine for work that may wait). Other
// threads keep theirs; threads the caller starts afterwards inherit the lower one natively.
// Calling it again changes nothing. No privilege is needed. A lowered thread that holds a lock a
// normal thread waits for makes that thread wait its turn among all the lowered ones natively.
Result<void> lower_current_thread_priority();

}  // namespace kavelune::platform
