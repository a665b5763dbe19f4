#include "kavelune/base/thread_object.h"

#include <pthread.h>

#include <cstdlib>

namespace kavelune::detail {

// The threads' own pthread keys: their destructors get the pointer itself, not a place in the
// emulated TLS block, so the order in which a thread's keys are torn down does not matter.
unsigned make_thread_slot(void (*destroy)(void*)) {
  pthread_key_t key;
  // Only the keys themselves can run out (over a thousand); a program that cannot make one of
  // its few cannot keep its per-thread state.
  if (pthread_key_create(&key, destroy) != 0) std::abort();
  return static_cast<unsigned>(key);
}

void* thread_slot_value(unsigned slot) { return pthread_getspecific(static_cast<pthread_key_t>(slot)); }

void set_thread_slot_value(unsigned slot, void* value) {
  if (pthread_setspecific(static_cast<pthread_key_t>(slot), value) != 0) std::abort();
}

}  // namespace kavelune::detail
