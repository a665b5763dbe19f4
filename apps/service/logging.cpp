/*
 * Sets up the service's log in two passes that share one process-wide state. The first pass reads
 * the system configuration and the environment, prepares the folder, installs a rotating writer
 * and starts a thread that looks for lost lines. The second applies the user configuration to the
 * running logger, and needs the first to have filled in the directive, the limits and the writer
 * handle. Trouble before the logger is installed goes to the error stream.
 */
#include "apps/service/logging.h"

#include <thread>

#include <fmt/format.h>

#include "kavelune/base/detached_thread.h"
#include "kavelune/base/log_limits.h"
#include "kavelune/base/time.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/config_load.h"
#include "kavelune/config/data_dirs.h"
#include "kavelune/config/startup_stage.h"
#include "kavelune/platform/console.h"
#include "kavelune/platform/env.h"
#include "kavelune/platform/log_folder.h"

namespace kavelune::service {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kLogTarget = "kavelune_input::logging";

LoggingState& state() {
  static LoggingState s;
  return s;
}

// Falls back from the configured logs folder to "logs" beside the program's data, and at last to
// "logs" under the current folder.
fs::path log_folder() {
  if (auto dir = config::logs_dir()) return *dir;
  if (auto app = config::app_dir()) return *app / "logs";
  return "logs";
}

// The sign is split off first, since dividing a negative number would put a minus in both parts:
// -210 gives "-03:30", 480 gives "+08:00".
std::string utc_offset_text(int minutes) {
  const char sign = minutes < 0 ? '-' : '+';
  const int m = minutes < 0 ? -minutes : minutes;
  return fmt::format("{}{:02}:{:02}", sign, m / 60, m % 60);
}

// An unreadable directive must not leave the service without a log.
log::Filter filter_or_info(const std::string& directive) {
  auto filter = log::parse_filter(directive);
  if (filter) return *filter;
  return log::Filter{};
}

}  // namespace

std::string choose_log_directive(const std::optional<std::string>& environment, std::string_view log_level) {
  if (environment && !environment->empty()) return *environment;
  if (!log_level.empty()) return std::string(log_level);
  return "info";
}

LogFileLimits log_file_limits(const config::DebugConfig& debug) {
  constexpr uint64_t kMiB = 1024 * 1024;
  // 0 MiB would rotate on every line; past 2^44 MiB the product would wrap.
  const uint64_t mb = std::clamp<uint64_t>(debug.log_max_size_mb, 1, uint64_t{1} << 40);
  // At the upper clamp the product is 2^40 * 2^20 = 2^60 bytes, which still fits. The file count
  // passes through unchanged, zero included.
  return {.max_bytes = mb * kMiB, .max_files = debug.log_max_files};
}

