/*
 * Starts a program and keeps a handle to it, so that the caller can wait for its end, read its
 * exit code or end it. Each handle has one owner: a move leaves -1 behind, and closing the handle
 * leaves the process running. wait() stores the exit code once it has it, and from then on kill()
 * does nothing. kill_process() works from a process id alone, through a handle of its own.
 */
#include <windows.h>

#include "kavelune/platform/child_process.h"
#include "kavelune/platform/win32/error_text.h"
#include "kavelune/platform/win32/owned_handle.h"
#include "kavelune/platform/win32/wide.h"

namespace kavelune::platform {
Result<ChildProcess> ChildProcess::start(const std::filesystem::path& program, const std::vector<std::string>& args) {
  auto made = win32::command_line(program, args);
  if (!made) return std::unexpected(made.error());
  std::wstring line = std::move(*made);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // Under Wine a start can fail with ERROR_INTERNAL_ERROR when the new process does not come up,
  // as it once did while several programs started at once on two loaded cores; none of the
  // program ran, so such a start is tried again.
  for (int attempt = 1;; ++attempt) {
    // CreateProcessW may write into the command line, so it gets the writable buffer of `line`.
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
      break;
    }
    const DWORD error = GetLastError();
    // Other errors fail at once; this one fails on the third attempt, after two sleeps of 200 ms.
    if (error != ERROR_INTERNAL_ERROR || attempt == 3) {
      return fail("cannot start {}: {}", program.string(), win32::error_text(error));
    }
    Sleep(200);
  }
  win32::OwnedHandle(info.hThread).reset();
  ChildProcess child;
  child.pid_ = info.dwProcessId;
  child.handle_ = reinterpret_cast<intptr_t>(info.hProcess);
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), handle_(other.handle_), exit_code_(other.exit_code_) {
  other.handle_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The process held so far loses its handle here, but is not ended.
    win32::OwnedHandle(win32::handle_of(handle_)).reset();
    pid_ = other.pid_;
    handle_ = other.handle_;
    exit_code_ = other.exit_code_;
    other.handle_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() { win32::OwnedHandle(win32::handle_of(handle_)).reset(); }

// None means no exit code yet: the time ran out or the system call failed.
std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  if (exit_code_ || handle_ == -1) return exit_code_;
  const HANDLE h = win32::handle_of(handle_);
  if (WaitForSingleObject(h, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!GetExitCodeProcess(h, &code)) return std::nullopt;
  // Codes above 0x7FFFFFFF turn negative: 0xC0000005 becomes -1073741819.
  exit_code_ = static_cast<int>(code);
  return exit_code_;
}

void ChildProcess::kill() {
  if (handle_ != -1 && !exit_code_) TerminateProcess(win32::handle_of(handle_), 137);
}

Result<void> kill_process(uint32_t pid) {
  const win32::OwnedHandle h(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
  if (!h) return fail("cannot end process {}: {}", pid, win32::error_text(GetLastError()));
  const BOOL ok = TerminateProcess(h.get(), 137);
  // Read at once, before another call can replace it.
  const DWORD error = GetLastError();
  if (!ok) return fail("cannot end process {}: {}", pid, win32::error_text(error));
  return {};
}

}  // namespace kavelune::platform
