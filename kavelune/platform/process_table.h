// kavelune/platform/process_table.h: the running processes as a small table of operations, so
// that the code that finds, ends and waits for processes runs against a fake in tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavelune::platform {

struct ProcessEntry {
  uint32_t pid = 0;
  std::string image_name;  // the program's file name, "notepad.exe", letter case as reported
};

enum class WaitOutcome { NotOpened, Exited, TimedOut };

class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  // Every process, in the system's order; none when the list cannot be read.
  virtual std::optional<std::vector<ProcessEntry>> snapshot() = 0;
  // Ends `pid` at once with `exit_code`; false when it cannot be opened or ended.
  virtual bool terminate(uint32_t pid, uint32_t exit_code) = 0;
  // The process's creation time as a FILETIME count (100 ns since 1601); none when unreadable.
  virtual std::optional<uint64_t> creation_time(uint32_t pid) = 0;
  // Opened for a query and not yet ended.
  virtual bool is_alive(uint32_t pid) = 0;
  // Waits at most `timeout` for `pid` to end.
  virtual WaitOutcome wait_for_exit(uint32_t pid, std::chrono::milliseconds timeout) = 0;
};

ProcessTable& system_process_table();

// The current system time as a FILETIME count.
uint64_t system_time_filetime();

}  // namespace kavelune::platform
