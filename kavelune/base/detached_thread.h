#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace kavelune {

namespace detail {
// Starts run(argument) on a detached thread; throws std::system_error when none can be made.
void start_detached(void (*run)(void*), void* argument);
}  // namespace detail

// Runs `body` on a thread of its own that nobody joins; throws std::system_error when no thread
// can be made, as std::thread does. The thread is detached from its start: on Windows a
// std::thread detached after its body returned can hand its bookkeeping back to the thread
// library twice (the library's exit path still uses it), so that two later threads share it and
// handles of other objects get closed. Use this, never std::thread::detach, for such threads.
template <class Body>
void start_detached_thread(Body&& body) {
  using Held = std::decay_t<Body>;
  auto held = std::make_unique<Held>(std::forward<Body>(body));
  detail::start_detached([](void* argument) { std::unique_ptr<Held>(static_cast<Held*>(argument))->operator()(); },
                         held.get());
  held.release();  // the thread owns it now
}

}  // namespace kavelune
