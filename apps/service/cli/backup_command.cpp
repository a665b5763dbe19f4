// `kavelune_input backup`: creates, lists and restores backup bundles through the running
// service, which does the packing.
#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "apps/service/cli/cli.h"

namespace kavelune::service::cli {
namespace {

constexpr std::array<std::string_view, 10> kRestoreDomains{"config", "dict", "temp", "freq", "shadow",
                                                           "phrase", "schemas", "themes", "state", "stats"};

std::string backup_usage() {
  return fmt::format(
      "用法: kavelune_input backup <命令>   （需要输入法服务在线）\n"
      "\n"
      "命令:\n"
      "  create <文件.zip> [--stats] [--state]      创建整机备份（可选包含统计/界面状态）\n"
      "  inspect <文件.zip>                         查看备份包内容清单\n"
      "  restore <文件.zip> [--replace] [--sections a,b]\n"
      "                                             还原（缺省合并；--replace 覆盖）\n"
      "\n"
      "还原域: {}\n",
      fmt::join(kRestoreDomains, " / "));
}

int backup_create(const Cli& cli, const std::vector<std::string>& args) {
  bool stats = false, state = false;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--stats") {
      stats = true;
    } else if (args[i] == "--state") {
      state = true;
    } else {
      return report_failure(cli, fmt::format("未知参数: {}", args[i]));
    }
  }
  auto path = expand_path_vars(args[1]);
  if (!path) return report_failure(cli, path.error().message);
  auto answer = cli.call("backup.create", {{"path", *path}, {"includeStats", stats}, {"includeState", state}});
  if (!answer) return report_failure(cli, answer.error());
  const std::string written = json_text(*answer, "path").value_or(*path);
  const nlohmann::json* contents = nullptr;
  if (answer->is_object() && answer->contains("manifest") && (*answer)["manifest"].is_object()) {
    const nlohmann::json& manifest = (*answer)["manifest"];
    if (manifest.contains("contents") && manifest["contents"].is_array()) contents = &manifest["contents"];
  }
  cli.out(contents ? fmt::format("✓ 备份已创建: {}（{} 个条目）\n", written, contents->size())
                   : fmt::format("✓ 备份已创建: {}\n", written));
  if (answer->is_object() && answer->contains("leftOut") && (*answer)["leftOut"].is_array()) {
    const nlohmann::json& left = (*answer)["leftOut"];
    cli.out(fmt::format("未备份 {} 个条目:\n", left.size()));
    for (const nlohmann::json& entry : left) {
      cli.out(fmt::format("  {}: {}\n", json_text(entry, "path").value_or("?"), json_text(entry, "reason").value_or("?")));
    }
  }
  return kExitOk;
}

int backup_inspect(const Cli& cli, const std::string& file) {
  auto path = expand_path_vars(file);
  if (!path) return report_failure(cli, path.error().message);
  auto answer = cli.call("backup.inspect", {{"path", *path}});
  if (!answer) return report_failure(cli, answer.error());
  if (!answer->is_object() || !answer->contains("manifest")) return report_failure(cli, "backup.inspect 返回了意外形状");
  const nlohmann::json& manifest = (*answer)["manifest"];
  std::string text;
  constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kFields{
      {{"kind", "类型"}, {"created_at", "创建时间"}, {"platform", "平台"}, {"app_version", "版本"}}};
  for (const auto& [key, label] : kFields) {
    if (const auto value = json_text(manifest, key); value && !value->empty()) text += fmt::format("{}: {}\n", label, *value);
  }
  if (manifest.is_object() && manifest.contains("contents") && manifest["contents"].is_array()) {
    text += fmt::format("条目 {} 个:\n", manifest["contents"].size());
    for (const nlohmann::json& entry : manifest["contents"]) {
      text += fmt::format("  {} {}\n", pad_right(json_text(entry, "path").value_or("?"), 40), json_text(entry, "type").value_or(""));
    }
  }
  cli.out(text);
  return kExitOk;
}

int backup_restore(const Cli& cli, const std::vector<std::string>& args) {
  bool replace = false;
  std::optional<std::vector<std::string>> sections;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--replace") {
      replace = true;
    } else if (args[i] == "--sections") {
      if (i + 1 >= args.size()) return report_failure(cli, "--sections 缺少参数（逗号分隔的域名）");
      std::vector<std::string> names = split_list_option(args[++i]);
      if (names.empty()) return report_failure(cli, "--sections 参数为空");
      for (const std::string& name : names) {
        if (std::ranges::find(kRestoreDomains, name) == kRestoreDomains.end()) {
          return report_failure(cli, fmt::format("未知还原域: {}（可选: {}）", name, fmt::join(kRestoreDomains, " / ")));
        }
      }
      sections = std::move(names);
    } else {
      return report_failure(cli, fmt::format("未知参数: {}", args[i]));
    }
  }
  auto path = expand_path_vars(args[1]);
  if (!path) return report_failure(cli, path.error().message);
  nlohmann::json params{{"path", *path}};
  if (replace) params["strategy"] = "replace";
  if (sections) params["sections"] = *sections;
  auto answer = cli.call("backup.restore", params);
  if (!answer) return report_failure(cli, answer.error());
  const auto count = [&](std::string_view key) -> size_t {
    if (!answer->is_object()) return 0;
    const auto it = answer->find(key);
    return it != answer->end() && it->is_array() ? it->size() : 0;
  };
  const size_t restored = count("restored"), conflicts = count("conflicts");
  cli.out(conflicts == 0 ? fmt::format("✓ 已还原 {} 项\n", restored)
                         : fmt::format("✓ 已还原 {} 项（{} 项已存在跳过；用 --replace 覆盖）\n", restored, conflicts));
  cli.out("提示: 部分改动（如配置/方案）已即时刷新，若显示异常可重启输入法\n");
  return kExitOk;
}

}  // namespace

int run_backup_command(const Cli& cli, const std::vector<std::string>& args) {
  if (asks_for_help(args)) {
    cli.err(backup_usage());
    return kExitOk;
  }
  const std::string& command = args[0];
  if (command == "create") {
    return args.size() < 2 ? one_line_usage(cli, "backup", "create <文件.zip> [--stats] [--state]") : backup_create(cli, args);
  }
  if (command == "inspect") return args.size() < 2 ? one_line_usage(cli, "backup", "inspect <文件.zip>") : backup_inspect(cli, args[1]);
  if (command == "restore") {
    return args.size() < 2 ? one_line_usage(cli, "backup", "restore <文件.zip> [--replace] [--sections a,b,...]")
                           : backup_restore(cli, args);
  }
  return unknown_command(cli, command, backup_usage());
}

}  // namespace kavelune::service::cli
