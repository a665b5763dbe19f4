// apps/service/e2e_install.h: the service program started for real from a fresh install folder
// in portable mode, for the tests that drive it over its pipes and its command line.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <regex>
#include <stdexcept>
#include <thread>

#ifndef _WIN32
#include <signal.h>
#endif

#include <fmt/format.h>

#include "apps/service/service_testing.h"
#include "kavelune/bridge/security.h"
#include "kavelune/platform/child_process.h"
#include "kavelune/platform/env.h"
#include "kavelune/platform/platform_testing.h"
#include "kavelune/platform/process.h"
#include "kavelune/platform/service_process.h"
#include "kavelune/rpc/client.h"
#include "kavelune/rpc/pipes.h"

namespace kavelune::service::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::ChildProcess;

#ifdef _WIN32
inline constexpr std::string_view kExe = ".exe";
#else
inline constexpr std::string_view kExe = "";
#endif

inline fs::path built_program(std::string_view name) {
  return platform::executable_path()->parent_path() / (std::string(name) + std::string(kExe));
}

// The tables that the services of this test program have compiled from the shipped data, as
// their cache folders held them when they ended. An install with the data starts with them, as a
// second start of the service on one machine does, instead of compiling the same tables again
// (seconds a start under the sanitizers). A cache is vouched for by its sources' fingerprint, so
// a service whose tables differ still compiles its own, and the first install of a program
// compiles them all.
inline const fs::path& compiled_tables() {
  static const kavelune::testing::TempDir dir;
  return dir.path();
}

// Copies into `to` the files of `from` that `to` does not have. A file that cannot be copied is
// left out: the service then compiles it.
inline void copy_missing_files(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path target = to / it->path().lexically_relative(from);
    std::error_code step;
    if (it->is_directory(step)) {
      fs::create_directories(target, step);
    } else if (!fs::exists(target, step)) {
      fs::copy_file(it->path(), target, step);
    }
  }
}

