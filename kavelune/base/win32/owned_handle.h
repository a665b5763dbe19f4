// kavelune/base/win32/owned_handle.h: one owner for a Win32 handle, closed by its kind's
// close function when the owner goes. It sits in base so that base's own Windows files and the
// platform layer share it.
#pragma once

#include <windows.h>

#include <utility>

namespace kavelune::win32 {

// Kind says what the handle is (`type`), which value is no handle (`empty()`), whether a value
// is one (`valid`) and how it is closed (`close`).
template <typename Kind>
class Owned {
 public:
  using type = typename Kind::type;

  Owned() = default;
  explicit Owned(type value) : value_(value) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& other) noexcept : value_(other.release()) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~Owned() { reset(); }

  type get() const { return value_; }
  explicit operator bool() const { return Kind::valid(value_); }

  // The slot a Win32 call writes a new handle into; what was held is closed first.
  type* put() {
    reset();
    return &value_;
  }
  type release() { return std::exchange(value_, Kind::empty()); }
  void reset(type value = Kind::empty()) {
    const type old = std::exchange(value_, value);
    if (Kind::valid(old)) Kind::close(old);
  }

 private:
  type value_ = Kind::empty();
};

// Calls answer a failed open with null or with INVALID_HANDLE_VALUE, so neither is a handle.
struct KernelHandleKind {
  using type = HANDLE;
  static type empty() { return nullptr; }
  static bool valid(type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void close(type h) { CloseHandle(h); }
};

struct FindHandleKind {
  using type = HANDLE;
  static type empty() { return INVALID_HANDLE_VALUE; }
  static bool valid(type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void close(type h) { FindClose(h); }
};

struct ChangeNotificationKind {
  using type = HANDLE;
  static type empty() { return INVALID_HANDLE_VALUE; }
  static bool valid(type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void close(type h) { FindCloseChangeNotification(h); }
};

struct RegistryKeyKind {
  using type = HKEY;
  static type empty() { return nullptr; }
  static bool valid(type k) { return k != nullptr; }
  static void close(type k) { RegCloseKey(k); }
};

// A view MapViewOfFile gave.
struct MappedViewKind {
  using type = void*;
  static type empty() { return nullptr; }
  static bool valid(type p) { return p != nullptr; }
  static void close(type p) { UnmapViewOfFile(p); }
};

// Memory the system allocated for us with LocalAlloc (FormatMessage, the SDDL converters).
template <typename T>
struct LocalMemoryKind {
  using type = T;
  static type empty() { return nullptr; }
  static bool valid(type p) { return p != nullptr; }
  static void close(type p) { LocalFree(reinterpret_cast<HLOCAL>(p)); }
};

using OwnedHandle = Owned<KernelHandleKind>;
using OwnedFind = Owned<FindHandleKind>;
using OwnedChangeNotification = Owned<ChangeNotificationKind>;
using OwnedRegistryKey = Owned<RegistryKeyKind>;
using OwnedMappedView = Owned<MappedViewKind>;
template <typename T>
using OwnedLocal = Owned<LocalMemoryKind<T>>;

}  // namespace kavelune::win32
