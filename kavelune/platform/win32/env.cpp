#include <windows.h>

#include "kavelune/platform/env.h"
#include "kavelune/platform/env_p.h"
#include "kavelune/platform/win32/error_text.h"
#include "kavelune/platform/win32/wide.h"

namespace kavelune::platform {

Result<std::optional<std::string>> get_env(std::string_view name) {
  if (auto ok = check_env_name(name); !ok) return fail(ok.error());
  const Result<std::wstring> wide_name = win32::to_wide(name);
  if (!wide_name) return fail("invalid environment variable name {}: {}", name, wide_name.error().message);
  std::wstring value(128, L'\0');
  for (;;) {
    // An empty value also returns 0, told apart from "unset" only by the last error.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wide_name->c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      const DWORD error = GetLastError();
      if (error == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      if (error != ERROR_SUCCESS) {
        return fail("cannot read environment variable {}: {}", name, win32::error_text(error));
      }
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      break;
    }
    value.resize(n);  // n counts the terminating NUL when the buffer was too small
  }
  Result<std::string> utf8 = win32::from_wide(value);
  if (!utf8) return fail("environment variable {} is not valid Unicode: {}", name, utf8.error().message);
  return std::move(*utf8);
}

Result<void> set_env(std::string_view name, std::string_view value) {
  if (auto ok = check_env_name(name); !ok) return fail(ok.error());
  if (auto ok = check_env_value(name, value); !ok) return fail(ok.error());
  // Both are valid UTF-8 by now, so the conversions cannot fail.
  const std::wstring wide_name = win32::to_wide(name).value();
  const std::wstring wide_value = win32::to_wide(value).value();
  if (!SetEnvironmentVariableW(wide_name.c_str(), wide_value.c_str())) {
    return fail("cannot set environment variable {}: {}", name, win32::error_text(GetLastError()));
  }
  return {};
}

Result<void> unset_env(std::string_view name) {
  if (auto ok = check_env_name(name); !ok) return fail(ok.error());
  const std::wstring wide_name = win32::to_wide(name).value();
  // Removing a variable that is not there is not a failure for the caller.
  if (!SetEnvironmentVariableW(wide_name.c_str(), nullptr) && GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
    return fail("cannot unset environment variable {}: {}", name, win32::error_text(GetLastError()));
  }
  return {};
}

}  // namespace kavelune::platform
