#include <windows.h>

#include "kavelune/platform/launch.h"
#include "kavelune/platform/win32/error_text.h"
#include "kavelune/platform/win32/owned_handle.h"
#include "kavelune/platform/win32/wide.h"

namespace kavelune::platform {

namespace {

Result<void> start(const std::wstring& program, std::wstring line, std::string_view cwd) {
  std::wstring dir;
  if (!cwd.empty()) {
    auto wide = win32::to_wide(cwd);
    if (!wide) return fail("invalid working directory: {}", wide.error().message);
    dir = std::move(*wide);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      dir.empty() ? nullptr : dir.c_str(), &startup, &info)) {
    const DWORD error = GetLastError();
    auto name = win32::from_wide(program);
    return fail("cannot start {}: {}", name ? *name : std::string("?"), win32::error_text(error));
  }
  // Nothing waits for the program: both handles go at once.
  win32::OwnedHandle(info.hThread).reset();
  win32::OwnedHandle(info.hProcess).reset();
  return {};
}

}  // namespace

Result<void> launch_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                             std::string_view cwd) {
  auto line = win32::command_line(program, args);
  if (!line) return std::unexpected(line.error());
  return start(program.native(), std::move(*line), cwd);
}

Result<std::filesystem::path> system_shell_path() {
  wchar_t buffer[MAX_PATH];
  const UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return fail("no system directory: {}", win32::error_text(GetLastError()));
  return std::filesystem::path(std::wstring(buffer, n)) / L"cmd.exe";
}

Result<void> launch_shell_command(std::string_view command, std::string_view cwd) {
  auto shell = system_shell_path();
  if (!shell) return std::unexpected(shell.error());
  auto line = win32::shell_command_line(*shell, command);
  if (!line) return std::unexpected(line.error());
  return start(shell->native(), std::move(*line), cwd);
}

bool is_plain_directory(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  WIN32_FIND_DATAW data{};
  if (!win32::OwnedFind(FindFirstFileW(path.c_str(), &data))) return false;
  // Symbolic links and junctions stand for another name; other reparse points (cloud files,
  // deduplicated folders) are the directory itself.
  return !IsReparseTagNameSurrogate(data.dwReserved0);
}

}  // namespace kavelune::platform
