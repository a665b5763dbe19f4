// kavelune/platform/child_process.h: a program started and watched by this one (test drivers
// and tools that run the service and its clients).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::platform {

class ChildProcess {
 public:
  // Starts `program` with `args`, the standard streams inherited.
  static Result<ChildProcess> start(const std::filesystem::path& program, const std::vector<std::string>& args);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();  // neither waits nor kills

  uint32_t pid() const { return pid_; }
  // The exit code once it has ended within `timeout`; none while it runs. A POSIX child ended
  // by a signal reports 128 plus the signal's number.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  // Ends it at once, without a chance to clean up (SIGKILL, TerminateProcess).
  void kill();

 private:
  ChildProcess() = default;
  uint32_t pid_ = 0;
  intptr_t handle_ = -1;
  std::optional<int> exit_code_;
};

// Ends process `pid` at once; an error when it is gone or may not be ended.
Result<void> kill_process(uint32_t pid);

}  // namespace kavelune::platform
