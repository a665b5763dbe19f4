#pragma once

#include <memory>

namespace kavelune {

namespace detail {
#ifdef _WIN32
// A slot that each thread holds one pointer in; `destroy` receives a thread's pointer when the
// thread ends.
unsigned make_thread_slot(void (*destroy)(void*));
void* thread_slot_value(unsigned slot);
void set_thread_slot_value(unsigned slot, void* value);
#endif
}  // namespace detail

// This thread's T for the use that `Tag` names, made on first use and destroyed when the thread
// ends. mingw's emulated TLS frees a thread's `thread_local` storage before it runs the
// destructors of the objects in it, so an object with a destructor would be torn down in freed
// memory (heap corruption at the end of every thread that used it). Such objects live here;
// `thread_local` holds only values without a destructor.
template <class T, class Tag = T>
T& thread_object() {
#ifdef _WIN32
  static const unsigned slot = detail::make_thread_slot([](void* object) { delete static_cast<T*>(object); });
  if (void* object = detail::thread_slot_value(slot)) return *static_cast<T*>(object);
  auto made = std::make_unique<T>();
  T& out = *made;
  detail::set_thread_slot_value(slot, made.release());
  return out;
#else
  thread_local T object;
  return object;
#endif
}

}  // namespace kavelune
