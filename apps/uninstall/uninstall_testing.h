// apps/uninstall/uninstall_testing.h: a whole machine for the uninstaller's tests: an in-memory registry, a
// fake process table, an environment of the test's own, real files in a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "apps/uninstall/manifest.h"
#include "apps/uninstall/meta.h"
#include "apps/uninstall/registry_ops.h"
#include "apps/uninstall/removal.h"
#include "apps/uninstall/steps/step.h"
#include "apps/uninstall/system.h"
#include "apps/uninstall/uninstall_log.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/platform_testing.h"
#include "kavelune/platform/process_table.h"
#include "kavelune/platform/registry.h"

namespace kavelune::uninstall::testing {

using platform::testing::FolderLink;

// Puts lambdas over the public members of one FakeMachine in place of the System, so a test steers
// the uninstaller by setting members and checks it by reading what the calls left behind. The
// constructor fills the environment and makes its folders, installs the System, resets the
// module-wide state and stores the parsed manifest after those resets. The destructor puts the
// real System back and repeats the resets. The lambdas hold the machine's address and the System
// is shared, so two machines must not live at once: the end of one takes the fake away from the
// other.
class FakeProcessTable final : public platform::ProcessTable {
 public:
  struct Process {
    std::string image;
    uint64_t created = 0;
    int survive_terminations = 0;  // how many terminate calls it outlives
  };
  std::map<uint32_t, Process> processes;
  std::vector<uint32_t> terminated;

