// tools/crash-loop/service_install.h: a portable install of the service in a fresh temporary
// folder (its own copy of the program and the data, the development variant, natively its own
// runtime folder), started until it reports itself ready: what the kill loops and the service
// benches run against.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "kavelune/platform/child_process.h"
#include "kavelune/platform/env.h"
#include "kavelune/platform/process.h"
#include "kavelune/platform/service_process.h"

namespace kavelune::crash_loop {

inline std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline size_t count_occurrences(const std::string& text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ServiceInstall {
 public:
  // `tag` names the folder (with this process's id); `config` is the user's config.toml.
  ServiceInstall(std::string_view tag, const std::filesystem::path& program, const std::filesystem::path& data,
                 std::string_view config, std::string_view log_level = "warn") {
    namespace fs = std::filesystem;
    const uint32_t pid = platform::current_process_id();
    root_ = fs::temp_directory_path() / fmt::format("{}_{}", tag, pid);
    fs::remove_all(root_);
    fs::create_directories(userdata());
    program_ = app() / program.filename();
    fs::copy_file(program, program_);
    fs::copy(data, app() / "data", fs::copy_options::recursive);
    std::ofstream(app() / "portable_mode").put('\n');
    std::ofstream(userdata() / "config.toml") << config;
#ifndef _WIN32
    // Socket paths must stay short: a folder of its own right under the temporary folder.
    run_dir_ = fs::temp_directory_path() / fmt::format("kv{}{}", tag.substr(0, 3), pid);
    fs::create_directories(run_dir_);
    fs::permissions(run_dir_, fs::perms::owner_all);
    (void)platform::set_env("XDG_RUNTIME_DIR", run_dir_.string());
#endif
    (void)platform::set_env("KAVELUNE_VARIANT", "dev");
    (void)platform::set_env("KAVELUNE_ALLOW_ROOT", "1");
    (void)platform::set_env("KAVELUNE_LOG", std::string(log_level));
  }
  // Its services are gone by now (killed, most of them): what they left in the session goes
  // before the runtime folder that names the session.
  ~ServiceInstall() {
    std::error_code ec;
    if (!keep_) std::filesystem::remove_all(root_, ec);
    if (!run_dir_.empty()) {
      platform::remove_session_objects();
      std::filesystem::remove_all(run_dir_, ec);
    }
  }
  ServiceInstall(const ServiceInstall&) = delete;
  ServiceInstall& operator=(const ServiceInstall&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path app() const { return root_ / "app"; }
  std::filesystem::path userdata() const { return app() / "userdata"; }
  std::filesystem::path stage_log() const { return userdata() / "logs" / "startup_stage.log"; }
  void keep_files() { keep_ = true; }

  // Starts the program and waits up to a minute for its next "service-ready".
  std::optional<platform::ChildProcess> start_ready() const {
    using namespace std::chrono_literals;
    const size_t before = count_occurrences(read_whole_file(stage_log()), "service-ready");
    auto child = platform::ChildProcess::start(program_, {});
    if (!child) return std::nullopt;
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (count_occurrences(read_whole_file(stage_log()), "service-ready") == before) {
      if (child->wait(0ms) || std::chrono::steady_clock::now() > end) {
        child->kill();
        child->wait(5s);
        return std::nullopt;
      }
      std::this_thread::sleep_for(10ms);
    }
    return std::move(*child);
  }

 private:
  std::filesystem::path root_, program_, run_dir_;
  bool keep_ = false;
};

}  // namespace kavelune::crash_loop
