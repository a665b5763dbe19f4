#include "apps/uninstall/uninstall_log.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "apps/uninstall/meta.h"
#include "apps/uninstall/system.h"
#include "kavelune/base/utf8.h"
#include "kavelune/platform/file_ops.h"

namespace kavelune::uninstall {
namespace {

// Paths are brought to their full form where they are read, often before the log is open (the
// install folder is judged first); their lines wait for it.
struct PathForms {
  std::mutex lock;
  std::optional<UninstallLog> log;
  std::vector<std::string> held;
  std::vector<std::string> said;  // a path read again (the install folder is, by each caller) says it once
};

PathForms& path_forms() {
  static PathForms forms;
  return forms;
}

}  // namespace

std::string log_line_text(int64_t unix_seconds, std::string_view text) {
  const int64_t s = std::max<int64_t>(unix_seconds, 0);
  return fmt::format("[{:02}:{:02}:{:02}] {}\n", (s % 86400) / 3600, (s % 3600) / 60, s % 60, text);
}

UninstallLog open_log() {
  UninstallLog log;
  log.path = sys().temp_folder() / path_from_utf8(fmt::format("{}-{}.log", meta::app_id(), "uninstall"));
  log.open = platform::append_file_no_follow(log.path, "") == 0;
  log_line(log, "=== 卸载开始 ===");
  std::vector<std::string> held;
  {
    std::lock_guard guard(path_forms().lock);
    path_forms().log = log;
    held.swap(path_forms().held);
  }
  for (const std::string& line : held) log_line(log, line);
  return log;
}

void log_line(const UninstallLog& log, std::string_view text) {
  if (!log.open) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  platform::append_file_no_follow(log.path,
                                  log_line_text(std::chrono::duration_cast<std::chrono::seconds>(now).count(), text));
}

void log_path_form(std::string_view written, std::string_view used) {
  const std::string line = fmt::format("路径 {} 按完整形式 {} 处理", written, used);
  std::optional<UninstallLog> log;
  {
    std::lock_guard guard(path_forms().lock);
    auto& said = path_forms().said;
    if (std::find(said.begin(), said.end(), line) != said.end()) return;
    said.push_back(line);
    log = path_forms().log;
    if (!log) path_forms().held.push_back(line);
  }
  if (log) log_line(*log, line);
}

void reset_path_forms_for_test() {
  std::lock_guard guard(path_forms().lock);
  path_forms().log.reset();
  path_forms().held.clear();
  path_forms().said.clear();
}

void log_error(const UninstallLog& log, std::string_view text) { log_line(log, fmt::format("ERROR: {}", text)); }

std::optional<std::filesystem::path> args_log_path() {
  // A folder that could not be found comes as "." or nothing: the log would land in whatever
  // folder the program was started from.
  const std::filesystem::path temp = sys().temp_folder();
  if (temp.empty() || temp.is_relative()) return std::nullopt;
  return temp / "kavelune_installer_args.log";
}

void append_args_log(std::string_view bytes) {
  const std::optional<std::filesystem::path> found = args_log_path();
  if (!found) return;
  const std::filesystem::path& path = *found;
  // Every run of either program adds to it: past the cap it becomes "<name>.1" (the older one
  // goes), so at most twice the cap stays in the temporary folder. A file that cannot be moved
  // aside starts again empty.
  std::error_code ec;
  const uintmax_t size = platform::entry_kind(path) == platform::EntryKind::File ? std::filesystem::file_size(path, ec) : 0;
  if (!ec && size + bytes.size() > kArgsLogCap) {
    std::filesystem::path older = path;
    older += ".1";
    if (platform::entry_kind(older) != platform::EntryKind::Missing) platform::delete_file(older);
    if (platform::rename_path(path, older) != 0) platform::write_file_no_follow(path, "");
  }
  platform::append_file_no_follow(path, bytes);
}

void args_log(std::string_view text) { append_args_log(std::string(text) + "\n"); }

}  // namespace kavelune::uninstall
