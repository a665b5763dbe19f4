// `kavelune_input restart`: asks the running service to hand over to a fresh copy, or starts
// one when none runs.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "apps/service/cli/cli.h"

namespace kavelune::service::cli {

int run_restart_command(const Cli& cli, const std::vector<std::string>& args) {
  if (!args.empty()) {
    if (args[0] == "-h" || args[0] == "help" || args[0] == "--help") {
      cli.out("用法: kavelune_input restart   （服务在线则重启，未运行则直接启动）\n");
      return kExitOk;
    }
    cli.err(fmt::format("restart 不接受参数: {}\n", args[0]));
    return kExitUsage;
  }
  auto answer = cli.call("system.restart", nlohmann::json::object());
  if (answer) {
    cli.out("✓ 已请求重启，服务将自动重新启动\n");
    return kExitOk;
  }
  // Only a free single-instance claim makes NotRunning, so this never starts a second service;
  // a service that is there but does not answer is reported instead.
  if (answer.error().kind == RpcCallError::Failed) return report_failure(cli, fmt::format("重启请求失败: {}", answer.error().message));
  if (auto started = cli.spawn_service(); !started) return report_failure(cli, fmt::format("启动服务失败: {}", started.error().message));
  cli.out("服务未运行，已直接启动\n");
  return kExitOk;
}

}  // namespace kavelune::service::cli
