// kavelune/platform/named_event.h: a named auto-reset signal between processes of the user.
// Windows: an event object. POSIX: a named semaphore, mode 0600, the name made per user.
#pragma once

#include <chrono>
#include <string_view>

#include "kavelune/base/result.h"
#include "kavelune/platform/object_security.h"

namespace kavelune::platform {

class NamedEvent {
 public:
  struct State;

  NamedEvent();
  NamedEvent(NamedEvent&&) noexcept;
  NamedEvent& operator=(NamedEvent&&) noexcept;
  ~NamedEvent();

  // Wakes one waiter; signals that nobody has taken yet do not add up. Failures are ignored.
  void signal() const;
  // True when signalled within `timeout`; the signal is taken.
  bool wait_for(std::chrono::milliseconds timeout) const;

 private:
  friend Result<NamedEvent> create_named_event(std::string_view, const SecurityDescriptor*);
  friend Result<NamedEvent> open_named_event(std::string_view);
  State* state_ = nullptr;
};

// Creates the event, not signalled, or opens an existing one of that name.
Result<NamedEvent> create_named_event(std::string_view name, const SecurityDescriptor* security);
// Opens an existing event (the client side); an error when there is none.
Result<NamedEvent> open_named_event(std::string_view name);

}  // namespace kavelune::platform
