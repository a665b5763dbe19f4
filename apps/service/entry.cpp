/*
 * Turns the split command line into a start of the service or a run of one subcommand.
 * decide_entry only compares strings and has no side effects, so the choice can be tested without
 * starting anything. run_entry acts on that choice and gives back the exit code.
 */
#include "apps/service/entry.h"

#include <array>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "apps/service/cli/cli.h"
#include "apps/service/service.h"
#include "apps/service/version.h"
#include "kavelune/platform/console.h"

namespace kavelune::service {
namespace {

// The size is part of the type: an added word needs a higher count to compile. A count set too
// high would append entries with an empty word and Usage, the first enumerator, and an empty first
// argument would match them.
constexpr std::array<std::pair<std::string_view, EntryAction>, 11> kWords{{
    {"-h", EntryAction::Usage},
    {"help", EntryAction::Usage},
    {"--help", EntryAction::Usage},
    {"-V", EntryAction::Version},
    {"--version", EntryAction::Version},
    {"config", EntryAction::Config},
    {"schema", EntryAction::Schema},
    {"dict", EntryAction::Dict},
    {"phrase", EntryAction::Phrase},
    {"backup", EntryAction::Backup},
    {"restart", EntryAction::Restart},
}};

}  // namespace

// The flag is noted but not taken out: "backup --restarted" gives Backup, `restarted` true, and
// "--restarted" again in `subcommand_args`.
EntryDecision decide_entry(const std::vector<std::string>& args) {
  EntryDecision decision;
  for (const std::string& arg : args) {
    if (arg == "--restarted") decision.restarted = true;
  }
  // Comes after the flag loop, so a lone "--restarted" still counts, and before args[1] is read,
  // which needs two entries.
  if (args.size() < 2) return decision;
  for (const auto& [word, action] : kWords) {
    if (args[1] == word) {
      decision.action = action;
      decision.subcommand_args.assign(args.begin() + 2, args.end());
      break;
    }
  }
  return decision;
}

std::string usage_text() {
  return fmt::format(
      "KaveluneInput 输入法服务 v{}\n"
      "\n"
      "用法: kavelune_input [子命令]   （不带子命令 = 启动输入法服务）\n"
      "\n"
      "子命令:\n"
      "  config    配置查看/读写/导入导出（离线可用，core 在线时热重载）\n"
      "  schema    方案配置 / 分类词库开关 / 词库缓存重建（需 core 在线）\n"
      "  dict      用户词库按方案导入导出（需 core 在线）\n"
      "  phrase    用户短语导入导出 / 系统短语恢复（需 core 在线）\n"
      "  backup    整机备份创建/查看/还原（需 core 在线）\n"
      "  restart   重启输入法服务（未运行则直接启动）\n"
      "  help      显示本帮助；--version 显示版本\n"
      "\n"
      "各子命令详细用法: kavelune_input <子命令> help\n",
      kVersion);
}

std::string version_line() { return fmt::format("kavelune_input {} (build {} git:{})\n", kVersion, kBuildTime, kGitCommit); }

int run_entry(const std::vector<std::string>& args) {
  const EntryDecision decision = decide_entry(args);
  // Comes before the console is attached, so that step belongs to the subcommands. If the call
  // returns, the empty RunService case below leaves the code at 0.
  if (decision.action == EntryAction::RunService) run_service(decision.restarted, built_in_seams());
  platform::attach_parent_console();
  int code = 0;
  const std::vector<std::string>& sub = decision.subcommand_args;
  switch (decision.action) {
    case EntryAction::Usage: platform::write_stdout(usage_text()); break;
    case EntryAction::Version: platform::write_stdout(version_line()); break;
    case EntryAction::Config: code = cli::run_config_command(cli::process_cli(), sub); break;
    case EntryAction::Schema: code = cli::run_schema_command(cli::process_cli(), sub); break;
    case EntryAction::Dict: code = cli::run_dict_command(cli::process_cli(), sub); break;
    case EntryAction::Phrase: code = cli::run_phrase_command(cli::process_cli(), sub); break;
    case EntryAction::Backup: code = cli::run_backup_command(cli::process_cli(), sub); break;
    case EntryAction::Restart: code = cli::run_restart_command(cli::process_cli(), sub); break;
    case EntryAction::RunService: break;
  }
  // Runs after whichever case wrote, so one flush covers them all.
  platform::flush_stdout();
  return code;
}

}  // namespace kavelune::service
