// kavelune/platform/service_process.h: what a background service process of one user needs of
// the system: the context it runs in, its single-instance claim, a detached copy of itself, and
// the display scaling it asks for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::platform {

// Why this process must not serve as the user's input method, or none when it may.
// Windows: "open-token-failed", "appcontainer", "token-user-len-0", "token-user-failed",
// "system-account" (LocalSystem, LocalService, NetworkService).
// POSIX: "system-account" for root, unless KAVELUNE_ALLOW_ROOT is "1" (tests and CI run as
// root); there are no application containers there.
std::optional<std::string> wrong_process_context();

// The claim of a named single instance, held until the guard goes (for the service: until the
// process ends). Windows: the named mutex itself ("Local\X"). POSIX: an exclusive lock on a file
// named after it in the user's runtime folder, closed in started programs; the file goes with
// the claim.
class InstanceGuard {
 public:
  enum class Outcome : uint8_t { Owned, Blocked, Inaccessible };

  InstanceGuard() = default;
  InstanceGuard(InstanceGuard&& other) noexcept;
  InstanceGuard& operator=(InstanceGuard&& other) noexcept;
  ~InstanceGuard();

  Outcome outcome = Outcome::Inaccessible;
  // Inaccessible: the system error of the failed creation. Blocked after `denied`: the error of
  // the creation that was refused although the object exists.
  uint32_t error = 0;
  bool denied = false;

 private:
  friend InstanceGuard claim_single_instance(std::string_view name);
  intptr_t handle_ = -1;
  uint64_t lock_file_ = 0;  // POSIX: the lock file's entry among the process's own names
};

InstanceGuard claim_single_instance(std::string_view name);

// Starts `program` with `args`, detached: a process group (Windows) or session (POSIX) of its
// own, no console, and on POSIX the standard streams on /dev/null. Nothing waits for it.
// Windows first asks to break away from the caller's job and retries without that.
Result<void> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args);

// Removes the names this process still holds for its pipes, sections, events and instance
// claims, for a process that ends without running destructors: on POSIX they would outlive it
// (and a later start would find them), where Windows removes them with the process; there this
// does nothing. The instance claims go last, so whoever claims next finds the rest gone.
void remove_own_named_objects();

// Removes every section and event of this user's current session that a process of it left
// behind, for a program that ran a service in a session of its own (natively: its own runtime
// folder) and ended it by killing it. On POSIX such objects outlive their maker, named by the
// session, and one of a session that is never entered again would stay until the next boot;
// Windows removes them with their last holder, so there this does nothing. Call it only once
// the session's processes are gone.
void remove_session_objects();

// Calls `stop` once, on a thread of its own, when the system asks the process to end. POSIX:
// SIGTERM, SIGINT and SIGHUP, the way a service is stopped there. Windows: nothing (the service
// ends with its session or its uninstall). A second call does nothing.
void on_stop_request(std::function<void()> stop);

// Per-monitor DPI awareness for the process's windows. POSIX: reports that it has none.
Result<void> request_per_monitor_dpi_awareness();

}  // namespace kavelune::platform
