// apps/uninstall/entry.h: the command line, elevation, the installer lock shared with the
// installer, and the order of the start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/platform/process_table.h"

namespace kavelune::uninstall {

struct CommandLine {
  bool silent = false;
  bool keep_user_data = false;
  bool soft_render = false;
  bool self_delete = false;  // searched among all arguments, the program path included
};
CommandLine parse_command_line(const std::vector<std::string>& args);

struct SelfDeleteArgs {
  std::optional<std::filesystem::path> dir;
  std::optional<uint32_t> parent;
  std::string token;
};
SelfDeleteArgs parse_self_delete_args(const std::vector<std::string>& args);

// ["a", "b"] with every item quoted as a debug form shows it.
std::string debug_argument_list(const std::vector<std::string>& args);

// The arguments after the program path, each quoted by the C runtime's rules so the elevated
// copy gets them back exactly (a quote or a trailing "\" included).
std::string relaunch_parameters(const std::vector<std::string>& args);

struct LockRecord {
  uint32_t pid = 0;
  std::optional<uint64_t> created;
  friend bool operator==(const LockRecord&, const LockRecord&) = default;
};
// "pid|time" or "pid" after trimming; none when corrupt.
std::optional<LockRecord> parse_lock(std::string_view text);

inline constexpr uint64_t kLockFreshness = 864'000'000'000ull;  // 24 h in FILETIME units

// Whether another installer holds the lock: `content` none when the file is missing, unreadable
// or not UTF-8; `written` the file's last write time.
std::optional<uint32_t> busy_holder(const std::optional<std::string>& content, std::optional<uint64_t> written,
                                    uint64_t now, platform::ProcessTable& processes);

std::filesystem::path installer_lock_path();
void release_installer_lock();

// The whole program: returns the exit code (0, 1, 5, 1618; a run's 1603, 1605 or 3010, flows.h).
int run_entry(const std::vector<std::string>& args);

}  // namespace kavelune::uninstall
