#include <windows.h>
#include <tlhelp32.h>

#include "kavelune/platform/process_table.h"
#include "kavelune/platform/win32/owned_handle.h"

namespace kavelune::platform {
namespace {

std::string narrow_lossy(const wchar_t* text, int length) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  return out;
}

uint64_t filetime_count(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) + time.dwLowDateTime;
}

class ToolhelpProcessTable final : public ProcessTable {
 public:
  std::optional<std::vector<ProcessEntry>> snapshot() override {
    const win32::OwnedHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap) return std::nullopt;
    std::vector<ProcessEntry> out;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL ok = Process32FirstW(snap.get(), &entry); ok; ok = Process32NextW(snap.get(), &entry)) {
      int length = 0;
      while (length < MAX_PATH && entry.szExeFile[length] != 0) ++length;
      out.push_back({entry.th32ProcessID, narrow_lossy(entry.szExeFile, length)});
    }
    return out;
  }
  bool terminate(uint32_t pid, uint32_t exit_code) override {
    const win32::OwnedHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    if (!process) return false;
    return TerminateProcess(process.get(), exit_code) != 0;
  }
  std::optional<uint64_t> creation_time(uint32_t pid) override {
    // Our own process is asked through its pseudo-handle, which is not closed.
    win32::OwnedHandle opened;
    if (pid != GetCurrentProcessId()) {
      opened.reset(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
      if (!opened) return std::nullopt;
    }
    const HANDLE process = opened ? opened.get() : GetCurrentProcess();
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return std::nullopt;
    return filetime_count(created);
  }
  bool is_alive(uint32_t pid) override {
    const win32::OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return false;
    DWORD code = 0;
    return GetExitCodeProcess(process.get(), &code) && code == STILL_ACTIVE;
  }
  WaitOutcome wait_for_exit(uint32_t pid, std::chrono::milliseconds timeout) override {
    const win32::OwnedHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (!process) return WaitOutcome::NotOpened;
    const DWORD rc = WaitForSingleObject(process.get(), static_cast<DWORD>(timeout.count()));
    return rc == WAIT_TIMEOUT ? WaitOutcome::TimedOut : WaitOutcome::Exited;
  }
};

}  // namespace

ProcessTable& system_process_table() {
  static ToolhelpProcessTable table;
  return table;
}

uint64_t system_time_filetime() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  return filetime_count(now);
}

}  // namespace kavelune::platform
