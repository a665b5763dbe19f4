#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kavelune/platform/env.h"
#include "kavelune/platform/posix/runtime_names.h"
#include "kavelune/platform/service_process.h"

extern char** environ;

namespace kavelune::platform {

std::optional<std::string> wrong_process_context() {
  if (::geteuid() != 0) return std::nullopt;
  const auto allow = get_env("KAVELUNE_ALLOW_ROOT");
  if (allow && *allow && **allow == "1") return std::nullopt;
  return "system-account";
}

InstanceGuard::InstanceGuard(InstanceGuard&& other) noexcept
    : outcome(other.outcome), error(other.error), denied(other.denied), handle_(other.handle_) {
  other.handle_ = -1;
}

InstanceGuard& InstanceGuard::operator=(InstanceGuard&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    outcome = other.outcome;
    error = other.error;
    denied = other.denied;
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

InstanceGuard::~InstanceGuard() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

InstanceGuard claim_single_instance(std::string_view name) {
  InstanceGuard guard;
  auto folder = posix::runtime_folder();
  if (!folder) {
    guard.error = EACCES;
    return guard;
  }
  std::string leaf;
  for (char ch : name) leaf += (ch == '\\' || ch == '/') ? '_' : ch;
  const std::filesystem::path path = *folder / (leaf + ".lock");
  // O_CLOEXEC: a relaunched copy must not inherit the claim of the process that started it.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    guard.error = static_cast<uint32_t>(errno);
    return guard;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) {
      guard.outcome = InstanceGuard::Outcome::Blocked;
    } else {
      guard.error = static_cast<uint32_t>(e);
    }
    return guard;
  }
  guard.outcome = InstanceGuard::Outcome::Owned;
  guard.handle_ = fd;
  return guard;
}

Result<void> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::vector<std::string> owned;
  owned.push_back(program.string());
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail("cannot start {}: {}", program.string(), std::strerror(rc));
  return {};
}

Result<void> request_per_monitor_dpi_awareness() { return fail("display scaling is not available on this system"); }

}  // namespace kavelune::platform
