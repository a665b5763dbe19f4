/*
 * Asks the ntdll already in the process for one export, so nothing is loaded or freed.
 */
#include "kavelune/platform/win32/wine_for_test.h"

#include <windows.h>

namespace kavelune::platform::win32 {

bool running_under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace kavelune::platform::win32
