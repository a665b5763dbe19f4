#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "kavelune/platform/child_process.h"

extern char** environ;

namespace kavelune::platform {

Result<ChildProcess> ChildProcess::start(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> owned{program.string()};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return fail("cannot start {}: {}", program.string(), std::strerror(rc));
  ChildProcess child;
  child.pid_ = static_cast<uint32_t>(pid);
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), handle_(other.handle_), exit_code_(other.exit_code_) {
  other.pid_ = 0;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  pid_ = other.pid_;
  handle_ = other.handle_;
  exit_code_ = other.exit_code_;
  other.pid_ = 0;
  return *this;
}

ChildProcess::~ChildProcess() = default;

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  if (exit_code_ || pid_ == 0) return exit_code_;
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
    if (done == static_cast<pid_t>(pid_)) {
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_code_;
    }
    if (done < 0 || std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ChildProcess::kill() {
  if (pid_ != 0 && !exit_code_) ::kill(static_cast<pid_t>(pid_), SIGKILL);
}

Result<void> kill_process(uint32_t pid) {
  if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0) return fail("cannot end process {}: {}", pid, std::strerror(errno));
  return {};
}

}  // namespace kavelune::platform
