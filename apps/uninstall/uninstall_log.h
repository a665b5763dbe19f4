// apps/uninstall/uninstall_log.h: the uninstall log "%TEMP%\<id>-uninstall.log", continued across runs, and
// the argument log shared with the installer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kavelune::uninstall {

struct UninstallLog {
  bool open = false;  // false: every write is skipped
  std::filesystem::path path;
};

// Opens (creates) the log for appending and writes "=== 卸载开始 ===".
UninstallLog open_log();
// "[HH:MM:SS] text" in UTC.
void log_line(const UninstallLog& log, std::string_view text);
void log_error(const UninstallLog& log, std::string_view text);
// A path from outside that is checked and acted on in another form than it was written in: the
// line "路径 {written} 按完整形式 {used} 处理" goes to the uninstall log, held until a log opens.
void log_path_form(std::string_view written, std::string_view used);
// Tests only: forgets the held lines and the open log.
void reset_path_forms_for_test();

// The line for a moment given in Unix seconds (before 1970 counts as 0).
std::string log_line_text(int64_t unix_seconds, std::string_view text);

// "kavelune_installer_args.log" in the temporary folder: bytes appended as they are, or a text
// and a line feed. Failures are ignored, and without a temporary folder (none found: no full
// path) nothing is written anywhere. A log that would grow past `kArgsLogCap` is first renamed
// to "kavelune_installer_args.log.1", replacing the one before.
inline constexpr uint64_t kArgsLogCap = uint64_t{1} << 20;
std::optional<std::filesystem::path> args_log_path();
void append_args_log(std::string_view bytes);
void args_log(std::string_view text);

}  // namespace kavelune::uninstall
