#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "kavelune/platform/os_error.h"
#include "kavelune/platform/program_run.h"
#include "kavelune/platform/win32/wide.h"

namespace kavelune::platform {
namespace {

// Reads what the pipe holds now, without waiting for more; false when it held nothing (or every
// writer is gone and it is empty).
bool read_available(HANDLE pipe, std::string& out) {
  bool got_any = false;
  char buffer[4096];
  DWORD available = 0;
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    DWORD got = 0;
    if (!ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) || got == 0) break;
    out.append(buffer, got);
    got_any = true;
  }
  return got_any;
}

}  // namespace

Result<ProgramOutcome> run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   std::optional<std::chrono::milliseconds> limit) {
  auto line = win32::command_line(program, args);
  if (!line) return std::unexpected(line.error());
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0)) return fail("{}", os_error_text(GetLastError()));
  if (!CreatePipe(&err_read, &err_write, &inherit, 0)) {
    const DWORD error = GetLastError();
    CloseHandle(out_read);
    CloseHandle(out_write);
    return fail("{}", os_error_text(error));
  }
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE null_in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                               nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_in;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(program.c_str(), line->data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                      nullptr, nullptr, &startup, &info);
  const DWORD start_error = GetLastError();
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (null_in != INVALID_HANDLE_VALUE) CloseHandle(null_in);
  if (!started) {
    CloseHandle(out_read);
    CloseHandle(err_read);
    return fail("{}", os_error_text(start_error));
  }
  CloseHandle(info.hThread);
  ProgramOutcome outcome;
  // Both streams are drained as they fill, so a child that fills one pipe never blocks on it. The
  // wait ends with the child, not with the pipes: a process it started may have inherited their
  // write ends and live on (Wine's desktop process does, for regsvr32).
  const ULONGLONG deadline = limit ? GetTickCount64() + static_cast<ULONGLONG>(limit->count()) : 0;
  for (;;) {
    const bool got = read_available(out_read, outcome.standard_output) | read_available(err_read, outcome.standard_error);
    if (WaitForSingleObject(info.hProcess, got ? 0 : 10) == WAIT_OBJECT_0) break;
    if (limit && GetTickCount64() >= deadline) {
      TerminateProcess(info.hProcess, 1);
      WaitForSingleObject(info.hProcess, INFINITE);
      outcome.timed_out = true;
      break;
    }
  }
  read_available(out_read, outcome.standard_output);
  read_available(err_read, outcome.standard_error);
  CloseHandle(out_read);
  CloseHandle(err_read);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  outcome.exit_code = static_cast<int>(code);
  return outcome;
}

Result<uint32_t> start_program(const std::filesystem::path& program, const std::vector<std::string>& args) {
  auto line = win32::command_line(program, args);
  if (!line) return std::unexpected(line.error());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), line->data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &info)) {
    return fail("{}", os_error_text(GetLastError()));
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return static_cast<uint32_t>(info.dwProcessId);
}

Result<void> start_shell_command(std::string_view command) {
  auto shell = system_program("cmd");
  if (!shell) return std::unexpected(shell.error());
  auto made = win32::shell_command_line(*shell, command);
  if (!made) return std::unexpected(made.error());
  std::wstring line = std::move(*made);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(shell->c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &info)) {
    return fail("{}", os_error_text(GetLastError()));
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return {};
}

Result<std::filesystem::path> system_program(std::string_view name) {
  wchar_t buffer[MAX_PATH];
  const UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return fail("{}", os_error_text(GetLastError()));
  const std::filesystem::path system(std::wstring(buffer, n));
  if (name == "regsvr32") return system / L"regsvr32.exe";
  if (name == "cmd") return system / L"cmd.exe";
  if (name == "powershell") return system / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe";
  return fail("no system program {}", name);
}

bool is_elevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) != 0;
  CloseHandle(token);
  return ok && elevation.TokenIsElevated != 0;
}

Result<void> relaunch_elevated(const std::filesystem::path& program, std::string_view parameters) {
  auto wide = win32::to_wide(parameters);
  if (!wide) return fail("ShellExecuteW runas failed: {}", wide.error().message);
  const HINSTANCE rc = ShellExecuteW(nullptr, L"runas", program.c_str(), wide->empty() ? nullptr : wide->c_str(),
                                     nullptr, SW_SHOWNORMAL);
  const auto value = reinterpret_cast<intptr_t>(rc);
  if (value <= 32) return fail("ShellExecuteW runas failed: {}", value);
  return {};
}

void show_warning_box(std::string_view text, std::string_view caption) {
  auto wide_text = win32::to_wide(text);
  auto wide_caption = win32::to_wide(caption);
  MessageBoxW(nullptr, wide_text ? wide_text->c_str() : L"", wide_caption ? wide_caption->c_str() : L"",
              MB_ICONWARNING | MB_SETFOREGROUND | MB_TOPMOST);
}

}  // namespace kavelune::platform
