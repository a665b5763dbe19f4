// apps/service/logging.h: the service's log: one rotating file, a level from the environment or
// the configuration, and a watch on lines lost on the way.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kavelune/base/log.h"
#include "kavelune/config/config.h"

namespace kavelune::log {
struct RotatingLimits;
}

namespace kavelune::service {

// The logging filter variable: when set and not empty it wins over `debug.log_level`.
inline constexpr std::string_view kLogFilterVariable = "KAVELUNE_LOG";
inline constexpr std::string_view kLogFileName = "kavelune_input.log";

struct LogFileLimits {
  uint64_t max_bytes = 0;  // at least 1 MiB
  uint64_t max_files = 0;
  friend bool operator==(const LogFileLimits&, const LogFileLimits&) = default;
};
LogFileLimits log_file_limits(const config::DebugConfig& debug);

struct LoggingState {
  std::filesystem::path dir;
  std::string directive;          // the filter in use
  bool from_environment = false;  // then the configuration never changes the level
  std::shared_ptr<log::Stats> stats = std::make_shared<log::Stats>();
  LogFileLimits limits;                         // in use
  std::shared_ptr<log::RotatingLimits> writer;  // the log file's writer's
};

// The environment's text when not empty, else `log_level` when not empty, else "info".
std::string choose_log_directive(const std::optional<std::string>& environment, std::string_view log_level);


// Sets up the process-wide logger once, early in the start: never fails, whatever the folder
// or the file does. Starts the "log-health" watch.
const LoggingState& init_logging();

// The configuration read once the user folder is ready may name another level or other file
// limits than logging started with (read before the wait): apply them, the level unless the
// environment chose it.
void apply_configured_logging(const config::Config& config);

// One look of the watch: when the count of lost lines moved past `last_reported`, appends
// "LOG-DROPPED lines={} (主日志已丢日志，其后内容不可信)" to the stage log, or to the error stream
// when the stage log cannot be written. Returns the count now.
uint64_t report_lost_log_lines(const log::Stats& stats, uint64_t last_reported,
                               const std::optional<std::filesystem::path>& logs_dir);

}  // namespace kavelune::service
