#include <windows.h>

#include <vector>

#include "kavelune/platform/service_process.h"
#include "kavelune/platform/win32/error_text.h"
#include "kavelune/platform/win32/owned_handle.h"
#include "kavelune/platform/win32/wide.h"

namespace kavelune::platform {
namespace {

// TokenIsAppContainer; named here since older headers leave it out.
constexpr auto kTokenIsAppContainer = static_cast<TOKEN_INFORMATION_CLASS>(29);

std::optional<std::string> token_reason(HANDLE token) {
  DWORD is_app_container = 0;
  DWORD length = 0;
  // A failed query counts as not a container.
  if (GetTokenInformation(token, kTokenIsAppContainer, &is_app_container, sizeof is_app_container, &length) &&
      is_app_container != 0) {
    return "appcontainer";
  }
  length = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &length);
  if (length == 0) return "token-user-len-0";
  std::vector<BYTE> buffer(length);
  if (!GetTokenInformation(token, TokenUser, buffer.data(), length, &length)) return "token-user-failed";
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  for (WELL_KNOWN_SID_TYPE type : {WinLocalSystemSid, WinLocalServiceSid, WinNetworkServiceSid}) {
    BYTE sid[68];
    DWORD size = sizeof sid;
    if (CreateWellKnownSid(type, nullptr, sid, &size) && EqualSid(user->User.Sid, sid)) return "system-account";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> wrong_process_context() {
  win32::OwnedHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return "open-token-failed";
  return token_reason(token.get());
}

InstanceGuard::InstanceGuard(InstanceGuard&& other) noexcept
    : outcome(other.outcome), error(other.error), denied(other.denied), handle_(other.handle_) {
  other.handle_ = -1;
}

InstanceGuard& InstanceGuard::operator=(InstanceGuard&& other) noexcept {
  if (this != &other) {
    win32::OwnedHandle(win32::handle_of(handle_)).reset();
    outcome = other.outcome;
    error = other.error;
    denied = other.denied;
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

InstanceGuard::~InstanceGuard() { win32::OwnedHandle(win32::handle_of(handle_)).reset(); }

InstanceGuard claim_single_instance(std::string_view name) {
  InstanceGuard guard;
  auto wide = win32::to_wide(name);
  if (!wide) {
    guard.error = ERROR_INVALID_NAME;
    return guard;
  }
  win32::OwnedHandle mutex(CreateMutexW(nullptr, FALSE, wide->c_str()));
  if (mutex) {
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      guard.outcome = InstanceGuard::Outcome::Blocked;
      return guard;
    }
    const DWORD waited = WaitForSingleObject(mutex.get(), 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
      guard.outcome = InstanceGuard::Outcome::Owned;
      guard.handle_ = reinterpret_cast<intptr_t>(mutex.release());
    } else {
      guard.outcome = InstanceGuard::Outcome::Blocked;
    }
    return guard;
  }
  guard.error = GetLastError();
  if (win32::OwnedHandle(OpenMutexW(SYNCHRONIZE, FALSE, wide->c_str()))) {
    guard.outcome = InstanceGuard::Outcome::Blocked;
    guard.denied = true;
  }
  return guard;
}

// Windows removes a process's named objects with it.
void remove_own_named_objects() {}

void remove_session_objects() {}

void on_stop_request(std::function<void()>) {}

Result<void> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
  auto made = win32::command_line(program, args);
  if (!made) return std::unexpected(made.error());
  std::wstring line = std::move(*made);
  for (DWORD flags : {DWORD{0x01000208}, DWORD{0x208}}) {  // breaking away from the job may be refused
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring mutable_line = line;  // CreateProcessW may write into it
    if (CreateProcessW(program.c_str(), mutable_line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                       &startup, &info)) {
      win32::OwnedHandle(info.hThread).reset();
      win32::OwnedHandle(info.hProcess).reset();
      return {};
    }
    if (flags == 0x208) return fail("{}", win32::error_text(GetLastError()));
  }
  return {};
}

Result<void> request_per_monitor_dpi_awareness() {
  // shcore.dll exists from Windows 8.1 on; looked up so the program still starts without it.
  HMODULE shcore = LoadLibraryW(L"shcore.dll");
  if (!shcore) return fail("{}", win32::error_text(GetLastError()));
  using SetAwareness = HRESULT(WINAPI*)(int);
  auto set = reinterpret_cast<SetAwareness>(reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness")));
  if (!set) return fail("{}", win32::error_text(GetLastError()));
  const HRESULT hr = set(2);  // PROCESS_PER_MONITOR_DPI_AWARE
  if (FAILED(hr)) return fail("HRESULT 0x{:08X}", static_cast<uint32_t>(hr));
  return {};
}

}  // namespace kavelune::platform