  std::optional<std::vector<platform::ProcessEntry>> snapshot() override {
    std::vector<platform::ProcessEntry> out;
    for (const auto& [pid, p] : processes) out.push_back({pid, p.image});
    return out;
  }
  bool terminate(uint32_t pid, uint32_t) override {
    // Noted before the lookup, so attempts on a process that is already gone are in the list too.
    terminated.push_back(pid);
    auto it = processes.find(pid);
    if (it == processes.end()) return false;
    // The count is tested before it drops: with 2, the first two calls return true and leave the
    // process in the map, and the third erases it.
    if (it->second.survive_terminations-- <= 0) processes.erase(it);
    return true;
  }
  std::optional<uint64_t> creation_time(uint32_t pid) override {
    auto it = processes.find(pid);
    if (it == processes.end()) return std::nullopt;
    return it->second.created;
  }
  bool is_alive(uint32_t pid) override { return processes.contains(pid); }
  // Answers from the map at once, without waiting. A process still listed has timed out, a missing
  // one could not be opened, so an exit during the wait is never reported.
  platform::WaitOutcome wait_for_exit(uint32_t pid, std::chrono::milliseconds) override {
    return processes.contains(pid) ? platform::WaitOutcome::TimedOut : platform::WaitOutcome::NotOpened;
  }
};

struct ProgramCall {
  std::filesystem::path program;
  std::vector<std::string> args;
};

// Installs the fake machine for one test and puts the real one back afterwards.
class FakeMachine {
 public:
  explicit FakeMachine(std::string_view manifest_text = kMinimalManifest) {
    root_ = temp_.path();
    env["TEMP"] = text(root_ / "temp");
    env["APPDATA"] = text(root_ / "Users" / "u" / "AppData" / "Roaming");
    env["LOCALAPPDATA"] = text(root_ / "Users" / "u" / "AppData" / "Local");
    env["USERPROFILE"] = text(root_ / "Users" / "u");
    env["ProgramFiles"] = text(root_ / "Program Files");
    env["WINDIR"] = text(root_ / "Windows");
    env["ProgramData"] = text(root_ / "ProgramData");
    for (const char* name : {"TEMP", "APPDATA", "LOCALAPPDATA", "USERPROFILE", "ProgramFiles", "WINDIR", "ProgramData"}) {
      std::filesystem::create_directories(path_from_utf8(env[name]));
    }
    // Only a path: neither the Kv folder nor the file is made here, so a test that needs them on
    // disk writes them itself.
    exe = root_ / "Program Files" / "Kv" / "uninstall.exe";
    System s;
    s.registry = &registry;
    s.processes = &processes;
    // The map is read at call time, so a change a test makes to `env` shows at the next call. An
    // unset name is a success holding nothing, not an error. Names are matched by exact case here,
    // unlike on Windows.
    s.env = [this](std::string_view name) -> Result<std::optional<std::string>> {
      auto it = env.find(std::string(name));
      if (it == env.end()) return std::optional<std::string>();
      return std::optional<std::string>(it->second);
    };
    s.executable_path = [this]() -> Result<std::filesystem::path> { return exe; };
    s.temp_folder = [this] { return path_from_utf8(env["TEMP"]); };
    s.process_id = [] { return 777u; };
    s.sleep = [this](std::chrono::milliseconds d) { sleeps.push_back(d); };
    // The time limit is ignored, and each call gets the same `program_outcome`, which a test sets
    // before the code under test runs.
    s.run_program = [this](const std::filesystem::path& p, const std::vector<std::string>& a,
                           std::optional<std::chrono::milliseconds>) -> Result<platform::ProgramOutcome> {
      runs.push_back({p, a});
      return program_outcome;
    };
    // The returned number is not entered in `processes`, so unless a test adds it, a wait on it
    // ends as NotOpened.
    s.start_program = [this](const std::filesystem::path& p, const std::vector<std::string>& a) -> Result<uint32_t> {
      started.push_back({p, a});
      return 4321u;
    };
    s.start_shell_command = [this](std::string_view command) -> Result<void> {
      shell_commands.emplace_back(command);
      return {};
    };
    s.system_program = [this](std::string_view name) -> Result<std::filesystem::path> {
      return path_from_utf8(env["WINDIR"]) / "System32" / (std::string(name) + ".exe");
    };
    // A refused path is recorded as well: the list holds the requests, not the deletions that were
    // accepted.
    s.delete_at_reboot = [this](const std::filesystem::path& p) -> uint32_t {
      reboot_requests.push_back(p);
      return reboot_refused ? 5u : 0u;
    };
    s.uninstall_input_profile = [this](std::string_view profile) -> Result<void> {
      profiles.emplace_back(profile);
      return input_profile_result;
    };
    // Counts up from 0xabc, so names made from it are distinct and repeat from run to run: 0xabc,
    // then 0xabd.
    s.random_u32 = [this] { return next_random++; };
    s.is_elevated = [this] { return elevated; };
    s.relaunch_elevated = [this](std::string_view parameters) -> Result<void> {
      relaunches.emplace_back(parameters);
      return {};
    };
    // The second argument is written first: a call with "a" and "b" is kept as "b|a".
    s.show_warning = [this](std::string_view t, std::string_view c) { warnings_shown.push_back(std::string(c) + "|" + std::string(t)); };
    s.console_output = [this] { return has_console; };
    s.run_window = [this](const std::vector<std::string>&) { ++window_runs; };
    set_system(std::move(s));
    meta::reset_for_test();
    clear_pending_removals_for_test();
    reset_own_identity_for_test();
    reset_path_forms_for_test();
    clear_allowed_keys();
    // Empty text leaves no manifest stored, for tests that start without one. A text that does not
    // parse fails the test through EXPECT, because the ASSERT macros return and cannot be used in
    // a constructor; construction then goes on without a manifest.
    if (!manifest_text.empty()) {
      auto parsed = parse_manifest(manifest_text);
      EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().message);
      if (parsed) meta::store_manifest(std::move(*parsed));
    }
  }
  ~FakeMachine() {
    set_system(real_system());
    meta::reset_for_test();
    clear_pending_removals_for_test();
    reset_own_identity_for_test();
    reset_path_forms_for_test();
    clear_allowed_keys();
  }
  FakeMachine(const FakeMachine&) = delete;
  FakeMachine& operator=(const FakeMachine&) = delete;

