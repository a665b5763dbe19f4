#include <windows.h>

#include <sddl.h>

#include <memory>
#include <string>

#include "kavelune/platform/object_security.h"
#include "kavelune/platform/win32/error_text.h"
#include "kavelune/platform/win32/wide.h"

namespace kavelune::platform {

Result<SecurityDescriptor> security_from_sddl(std::string_view sddl) {
  const std::string text(sddl);
  PSECURITY_DESCRIPTOR converted = nullptr;
  ULONG length = 0;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(text.c_str(), SDDL_REVISION_1, &converted, &length)) {
    return fail("{}", win32::error_text(GetLastError()));
  }
  if (!converted || length == 0) {
    if (converted) LocalFree(converted);
    return fail("the conversion gave no descriptor");
  }
  const auto* bytes = static_cast<const uint8_t*>(converted);
  SecurityDescriptor out{std::vector<uint8_t>(bytes, bytes + length)};
  LocalFree(converted);
  return out;
}

Result<std::string> current_user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return fail("cannot open the process token: {}", win32::error_text(GetLastError()));
  }
  std::unique_ptr<void, decltype(&CloseHandle)> token_guard(token, &CloseHandle);
  DWORD length = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &length);
  if (length == 0) return fail("cannot read the token's user: {}", win32::error_text(GetLastError()));
  std::vector<uint8_t> buffer(length);
  if (!GetTokenInformation(token, TokenUser, buffer.data(), length, &length)) {
    return fail("cannot read the token's user: {}", win32::error_text(GetLastError()));
  }
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(user->User.Sid, &text)) {
    return fail("cannot format the user's SID: {}", win32::error_text(GetLastError()));
  }
  Result<std::string> sid = win32::from_wide(text);
  LocalFree(text);
  return sid;
}

}  // namespace kavelune::platform
