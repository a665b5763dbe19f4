// The links the tests make (the ones the walks must not follow), as the system makes them: under
// Wine, whose CreateSymbolicLinkW makes nothing, links of the host system.
#include <windows.h>

#include <winioctl.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/win32/owned_handle.h"

namespace kavelune::platform {

namespace {

// The host's name of a Windows path under Wine (kernel32's wine_get_unix_file_name); none on
// Windows, or when the path has no host name.
std::optional<std::string> host_name_under_wine(const std::filesystem::path& path) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  const auto unix_name =
      kernel32
          ? reinterpret_cast<UnixName>(reinterpret_cast<void*>(GetProcAddress(kernel32, "wine_get_unix_file_name")))
          : nullptr;
  if (!unix_name) return std::nullopt;
  char* name = unix_name(path.c_str());
  if (!name) return std::nullopt;
  std::string out = name;
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

// Runs `/bin/<program>` of the host system and waits for it, through Wine's start.exe: a
// host program started straight from this process would be forked from it, and a test process
// that did so at times hung or failed in its exit. `done` is the program's effect, awaited.
uint32_t run_on_host(std::string_view program, const std::vector<std::string>& args,
                     const std::function<bool()>& done) {
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return GetLastError();
  const std::wstring start = std::wstring(system, length) + L"\\start.exe";
  std::wstring line = L"start.exe /wait /unix /bin/" + std::wstring(program.begin(), program.end());
  for (const std::string& arg : args) {
    // Test folders have plain names; these would need quoting rules of their own.
    for (const char c : arg) {
      if (static_cast<unsigned char>(c) >= 0x80 || c == '"' || c == '\\') return ERROR_NOT_SUPPORTED;
    }
    line += L" \"" + std::wstring(arg.begin(), arg.end()) + L"\"";
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(start.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &info)) {
    return GetLastError();
  }
  CloseHandle(info.hThread);
  WaitForSingleObject(info.hProcess, 10'000);
  CloseHandle(info.hProcess);
  for (int waited = 0; waited < 2'000; waited += 10) {
    if (done()) return 0;
    Sleep(10);
  }
  return ERROR_TIMEOUT;
}

}  // namespace

uint32_t create_directory_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | kUnprivileged)) return 0;
  return GetLastError();
}

uint32_t create_host_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  const std::optional<std::string> host_target = host_name_under_wine(target);
  if (!host_target) {
    if (entry_kind(target) == EntryKind::Directory) return create_directory_link(target, link);
    constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    return CreateSymbolicLinkW(link.c_str(), target.c_str(), kUnprivileged) ? 0 : GetLastError();
  }
  const std::optional<std::string> host_link = host_name_under_wine(link);
  if (!host_link) return ERROR_PATH_NOT_FOUND;
  return run_on_host("ln", {"-s", "--", *host_target, *host_link}, [&] { return entry_kind(link) == EntryKind::Link; });
}

uint32_t remove_host_link(const std::filesystem::path& link) {
  if (entry_kind(link) != EntryKind::Link) return ERROR_DIRECTORY;
  const std::optional<std::string> host_link = host_name_under_wine(link);
  if (!host_link) return remove_empty_directory(link);
  // rm takes a symbolic link itself, never what it points at.
  return run_on_host("rm", {"-f", "--", *host_link}, [&] { return entry_kind(link) != EntryKind::Link; });
}

uint32_t create_junction(const std::filesystem::path& target, const std::filesystem::path& link) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return GetLastError();
  // A mount-point reparse buffer: the target's NT name ("\??\C:\...") and its printed name.
  const std::wstring substitute = L"\\??\\" + std::filesystem::absolute(target).wstring();
  const std::wstring print = std::filesystem::absolute(target).wstring();
  const size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
  std::vector<uint8_t> buffer(8 + 8 + names);
  auto put16 = [&](size_t at, size_t value) {
    buffer[at] = static_cast<uint8_t>(value);
    buffer[at + 1] = static_cast<uint8_t>(value >> 8);
  };
  const uint32_t tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(buffer.data(), &tag, 4);
  put16(4, 8 + names);                                   // ReparseDataLength
  put16(8, 0);                                           // SubstituteNameOffset
  put16(10, substitute.size() * sizeof(wchar_t));        // SubstituteNameLength
  put16(12, (substitute.size() + 1) * sizeof(wchar_t));  // PrintNameOffset
  put16(14, print.size() * sizeof(wchar_t));             // PrintNameLength
  std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
              (print.size() + 1) * sizeof(wchar_t));
  const win32::OwnedHandle folder(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  DWORD returned = 0;
  if (folder && DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                nullptr, 0, &returned, nullptr)) {
    return 0;
  }
  const DWORD error = folder ? GetLastError() : ERROR_INVALID_HANDLE;
  RemoveDirectoryW(link.c_str());
  return error;
}

}  // namespace kavelune::platform
