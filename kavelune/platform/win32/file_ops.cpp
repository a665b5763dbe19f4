#include <windows.h>

#include <algorithm>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/file_ops_p.h"
#include "kavelune/platform/object_security.h"
#include "kavelune/platform/win32/owned_handle.h"

namespace kavelune::platform {
namespace {

EntryKind kind_of(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Directory;
  return EntryKind::File;
}

uint32_t result(BOOL ok) { return ok ? 0 : GetLastError(); }

}  // namespace

EntryKind entry_kind(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::Missing;
  // The directory entry itself, as a listing sees it: Wine gives a symbolic link the attributes
  // of its target through GetFileAttributesW. A root has no entry and keeps its attributes.
  WIN32_FIND_DATAW data{};
  if (!win32::OwnedFind(FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0))) {
    return kind_of(attributes);
  }
  return kind_of(data.dwFileAttributes | (attributes & FILE_ATTRIBUTE_REPARSE_POINT));
}

std::expected<std::vector<DirEntry>, uint32_t> list_directory(const std::filesystem::path& path) {
  if (entry_kind(path) != EntryKind::Directory) return std::unexpected(static_cast<uint32_t>(ERROR_DIRECTORY));
  return detail::list_entries(path);
}

std::expected<std::vector<DirEntry>, uint32_t> detail::list_entries(const std::filesystem::path& path) {
  WIN32_FIND_DATAW data{};
  const win32::OwnedFind find(
      FindFirstFileExW((path / L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
  if (!find) return std::unexpected(static_cast<uint32_t>(GetLastError()));
  std::vector<DirEntry> out;
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    out.push_back({path / data.cFileName, kind_of(data.dwFileAttributes)});
  } while (FindNextFileW(find.get(), &data));
  const DWORD error = GetLastError();
  if (error != ERROR_NO_MORE_FILES) return std::unexpected(static_cast<uint32_t>(error));
  return out;
}

uint32_t delete_file(const std::filesystem::path& path) {
  if (DeleteFileW(path.c_str())) return 0;
  const DWORD error = GetLastError();
  if (error != ERROR_ACCESS_DENIED) return error;
  // A read-only file refuses plain deletion; the flag goes first (back again if it still fails).
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return error;
  }
  SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (DeleteFileW(path.c_str())) return 0;
  const DWORD again = GetLastError();
  SetFileAttributesW(path.c_str(), attributes);
  return again;
}

uint32_t remove_empty_directory(const std::filesystem::path& path) { return result(RemoveDirectoryW(path.c_str())); }

uint32_t remove_tree(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
  const EntryKind kind = entry_kind(path);
  // A junction or folder link goes as a name; what it points at is not ours to walk.
  if (kind == EntryKind::Link) {
    return remove_empty_directory(path) == 0 ? 0 : delete_file(path);
  }
  if (kind == EntryKind::File) return delete_file(path);
  auto entries = list_directory(path);
  if (!entries) return entries.error();
  for (const DirEntry& entry : *entries) {
    if (const uint32_t code = remove_tree(entry.path); code != 0) return code;
  }
  return remove_empty_directory(path);
}

uint32_t rename_path(const std::filesystem::path& from, const std::filesystem::path& to) {
  return result(MoveFileExW(from.c_str(), to.c_str(), 0));
}

uint32_t delete_at_reboot(const std::filesystem::path& path) {
  return result(MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
}

uint32_t copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  return result(CopyFileW(from.c_str(), to.c_str(), FALSE));
}

uint32_t create_directories(const std::filesystem::path& path) {
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  const EntryKind kind = entry_kind(path);
  if (kind == EntryKind::Directory) return 0;
  if (kind != EntryKind::Missing) return ERROR_ALREADY_EXISTS;
  if (path.has_parent_path() && path.parent_path() != path) {
    if (const uint32_t code = platform::create_directories(path.parent_path()); code != 0) return code;
  }
  if (CreateDirectoryW(path.c_str(), nullptr)) return 0;
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS && entry_kind(path) == EntryKind::Directory ? 0 : error;
}

}  // namespace kavelune::platform

namespace kavelune::platform {
namespace {

uint32_t write_no_follow(const std::filesystem::path& path, std::string_view bytes, bool append) {
  const win32::OwnedHandle file(CreateFileW(
      path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return GetLastError();
  BY_HANDLE_FILE_INFORMATION info{};
  uint32_t code = 0;
  if (!GetFileInformationByHandle(file.get(), &info)) {
    code = GetLastError();
  } else if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
    code = ERROR_CANT_ACCESS_FILE;  // a link planted where our file should be
  } else if (!append && !SetEndOfFile(file.get())) {
    code = GetLastError();
  }
  size_t done = 0;
  while (code == 0 && done < bytes.size()) {
    DWORD wrote = 0;
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    if (!WriteFile(file.get(), bytes.data() + done, piece, &wrote, nullptr)) code = GetLastError();
    done += wrote;
  }
  return code;
}

}  // namespace

uint32_t append_file_no_follow(const std::filesystem::path& path, std::string_view bytes) {
  return write_no_follow(path, bytes, true);
}

uint32_t write_file_no_follow(const std::filesystem::path& path, std::string_view bytes) {
  return write_no_follow(path, bytes, false);
}

}  // namespace kavelune::platform

namespace kavelune::platform {

uint32_t create_admin_only_directory(const std::filesystem::path& path) {
  // Protected: Administrators and SYSTEM in full, inherited by what is made inside; nothing for
  // anyone else.
  auto descriptor = security_from_sddl("D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)");
  if (!descriptor) return ERROR_INVALID_SECURITY_DESCR;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor->bytes.data(), FALSE};
  return CreateDirectoryW(path.c_str(), &attributes) ? 0 : GetLastError();
}

}  // namespace kavelune::platform

namespace kavelune::platform {

std::optional<uint64_t> last_write_filetime(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) + data.ftLastWriteTime.dwLowDateTime;
}

}  // namespace kavelune::platform

namespace kavelune::platform {

namespace {

// The host's name of a Windows path under Wine (kernel32's wine_get_unix_file_name); none on
// Windows, or when the path has no host name.
std::optional<std::string> host_name_under_wine(const std::filesystem::path& path) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  const auto unix_name =
      kernel32 ? reinterpret_cast<UnixName>(reinterpret_cast<void*>(GetProcAddress(kernel32, "wine_get_unix_file_name")))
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
uint32_t run_on_host(std::string_view program, const std::vector<std::string>& args, const std::function<bool()>& done) {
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

bool directory_links_removable() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return !ntdll || GetProcAddress(ntdll, "wine_get_version") == nullptr;  // only Wine's ntdll has it
}

uint32_t create_host_directory_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  const std::optional<std::string> host_target = host_name_under_wine(target);
  if (!host_target) return create_directory_link(target, link);
  const std::optional<std::string> host_link = host_name_under_wine(link);
  if (!host_link) return ERROR_PATH_NOT_FOUND;
  return run_on_host("ln", {"-s", "--", *host_target, *host_link}, [&] { return entry_kind(link) == EntryKind::Link; });
}

uint32_t remove_host_directory_link(const std::filesystem::path& link) {
  if (entry_kind(link) != EntryKind::Link) return ERROR_DIRECTORY;
  const std::optional<std::string> host_link = host_name_under_wine(link);
  if (!host_link) return remove_empty_directory(link);
  // rm takes a symbolic link itself, never what it points at.
  return run_on_host("rm", {"-f", "--", *host_link}, [&] { return entry_kind(link) != EntryKind::Link; });
}

}  // namespace kavelune::platform
