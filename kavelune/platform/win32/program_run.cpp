#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "kavelune/platform/os_error.h"
#include "kavelune/platform/program_run.h"
#include "kavelune/platform/win32/owned_handle.h"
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
  win32::OwnedHandle out_read, out_write, err_read, err_write;
  if (!CreatePipe(out_read.put(), out_write.put(), &inherit, 0)) return fail("{}", os_error_text(GetLastError()));
  if (!CreatePipe(err_read.put(), err_write.put(), &inherit, 0)) return fail("{}", os_error_text(GetLastError()));
  SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);
  win32::OwnedHandle null_in(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                         OPEN_EXISTING, 0, nullptr));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_in ? null_in.get() : INVALID_HANDLE_VALUE;
  startup.hStdOutput = out_write.get();
  startup.hStdError = err_write.get();
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(program.c_str(), line->data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                      nullptr, nullptr, &startup, &info);
  const DWORD start_error = GetLastError();
  // The child holds its own copies of the write ends; ours must go, or the pipes never report
  // that every writer is gone.
  out_write.reset();
  err_write.reset();
  null_in.reset();
  if (!started) return fail("{}", os_error_text(start_error));
  win32::OwnedHandle(info.hThread).reset();
  const win32::OwnedHandle process(info.hProcess);
  ProgramOutcome outcome;
  // Both streams are drained as they fill, so a child that fills one pipe never blocks on it. The
  // wait ends with the child, not with the pipes: a process it started may have inherited their
  // write ends and live on (Wine's desktop process does, for regsvr32).
  const ULONGLONG deadline = limit ? GetTickCount64() + static_cast<ULONGLONG>(limit->count()) : 0;
  for (;;) {
    const bool got = read_available(out_read.get(), outcome.standard_output) |
                     read_available(err_read.get(), outcome.standard_error);
    if (WaitForSingleObject(process.get(), got ? 0 : 10) == WAIT_OBJECT_0) break;
    if (limit && GetTickCount64() >= deadline) {
      TerminateProcess(process.get(), 1);
      WaitForSingleObject(process.get(), INFINITE);
      outcome.timed_out = true;
      break;
    }
  }
  read_available(out_read.get(), outcome.standard_output);
  read_available(err_read.get(), outcome.standard_error);
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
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
  win32::OwnedHandle(info.hThread).reset();
  win32::OwnedHandle(info.hProcess).reset();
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
  win32::OwnedHandle(info.hThread).reset();
  win32::OwnedHandle(info.hProcess).reset();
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
  win32::OwnedHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool ok = GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) != 0;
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
