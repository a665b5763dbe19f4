// kavelune/platform/win32/final_name.h: the name an open handle resolves to, and whether Wine
// answers for the system (its host links show only in those names).
#pragma once

#include <windows.h>

#include <string>

namespace kavelune::platform::win32 {

// Only Wine's ntdll has wine_get_version.
inline bool under_wine() {
  static const bool wine = [] {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

// The handle's full name (FILE_NAME_NORMALIZED, with its \\?\ prefix); empty when it has none.
inline std::wstring final_name(HANDLE handle) {
  std::wstring out(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(handle, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
    if (n == 0) return {};
    if (n < out.size()) {
      out.resize(n);
      return out;
    }
    out.resize(n + 1);
  }
}

}  // namespace kavelune::platform::win32
