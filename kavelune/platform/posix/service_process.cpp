#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "kavelune/base/detached_thread.h"
#include "kavelune/platform/env.h"
#include "kavelune/platform/posix/own_names.h"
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
    : outcome(other.outcome), error(other.error), denied(other.denied), handle_(other.handle_),
      lock_file_(other.lock_file_) {
  other.handle_ = -1;
  other.lock_file_ = 0;
}

namespace {

// The file goes while it is still locked: a claimer that opened it before finds it gone once it
// holds the lock, and tries again on the path.
void let_go(intptr_t& handle, uint64_t& lock_file) {
  posix::release_own_name(std::exchange(lock_file, 0));
  if (handle >= 0) ::close(static_cast<int>(std::exchange(handle, -1)));
}

bool same_file(int fd, const std::filesystem::path& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

InstanceGuard& InstanceGuard::operator=(InstanceGuard&& other) noexcept {
  if (this != &other) {
    let_go(handle_, lock_file_);
    outcome = other.outcome;
    error = other.error;
    denied = other.denied;
    handle_ = std::exchange(other.handle_, -1);
    lock_file_ = std::exchange(other.lock_file_, 0);
  }
  return *this;
}

InstanceGuard::~InstanceGuard() { let_go(handle_, lock_file_); }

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
  // A file removed by the holder that let go is claimed again on its path (a few times at most:
  // each round means that another claimer got there first and let go meanwhile).
  for (int round = 0; round < 8; ++round) {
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
    if (!same_file(fd, path)) {
      ::close(fd);
      continue;
    }
    guard.outcome = InstanceGuard::Outcome::Owned;
    guard.handle_ = fd;
    guard.lock_file_ = posix::remember_own_name(posix::OwnNameKind::lock_file, path.string());
    return guard;
  }
  guard.outcome = InstanceGuard::Outcome::Blocked;
  return guard;
}

void remove_own_named_objects() { posix::remove_all_own_names(); }

void remove_session_objects() {
  // The session's names share the start object_name gives them; glibc keeps sections in
  // /dev/shm under their name and semaphores under "sem." and theirs.
  auto probe = posix::object_name("x");
  if (!probe) return;
  const std::string prefix = probe->substr(1, probe->size() - 2);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) ::shm_unlink(("/" + name).c_str());
    if (name.starts_with("sem." + prefix)) ::sem_unlink(("/" + name.substr(4)).c_str());
  }
}

namespace {

int stop_pipe[2] = {-1, -1};

extern "C" void on_stop_signal(int) {
  const char byte = 0;
  const int saved = errno;
  [[maybe_unused]] const ssize_t n = ::write(stop_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void on_stop_request(std::function<void()> stop) {
  static std::once_flag once;
  std::call_once(once, [&] {
    if (::pipe2(stop_pipe, O_CLOEXEC) != 0) return;
    start_detached_thread([stop = std::move(stop)] {
      char byte;
      ssize_t n;
      do {
        n = ::read(stop_pipe[0], &byte, 1);
      } while (n < 0 && errno == EINTR);
      if (n == 1) stop();
    });
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
  });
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
