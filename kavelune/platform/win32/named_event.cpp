#include "kavelune/platform/named_event.h"

#include <windows.h>

#include "kavelune/platform/win32/error_text.h"
#include "kavelune/platform/win32/owned_handle.h"
#include "kavelune/platform/win32/security_attributes.h"
#include "kavelune/platform/win32/wide.h"

namespace kavelune::platform {

struct NamedEvent::State {
  win32::OwnedHandle handle;
};

NamedEvent::NamedEvent() = default;
NamedEvent::NamedEvent(NamedEvent&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
NamedEvent& NamedEvent::operator=(NamedEvent&& other) noexcept {
  std::swap(state_, other.state_);
  return *this;
}
NamedEvent::~NamedEvent() {
  delete state_;
}

void NamedEvent::signal() const {
  if (state_) SetEvent(state_->handle.get());
}

bool NamedEvent::wait_for(std::chrono::milliseconds timeout) const {
  return state_ && WaitForSingleObject(state_->handle.get(), static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

Result<NamedEvent> create_named_event(std::string_view name, const SecurityDescriptor* security) {
  auto wide = win32::to_wide(name);
  if (!wide) return fail(wide.error());
  win32::SecurityAttributes attributes(security);
  const HANDLE handle = CreateEventW(attributes.get(), FALSE, FALSE, wide->c_str());
  if (!handle) return fail("{}", win32::error_text(GetLastError()));
  NamedEvent event;
  event.state_ = new NamedEvent::State{win32::OwnedHandle(handle)};
  return event;
}

Result<NamedEvent> open_named_event(std::string_view name) {
  auto wide = win32::to_wide(name);
  if (!wide) return fail(wide.error());
  const HANDLE handle = OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, wide->c_str());
  if (!handle) return fail("{}", win32::error_text(GetLastError()));
  NamedEvent event;
  event.state_ = new NamedEvent::State{win32::OwnedHandle(handle)};
  return event;
}

}  // namespace kavelune::platform
