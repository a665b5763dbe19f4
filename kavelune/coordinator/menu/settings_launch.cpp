// The settings program, the service's folders and the screenshots folder. The settings program
// is one of the service's own programs: the service starts it itself, in the user's session and
// with the service's rights, rather than asking the focused application to (whose rights and
// session may differ).
#include <system_error>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/menu/menu_feature.h"
#include "kavelune/platform/launch.h"
#include "kavelune/platform/process.h"

namespace kavelune::coordinator::menu {

Result<std::filesystem::path> MenuFeature::executable() const {
  return options_.executable_path ? options_.executable_path() : platform::executable_path();
}

std::optional<std::filesystem::path> MenuFeature::settings_program() const {
  const auto exe = executable();
  if (!exe || !exe->has_parent_path() || exe->stem().empty()) return std::nullopt;
  std::error_code ec;
  std::filesystem::path program = settings_program_path(*exe);
  if (!std::filesystem::is_regular_file(program, ec)) return std::nullopt;
  return program;
}

// Every caller is a click or a key of the user's, who would otherwise see nothing happen: a
// toast says what happened in the user's words, and the log keeps the file it looked for.
void MenuFeature::open_settings(std::optional<std::string_view> page, const std::vector<std::string>& extra) {
  const auto tell = [&](std::string_view logged, std::string toast) {
    log::warn(kLogTarget, "{}", logged);
    CoreAccess::ui(core_).show_toast(Toast{std::move(toast), 2500, ToastKind::error, ToastPosition::bottom_center});
  };
  std::vector<std::string> args;
  if (page) {
    args.emplace_back("--page");
    args.emplace_back(*page);
  }
  args.insert(args.end(), extra.begin(), extra.end());
  const auto program = settings_program();
  if (!program) {
    tell("打开设置失败：未找到 kavelune_setting 程序，web 服务也未就绪",
         "打不开设置：设置程序不在输入法的安装里，重新安装输入法可以补上");
    return;
  }
  Result<void> started = options_.start_program ? options_.start_program(*program, args)
                                                : platform::launch_detached(*program, args, {});
  if (!started) {
    const std::string reason = "打开设置失败：" + started.error().message;
    tell(reason, reason);
  }
}

std::string MenuFeature::about_text() const {
  return "Kavelune Input v" + options_.version + (dev_variant() ? " (Dev)" : "");
}

// The about page belongs to the settings program; without it the name and version are still
// the user's to see.
void MenuFeature::about() {
  if (settings_program()) {
    open_settings("about", {});
    return;
  }
  CoreAccess::ui(core_).show_toast(Toast{about_text(), 4000, ToastKind::info, ToastPosition::bottom_center});
}

void MenuFeature::open_dir(const std::optional<std::filesystem::path>& dir) {
  if (!dir) {
    log::warn(kLogTarget, "open_dir: 目录不可用");
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);  // it may exist; opening shows any other problem
  CoreAccess::ui(core_).open_path(path_to_utf8(*dir));
}

std::optional<std::filesystem::path> MenuFeature::screenshots_dir() {
  const auto& user = CoreAccess::parts(core_).user_data_dir;
  if (!user) return std::nullopt;
  return *user / "screenshots";
}

}  // namespace kavelune::coordinator::menu
