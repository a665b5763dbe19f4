// kavelune/platform/program_run.h: system programs run and waited for with their output captured,
// programs started without a console window, and the elevation of this process.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::platform {

struct ProgramOutcome {
  int exit_code = 0;
  std::string standard_output;
  std::string standard_error;
  bool timed_out = false;  // ended by us after the time limit
};

// Runs `program` (a full path) with `args`, each passed as one argument; no console window, empty
// standard input, both output streams read to their end while it runs. Past `limit` it is ended
// and `timed_out` is set. An error when it cannot be started (the text carries os_error_text).
Result<ProgramOutcome> run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   std::optional<std::chrono::milliseconds> limit);

// Starts `program` (a full path) with `args` without a console window and without waiting.
// Returns the child's process id.
Result<uint32_t> start_program(const std::filesystem::path& program, const std::vector<std::string>& args);

// Runs `command` through the system's interpreter as typed (cmd.exe from the system folder with
// /S /C, without a console window; /bin/sh -c elsewhere), not waited for.
Result<void> start_shell_command(std::string_view command);

// A program of the system by its full path, never one found through PATH or the current folder:
// "regsvr32", "cmd" in the system folder, "powershell" in its folder there. Windows only.
Result<std::filesystem::path> system_program(std::string_view name);

// The process token says elevated (TokenElevation); any failure counts as not elevated.
bool is_elevated();

// Starts this program again through the "runas" verb with `parameters` as its command line after
// the program name (empty: none).
Result<void> relaunch_elevated(const std::filesystem::path& program, std::string_view parameters);

// A warning box without owner, in front of every window (MB_ICONWARNING, MB_SETFOREGROUND,
// MB_TOPMOST); standard error elsewhere.
void show_warning_box(std::string_view text, std::string_view caption);

}  // namespace kavelune::platform
