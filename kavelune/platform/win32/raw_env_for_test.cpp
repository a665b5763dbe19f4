#include <windows.h>

#include <string>

#include "kavelune/platform/win32/raw_env_for_test.h"

namespace kavelune::platform::win32 {

bool set_raw_env_for_test(std::wstring_view name, std::wstring_view value) {
  return SetEnvironmentVariableW(std::wstring(name).c_str(), std::wstring(value).c_str()) != 0;
}

}  // namespace kavelune::platform::win32
