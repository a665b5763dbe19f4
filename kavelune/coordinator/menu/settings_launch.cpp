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

void MenuFeature::open_settings(std::optional<std::string_view> page, const std::vector<std::string>& extra) {
  std::vector<std::string> args;
  if (page) {
    args.emplace_back("--page");
    args.emplace_back(*page);
  }
  args.insert(args.end(), extra.begin(), extra.end());
  const auto exe = executable();
  std::error_code ec;
  const std::filesystem::path program = exe ? settings_program_path(*exe) : std::filesystem::path();
  if (!exe || !exe->has_parent_path() || exe->stem().empty() || !std::filesystem::is_regular_file(program, ec)) {
    log::warn(kLogTarget, "打开设置失败：未找到 kavelune_setting 程序，web 服务也未就绪");
    return;
  }
  Result<void> started = options_.start_program ? options_.start_program(program, args)
                                                : platform::launch_detached(program, args, {});
  if (!started) log::warn(kLogTarget, "打开设置失败：{}", started.error().message);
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
