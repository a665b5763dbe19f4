/*
 * Builds the table of real machine operations and keeps the one table the process uses. Callers
 * reach it through a reference, and installing another table overwrites it in place. The
 * environment helpers go through the same table, so a test's replacement reaches them as well.
 */
#include "apps/uninstall/system.h"

#include <random>
#include <thread>

#include "kavelune/platform/console.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/input_profile.h"
#include "kavelune/platform/process.h"
#include "kavelune/platform/process_table.h"
#include "kavelune/platform/registry.h"
#include "kavelune/platform/secure_random.h"

namespace kavelune::uninstall {
namespace {

System& slot() {
  // Built on first use. Later assignments change this same object, so a reference obtained earlier
  // sees the new table.
  static System system = real_system();
  return system;
}

}  // namespace

System real_system() {
  System s;
  // The registry and process table are borrowed pointers; the table does not own them, and a
  // replacement must keep its own alive while installed.
  s.registry = &platform::system_registry();
  s.processes = &platform::system_process_table();
  s.env = platform::process_env_reader();
  s.executable_path = [] { return platform::executable_path(); };
  s.temp_folder = [] {
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    // The error-code overload reports failure without throwing. The "." fallback is relative,
    // which is how `args_log_path` recognises that no folder was found.
    return ec ? std::filesystem::path(".") : temp;
  };
  s.process_id = [] { return platform::current_process_id(); };
  s.sleep = [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); };
  s.run_program = [](const std::filesystem::path& program, const std::vector<std::string>& args,
                     std::optional<std::chrono::milliseconds> limit) {
    return platform::run_program(program, args, limit);
  };
  s.start_program = [](const std::filesystem::path& program, const std::vector<std::string>& args) {
    return platform::start_program(program, args);
  };
  s.start_shell_command = [](std::string_view command) { return platform::start_shell_command(command); };
  s.system_program = [](std::string_view name) { return platform::system_program(name); };
  s.delete_at_reboot = [](const std::filesystem::path& path) { return platform::delete_at_reboot(path); };
  s.uninstall_input_profile = [](std::string_view profile) { return platform::uninstall_input_profile(profile); };
  s.random_u32 = [] {
    uint32_t value = 0;
    auto bytes = std::span(reinterpret_cast<uint8_t*>(&value), sizeof value);
    // When the secure source fails, the whole value is replaced, so no partly filled bytes are
    // used.
    if (!platform::secure_random_bytes(bytes)) value = std::random_device{}();
    return value;
  };
  s.is_elevated = [] { return platform::is_elevated(); };
  // The return type is spelled out because the two failure and relaunch paths need one common
  // result type.
  s.relaunch_elevated = [](std::string_view parameters) -> Result<void> {
    auto exe = platform::executable_path();
    if (!exe) return fail("Failed to get current exe: {}", exe.error().message);
    return platform::relaunch_elevated(*exe, parameters);
  };
  s.show_warning = [](std::string_view text, std::string_view caption) { platform::show_warning_box(text, caption); };
  s.console_output = [] { return platform::attach_parent_console(); };
  // An empty body, not an unset function: calling an empty `std::function` throws.
  s.run_window = [](const std::vector<std::string>&) {};
  return s;
}

System& sys() { return slot(); }

void set_system(System system) { slot() = std::move(system); }

std::optional<std::string> env_text(std::string_view name) {
  auto value = sys().env(name);
  // The reason a variable could not be read is dropped here; callers see only none.
  if (!value) return std::nullopt;
  return *value;
}

std::string windows_folder() { return env_text("WINDIR").value_or("C:\\Windows"); }

}  // namespace kavelune::uninstall
