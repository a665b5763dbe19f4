// kavelune/config/startup_stage.h: the start-up breadcrumb file, logs/startup_stage.log.
//
// It tells how far each start got even when the structured log cannot be trusted (an exit
// before logging is set up, a second instance, dropped log lines). One line per call:
// "2026-03-01 08:15:42.137 pid=4242 begin".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kavelune/base/time.h"

namespace kavelune::config {

// Past this size the file is deleted before the next line, so it never grows much beyond it.
inline constexpr uintmax_t kStartupStageLogLimit = 1024 * 1024;

// "{time} pid={pid} {stage}\n", the stage as given (not escaped, not trimmed).
std::string format_startup_stage_line(const LocalTime& time, uint32_t pid, std::string_view stage);

// Appends one line to startup_stage.log in the process's logs folder. Never fails towards the
// caller: without a logs folder on disk, or on any error, the line is lost.
void write_startup_stage(std::string_view stage);

// The same, into a given logs folder (none: nothing is written).
void write_startup_stage_to(const std::optional<std::filesystem::path>& logs_dir, std::string_view stage);

// For the one caller that has somewhere else to go: whether the line reached the file.
bool append_startup_stage_to(const std::optional<std::filesystem::path>& logs_dir, std::string_view stage);

}  // namespace kavelune::config
