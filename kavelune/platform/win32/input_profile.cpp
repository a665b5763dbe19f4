#include <windows.h>

#include "kavelune/base/os_error.h"
#include "kavelune/platform/input_profile.h"
#include "kavelune/platform/win32/wide.h"

namespace kavelune::platform {
namespace {

// The system's words and the HRESULT, "0x" and eight upper-case digits in parentheses.
std::string load_error(DWORD code) {
  const HRESULT hr = HRESULT_FROM_WIN32(code);
  const std::string text = system_error_words(code);
  const std::string number = fmt::format("0x{:08X}", static_cast<uint32_t>(hr));
  return text.empty() ? number : fmt::format("{} ({})", text, number);
}

}  // namespace

Result<void> uninstall_input_profile(std::string_view profile) {
  wchar_t system[MAX_PATH];
  const UINT n = GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return fail("Failed to load input.dll: {}", load_error(GetLastError()));
  const std::wstring path = std::wstring(system, n) + L"\\input.dll";
  HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!library) return fail("Failed to load input.dll: {}", load_error(GetLastError()));
  using InstallLayoutOrTip = BOOL(WINAPI*)(LPCWSTR, DWORD);
  auto install = reinterpret_cast<InstallLayoutOrTip>(
      reinterpret_cast<void*>(GetProcAddress(library, "InstallLayoutOrTip")));
  if (!install) {
    FreeLibrary(library);
    return fail("InstallLayoutOrTip not found in input.dll");
  }
  constexpr DWORD kIlotUninstall = 1;
  auto wide = win32::to_wide(profile);
  const BOOL ok = wide ? install(wide->c_str(), kIlotUninstall) : FALSE;
  FreeLibrary(library);
  if (!ok) return fail("InstallLayoutOrTip 失败（flags={:#010x}，profile={}）", kIlotUninstall, profile);
  return {};
}

}  // namespace kavelune::platform
