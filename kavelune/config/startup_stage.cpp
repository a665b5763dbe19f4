#include "kavelune/config/startup_stage.h"

#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "kavelune/config/data_dirs.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/process.h"
#include "kavelune/platform/resolve_path.h"

namespace kavelune::config {

namespace fs = std::filesystem;

std::string format_startup_stage_line(const LocalTime& t, uint32_t pid, std::string_view stage) {
  const std::string time = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", t.year, t.month, t.day, t.hour,
                                       t.minute, t.second, t.millisecond);
  return fmt::format("{} pid={} {}\n", time, pid, stage);
}

bool append_startup_stage_to(const std::optional<fs::path>& logs_dir, std::string_view stage) {
  if (!logs_dir) return false;
  // The system appends whole writes of separate processes; within one process the lines also
  // take turns, since Wine's append is not whole under concurrent writers.
  static std::mutex writing;
  std::lock_guard lock(writing);
  const fs::path file = *logs_dir / "startup_stage.log";
  std::error_code ec;
  const uintmax_t size = fs::file_size(file, ec);
  // The logs folder is the user's: a link at the name goes as a link (or stays, where the system
  // would delete its target), and no line is written through one.
  // A file with another name (a hard link to one elsewhere) is not appended to either: its name
  // here goes, leaving the other name and its content as they were, and a fresh file takes it.
  if ((!ec && size > kStartupStageLogLimit) || platform::name_count(file).value_or(1) > 1) {
    (void)platform::delete_file(file);
  }
  // A missing folder is not created.
  return platform::append_file_no_follow(
             file, format_startup_stage_line(local_now(), platform::current_process_id(), stage)) == 0;
}

void write_startup_stage_to(const std::optional<fs::path>& logs_dir, std::string_view stage) {
  (void)append_startup_stage_to(logs_dir, stage);
}

void write_startup_stage(std::string_view stage) { write_startup_stage_to(logs_dir(), stage); }

}  // namespace kavelune::config