const LoggingState& init_logging() {
  LoggingState& s = state();
  // A configuration that cannot be loaded yields the defaults, so logging starts anyway.
  const config::DebugConfig debug = [] {
    auto loaded = config::load_config(config::system_data_dir());
    return loaded ? loaded->debug : config::DebugConfig{};
  }();
  auto environment = platform::get_env(kLogFilterVariable);
  // A variable that could not be read is treated like one that is not set.
  const std::optional<std::string> env_text = environment ? *environment : std::nullopt;
  s.directive = choose_log_directive(env_text, debug.log_level);
  s.from_environment = env_text && !env_text->empty();
  s.dir = log_folder();

  std::error_code ec;
  // The error code overload keeps a failure from throwing; an unusable folder shows up below as a
  // writer without a file.
  fs::create_directories(s.dir, ec);
  // Runs before the writer is made, while this start has not yet opened a log file in the folder.
  log::migrate_old_log_names(s.dir, kLogFileName, platform::log_folder_ops());
  const LogFileLimits limits = log_file_limits(debug);
  log::RotatingWriter file = log::make_rotating_writer({.dir = s.dir,
                                                        .file_name = std::string(kLogFileName),
                                                        .max_bytes = limits.max_bytes,
                                                        .max_files = limits.max_files,
                                                        .stats = s.stats,
                                                        .folder = platform::log_folder_ops()});
  if (file.open_rotation_error) {
    platform::write_stderr(fmt::format("[KaveluneInput] startup log rotate failed: {}\n", file.open_rotation_error->message));
  }
  if (!file.has_file) {
    platform::write_stderr(fmt::format("[KaveluneInput] log file not writable in {}; lines are counted as lost\n",
                                       path_to_utf8(s.dir)));
  }
  s.limits = limits;
  // Must come before the next statement, which moves the writer away; the handle kept here lets
  // the limits change later.
  s.writer = log::rotating_limits(*file.writer);
  log::install({.filter = filter_or_info(s.directive), .stats = s.stats}, std::move(file.writer));
  // Warns only now because the logger has to be installed for the line to reach the log.
  if (!log::parse_filter(s.directive)) log::warn(kLogTarget, "unreadable log filter {}; using info", s.directive);

  // The thread holds its own share of the counters. Its count starts at 0, so lines lost during
  // the start are reported at the first look, after 30 seconds.
  start_detached_thread([stats = s.stats] {
    uint64_t last = 0;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(30));
      last = report_lost_log_lines(*stats, last, config::logs_dir());
    }
  });

  log::info(kLogTarget, "logger initialized log_dir={} level={} max_size_mb={} max_files={} portable={} tz_offset={}",
            path_to_utf8(s.dir), s.directive, limits.max_bytes / (1024 * 1024), limits.max_files,
            config::is_portable_mode(), utc_offset_text(local_now().utc_offset_minutes));
  return s;
}

void apply_configured_logging(const config::Config& config) {
  LoggingState& s = state();
  // Limits are handled ahead of the environment check below, so they follow the user configuration
  // even when the environment chose the level.
  if (const LogFileLimits limits = log_file_limits(config.debug); limits != s.limits && s.writer) {
    s.writer->max_bytes = limits.max_bytes;
    s.writer->max_files = limits.max_files;
    log::info(kLogTarget, "log file limits from the user configuration: max_size_mb={} max_files={} (was {} {})",
              limits.max_bytes / (1024 * 1024), limits.max_files, s.limits.max_bytes / (1024 * 1024), s.limits.max_files);
    // Stored after the message above, which still needs the old values.
    s.limits = limits;
  }
  if (s.from_environment) return;
  // An empty level means "info" here too, so a start at "debug" goes back to "info" if the user
  // configuration names no level.
  const std::string directive = choose_log_directive(std::nullopt, config.debug.log_level);
  if (directive == s.directive) return;
  auto filter = log::parse_filter(directive);
  // Unlike at the start, a bad directive does not fall back to "info": the working filter and its
  // recorded text both stay.
  if (!filter) {
    log::warn(kLogTarget, "unreadable log filter {}; keeping {}", directive, s.directive);
    return;
  }
  log::set_filter(std::move(*filter));
  log::info(kLogTarget, "log level from the user configuration: {} (was {})", directive, s.directive);
  s.directive = directive;
}

uint64_t report_lost_log_lines(const log::Stats& stats, uint64_t last_reported,
                               const std::optional<std::filesystem::path>& logs_dir) {
  const uint64_t now = stats.lost();
  if (now != last_reported) {
    // The line gives the running total, not the increase: after 3 and then 2 more lost lines it
    // says 5.
    const std::string line = fmt::format("LOG-DROPPED lines={} (主日志已丢日志，其后内容不可信)", now);
    // The usual reason lines are lost is a logs folder that cannot be written, which takes the
    // stage log with it: the error stream is then the only place left to say so.
    if (!config::append_startup_stage_to(logs_dir, line)) platform::write_stderr(fmt::format("[KaveluneInput] {}\n", line));
  }
  // Returned whichever stream took the line, so an unchanged total is not reported again.
  return now;
}

}  // namespace kavelune::service
