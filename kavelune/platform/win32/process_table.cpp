#include <windows.h>
#include <tlhelp32.h>

#include "kavelune/platform/process_table.h"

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
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<ProcessEntry> out;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry)) {
      int length = 0;
      while (length < MAX_PATH && entry.szExeFile[length] != 0) ++length;
      out.push_back({entry.th32ProcessID, narrow_lossy(entry.szExeFile, length)});
    }
    CloseHandle(snap);
    return out;
  }
  bool terminate(uint32_t pid, uint32_t exit_code) override {
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (!process) return false;
    const bool ended = TerminateProcess(process, exit_code) != 0;
    CloseHandle(process);
    return ended;
  }
  std::optional<uint64_t> creation_time(uint32_t pid) override {
    HANDLE process = pid == GetCurrentProcessId() ? GetCurrentProcess()
                                                  : OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return std::nullopt;
    FILETIME created{}, exited{}, kernel{}, user{};
    const bool ok = GetProcessTimes(process, &created, &exited, &kernel, &user) != 0;
    if (pid != GetCurrentProcessId()) CloseHandle(process);
    if (!ok) return std::nullopt;
    return filetime_count(created);
  }
  bool is_alive(uint32_t pid) override {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return false;
    DWORD code = 0;
    const bool alive = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return alive;
  }
  WaitOutcome wait_for_exit(uint32_t pid, std::chrono::milliseconds timeout) override {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) return WaitOutcome::NotOpened;
    const DWORD rc = WaitForSingleObject(process, static_cast<DWORD>(timeout.count()));
    CloseHandle(process);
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
