// kavelune/platform/launch.h: programs started for the user and left to run on their own, the
// system's command interpreter, and the directory test used before a program is given a folder
// to run in.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::platform {

// Starts `program` (a full path) with `args`, each passed as one argument, in `cwd` (empty: this
// process's current directory). Nobody waits for it; its handles are closed at once.
Result<void> launch_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                             std::string_view cwd);

// Runs `command` through the system's interpreter: cmd.exe from the system directory by full
// path (never one found through PATH or the current directory) with /S /C and the command as
// typed; /bin/sh -c elsewhere. Not waited for.
Result<void> launch_shell_command(std::string_view command, std::string_view cwd);

// The interpreter launch_shell_command starts.
Result<std::filesystem::path> system_shell_path();

// True when `path` is a directory itself: its attributes can be read, it is a directory, and it
// is not a symbolic link or a junction (a reparse point that stands for another name).
bool is_plain_directory(const std::filesystem::path& path);

}  // namespace kavelune::platform
