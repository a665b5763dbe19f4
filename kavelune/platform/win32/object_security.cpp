#include <windows.h>

#include <sddl.h>

#include <memory>
#include <string>

#include "kavelune/platform/object_security.h"
#include "kavelune/platform/win32/error_text.h"
#include "kavelune/platform/win32/owned_handle.h"
#include "kavelune/platform/win32/wide.h"

namespace kavelune::platform {

Result<SecurityDescriptor> security_from_sddl(std::string_view sddl) {
  const std::string text(sddl);
  win32::OwnedLocal<PSECURITY_DESCRIPTOR> converted;
  ULONG length = 0;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(text.c_str(), SDDL_REVISION_1, converted.put(), &length)) {
    return fail("{}", win32::error_text(GetLastError()));
  }
  if (!converted || length == 0) return fail("the conversion gave no descriptor");
  const auto* bytes = static_cast<const uint8_t*>(converted.get());
  return SecurityDescriptor{std::vector<uint8_t>(bytes, bytes + length)};
}

Result<std::string> current_user_sid() {
  win32::OwnedHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) {
    return fail("cannot open the process token: {}", win32::error_text(GetLastError()));
  }
  DWORD length = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &length);
  if (length == 0) return fail("cannot read the token's user: {}", win32::error_text(GetLastError()));
  std::vector<uint8_t> buffer(length);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), length, &length)) {
    return fail("cannot read the token's user: {}", win32::error_text(GetLastError()));
  }
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  win32::OwnedLocal<wchar_t*> text;
  if (!ConvertSidToStringSidW(user->User.Sid, text.put())) {
    return fail("cannot format the user's SID: {}", win32::error_text(GetLastError()));
  }
  return win32::from_wide(text.get());
}

}  // namespace kavelune::platform
