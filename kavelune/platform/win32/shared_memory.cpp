#include "kavelune/platform/shared_memory.h"

#include <windows.h>

#include "kavelune/platform/win32/error_text.h"
#include "kavelune/platform/win32/owned_handle.h"
#include "kavelune/platform/win32/security_attributes.h"
#include "kavelune/platform/win32/wide.h"

namespace kavelune::platform {

struct SharedSection::State {
  win32::OwnedHandle handle;
  win32::OwnedMappedView view;  // after the handle, so that it goes first
  size_t size = 0;
  bool existed = false;
};

namespace {

// The first `size` bytes of the section.
Result<win32::OwnedMappedView> map_section_view(HANDLE handle, DWORD access, size_t size) {
  if (void* view = MapViewOfFile(handle, access, 0, 0, size)) return win32::OwnedMappedView(view);
  return fail("{}", win32::error_text(GetLastError()));
}

}  // namespace

SharedSection::SharedSection() = default;
SharedSection::SharedSection(SharedSection&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
SharedSection& SharedSection::operator=(SharedSection&& other) noexcept {
  std::swap(state_, other.state_);
  return *this;
}
SharedSection::~SharedSection() { delete state_; }

uint8_t* SharedSection::data() const { return state_ ? static_cast<uint8_t*>(state_->view.get()) : nullptr; }
size_t SharedSection::size() const { return state_ ? state_->size : 0; }
bool SharedSection::existed() const { return state_ && state_->existed; }

Result<SharedSection> open_shared_section(std::string_view name, size_t size, const SecurityDescriptor* security) {
  auto wide = win32::to_wide(name);
  if (!wide) return fail(wide.error());
  win32::SecurityAttributes attributes(security);
  const uint64_t size64 = size;
  win32::OwnedHandle handle(CreateFileMappingW(INVALID_HANDLE_VALUE, attributes.get(), PAGE_READWRITE,
                                               static_cast<DWORD>(size64 >> 32), static_cast<DWORD>(size64),
                                               wide->c_str()));
  if (!handle) return fail("{}", win32::error_text(GetLastError()));
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  auto view = map_section_view(handle.get(), FILE_MAP_ALL_ACCESS, size);
  if (!view) return fail(view.error());
  SharedSection section;
  section.state_ = new SharedSection::State{std::move(handle), std::move(*view), size, existed};
  return section;
}

Result<SharedSection> open_existing_section_read_only(std::string_view name, size_t size) {
  auto wide = win32::to_wide(name);
  if (!wide) return fail(wide.error());
  win32::OwnedHandle handle(OpenFileMappingW(FILE_MAP_READ, FALSE, wide->c_str()));
  if (!handle) return fail("{}", win32::error_text(GetLastError()));
  auto view = map_section_view(handle.get(), FILE_MAP_READ, size);
  if (!view) return fail(view.error());
  SharedSection section;
  section.state_ = new SharedSection::State{std::move(handle), std::move(*view), size, true};
  return section;
}

}  // namespace kavelune::platform