  static constexpr std::string_view kMinimalManifest =
      "[app]\nid = \"Kv\"\ndisplay_name = \"Kv Input\"\nversion = \"1.0\"\npublisher = \"P\"\nmain_exe = \"kv.exe\"\n";

  const std::filesystem::path& root() const { return root_; }
  static std::string text(const std::filesystem::path& p) { return path_to_utf8(p); }

  // A file with `content`, its folders made.
  static void write(const std::filesystem::path& path, std::string_view content = "x") {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the content is on disk
    // when the caller goes on.
    std::ofstream(path, std::ios::binary) << content;
  }
  // "<prefix><digits of the given kind><suffix>", for generated names.
  static bool named_like(std::string_view name, std::string_view prefix, std::string_view middle_chars,
                         size_t middle_length, std::string_view suffix = "") {
    // The exact length comes first: it keeps prefix and suffix from overlapping and the substr
    // below in range. "kv-1a2b.tmp" with prefix "kv-", length 4 and suffix ".tmp" needs 3 + 4 + 4
    // = 11 characters.
    if (name.size() != prefix.size() + middle_length + suffix.size()) return false;
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
    const std::string_view middle = name.substr(prefix.size(), middle_length);
    return middle.find_first_not_of(middle_chars) == std::string_view::npos;
  }
  static std::string read(const std::filesystem::path& path) {
    // A file that cannot be opened reads as empty text, so a test that must tell missing from
    // empty checks for existence separately.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  void set_string(platform::RegistryRoot root, std::string_view key, std::string_view name, std::string_view value) {
    registry.create_key(root, key);
    reg_set_string(root, key, name, value);
  }

  // What an install leaves for `dir` to be the installation: the main program in it, the
  // receipt, the uninstall entry's InstallLocation.
  void record_installation(const std::filesystem::path& dir, std::string_view receipt = "") {
    // Needs a stored manifest: the program's name is taken from it.
    write(dir / path_from_utf8(meta::manifest().app.main_exe));
    set_string(platform::RegistryRoot::LocalMachine, meta::app_key_path(), "Receipt", receipt);
    set_string(platform::RegistryRoot::LocalMachine, meta::uninstall_key_path(), "InstallLocation", text(dir));
  }

  platform::MemoryRegistry registry;
  FakeProcessTable processes;
  std::map<std::string, std::string> env;
  std::filesystem::path exe;
  std::vector<std::chrono::milliseconds> sleeps;
  std::vector<ProgramCall> runs;
  std::vector<ProgramCall> started;
  std::vector<std::string> shell_commands;
  std::vector<std::filesystem::path> reboot_requests;
  bool reboot_refused = false;
  platform::ProgramOutcome program_outcome;
  std::vector<std::string> profiles;
  Result<void> input_profile_result;
  uint32_t next_random = 0xabc;
  bool elevated = true;
  std::vector<std::string> relaunches;
  std::vector<std::string> warnings_shown;
  bool has_console = true;
  int window_runs = 0;

 private:
  // Destroyed after the destructor's body has run, so the real System is back before the scratch
  // folder's owner ends.
  kavelune::testing::TempDir temp_;
  std::filesystem::path root_;
};

// A reporter that keeps every call as a line.
class RecordingReporter final : public StepReporter {
 public:
  std::vector<std::string> lines;
  void report_step(size_t index, size_t total, std::string_view name) override {
    lines.push_back(fmt::format("step {}/{} {}", index, total, name));
  }
  void report_status(std::string_view text, float fraction) override {
    // The fraction is fixed at three decimals, so tests can compare whole lines: 0.5 is kept as
    // "0.500".
    lines.push_back(fmt::format("status {} {:.3f}", text, fraction));
  }
  void report_detail(std::string_view text) override { lines.push_back(fmt::format("detail {}", text)); }
  void report_warning(std::string_view text) override { lines.push_back(fmt::format("warning {}", text)); }
};

}  // namespace kavelune::uninstall::testing