// A program folder with its own copy of the program, in portable mode, so that its data, logs
// and (natively) its pipes stay inside the test's folder.
class Install {
 public:
  // `with_data`: the shipped data folder of this build beside the program.
  explicit Install(std::string_view program = "kavelune_input", bool with_data = false)
      : env_({"KAVELUNE_VARIANT", "KAVELUNE_ALLOW_ROOT", "XDG_RUNTIME_DIR", "KAVELUNE_LOG"}) {
    program_ = dir_ / "app" / (std::string(program) + std::string(kExe));
    fs::create_directories(app());
    fs::copy_file(built_program(program), program_);
    if (with_data) {
      fs::copy(built_program("").parent_path().parent_path().parent_path() / "data", app() / "data", fs::copy_options::recursive);
      copy_missing_files(compiled_tables(), cache());
    }
    with_data_ = with_data;
    testing::write_text(app() / "portable_mode", "");
    // The development variant keeps the pipes and the instance apart from a service of the user.
    EXPECT_TRUE(platform::set_env("KAVELUNE_VARIANT", "dev"));
    EXPECT_TRUE(platform::set_env("KAVELUNE_ALLOW_ROOT", "1"));
#ifndef _WIN32
    // Socket paths must stay short: a folder of its own right under the temporary folder.
    static int count = 0;
    run_ = fs::temp_directory_path() / fmt::format("kvr{}_{}", platform::current_process_id(), count++);
    fs::remove_all(run_);
    fs::create_directories(run_);
    fs::permissions(run_, fs::perms::owner_all);
    EXPECT_TRUE(platform::set_env("XDG_RUNTIME_DIR", run_.string()));
#endif
  }
  ~Install() {
#ifndef _WIN32
    // Natively a killed service leaves its shared objects behind: each is asked to stop first.
    for (ChildProcess& c : children_) {
      if (!c.wait(0ms)) stop(c.pid());
    }
    for (uint32_t pid : others_) stop(pid);
    for (ChildProcess& c : children_) c.wait(10s);
    const auto end = std::chrono::steady_clock::now() + 10s;
    for (uint32_t pid : others_) {
      while (!gone(pid) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
    }
#endif
    for (ChildProcess& c : children_) c.kill();
    for (uint32_t pid : others_) (void)platform::kill_process(pid);
    for (ChildProcess& c : children_) c.wait(5s);
    std::this_thread::sleep_for(100ms);  // Windows lets go of the program file a little later
    if (with_data_) copy_missing_files(cache(), compiled_tables());
    std::error_code ec;
    if (!run_.empty()) {
      platform::remove_session_objects();  // what a service ended by a kill left, as a test may end one
      fs::remove_all(run_, ec);
    }
  }

  fs::path app() const { return dir_ / "app"; }
  const fs::path& program() const { return program_; }
  fs::path userdata() const { return app() / "userdata"; }
  fs::path stage_log() const { return userdata() / "logs" / "startup_stage.log"; }
  // Where the service keeps what it compiles (portable mode: inside the user data).
  fs::path cache() const { return userdata() / "cache"; }

  ChildProcess& start(std::vector<std::string> args = {}) {
    auto child = ChildProcess::start(program_, args);
    // A reference is returned, so a failed start ends the test here (gtest reports the exception).
    if (!child) throw std::runtime_error(child.error().message);
    children_.push_back(std::move(*child));
    return children_.back();
  }
  void adopt(uint32_t pid) { others_.push_back(pid); }

  // The pids that logged `stage`, in order.
  std::vector<uint32_t> pids_at(std::string_view stage) const {
    std::vector<uint32_t> pids;
    const std::string text = testing::read_text(stage_log());
    const std::regex line(fmt::format(R"(pid=(\d+) {}\r?\n)", stage));
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
      pids.push_back(static_cast<uint32_t>(std::stoul((*it)[1])));
    }
    return pids;
  }
  bool wait_for_stage(std::string_view stage, size_t count = 1, std::chrono::milliseconds limit = 60s) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (pids_at(stage).size() < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

#ifndef _WIN32
  // Asks the service to stop, as a user does natively.
  static void stop(uint32_t pid) { ::kill(static_cast<pid_t>(pid), SIGTERM); }
  // Ended (a zombie that nobody reaps included).
  static bool gone(uint32_t pid) {
    if (::kill(static_cast<pid_t>(pid), 0) != 0) return true;
    const std::string stat = testing::read_text(fmt::format("/proc/{}/stat", pid));
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && stat.compare(paren, 3, ") Z") == 0;
  }
  // The runtime folder the service's pipes and instance claims are in.
  static fs::path runtime_folder() { return fs::path(**platform::get_env("XDG_RUNTIME_DIR")) / "kavelune"; }
#endif

  static std::string bridge_pipe() { return bridge::pipe_name(bridge::kBridgePipeBase, "_dev", bridge::user_sid_suffix()); }

 private:
  kavelune::testing::TempDir dir_;
  platform::testing::ScopedEnv env_;
  fs::path program_;
  std::deque<ChildProcess> children_;  // stable references
  std::vector<uint32_t> others_;
  fs::path run_;
  bool with_data_ = false;
};

inline Result<rpc::RpcClient> rpc_client_when_served(const std::string& pipe) {
  const auto end = std::chrono::steady_clock::now() + 30s;
  for (;;) {
    auto client = rpc::RpcClient::connect(pipe, 5s);
    if (client || std::chrono::steady_clock::now() > end) return client;
    std::this_thread::sleep_for(50ms);
  }
}

// An events subscriber hears what is published once the service's accept thread has registered
// it, a moment after the connection opened, and nothing on the pipe tells when that was: reloads
// are published until the subscriber hears one. More "reload" events may still follow.
inline Result<rpc::RpcClient> subscribe_when_served(rpc::RpcClient& ctrl) {
  auto events = rpc_client_when_served(rpc::events_pipe_name("_dev", bridge::user_sid_suffix()));
  if (!events) return events;
  const auto end = std::chrono::steady_clock::now() + 30s;
  for (;;) {
    if (auto reloaded = ctrl.call_result("config.reload"); !reloaded) return fail(reloaded.error());
    auto heard = events->next_event(200ms);
    if (!heard) return fail(heard.error());
    if (*heard) return events;
    if (std::chrono::steady_clock::now() > end) return fail("the events subscriber heard no reload in 30 s");
  }
}

}  // namespace kavelune::service::e2e
