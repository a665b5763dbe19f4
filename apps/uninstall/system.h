// apps/uninstall/system.h: everything the uninstaller asks of the machine, in one table, so that
// a whole uninstall runs in tests against an in-memory registry, a fake process table and real
// files in a scratch folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/platform/env.h"
#include "kavelune/platform/program_run.h"

namespace kavelune::platform {
class Registry;
class ProcessTable;
}  // namespace kavelune::platform

namespace kavelune::uninstall {

struct System {
  platform::Registry* registry = nullptr;
  platform::ProcessTable* processes = nullptr;
  platform::EnvReader env;
  std::function<Result<std::filesystem::path>()> executable_path;
  std::function<std::filesystem::path()> temp_folder;
  std::function<uint32_t()> process_id;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<Result<platform::ProgramOutcome>(const std::filesystem::path&, const std::vector<std::string>&,
                                                 std::optional<std::chrono::milliseconds>)>
      run_program;
  std::function<Result<uint32_t>(const std::filesystem::path&, const std::vector<std::string>&)> start_program;
  std::function<Result<void>(std::string_view command)> start_shell_command;
  std::function<Result<std::filesystem::path>(std::string_view)> system_program;
  std::function<uint32_t(const std::filesystem::path&)> delete_at_reboot;
  std::function<Result<void>(std::string_view profile)> uninstall_input_profile;
  std::function<uint32_t()> random_u32;
  std::function<bool()> is_elevated;
  std::function<Result<void>(std::string_view parameters)> relaunch_elevated;
  std::function<void(std::string_view text, std::string_view caption)> show_warning;
  // Takes the parent's console when the program has none; true when standard error then reaches
  // someone (a console, a file, a pipe).
  std::function<bool()> console_output;
  // The window flow, given the whole command line (the renderer choice reads it); the window is
  // built elsewhere and installed here by the program.
  std::function<void(const std::vector<std::string>& args)> run_window;
};

// The machine's own operations.
System real_system();

// The table in use: the real one unless a test installed another.
System& sys();
void set_system(System system);

// An environment variable as text: unset, or set but not valid Unicode, reads as none.
std::optional<std::string> env_text(std::string_view name);

// The Windows folder (WINDIR), C:\Windows when the variable is not set.
std::string windows_folder();

}  // namespace kavelune::uninstall
