// `kavelune_input phrase`: moves the user's phrases between a file and the running service.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "apps/service/cli/cli.h"

namespace kavelune::service::cli {
namespace {

// Goes to the error stream on help, which keeps standard output free of it, and is passed to
// unknown_command for a word that matches no command.
constexpr std::string_view kPhraseUsage =
    "用法: kavelune_input phrase <命令>   （需要输入法服务在线）\n"
    "\n"
    "命令:\n"
    "  export <文件>        导出用户短语到文件（qdict 文本）\n"
    "  import <文件>        从文件导入用户短语（合并，同码同文条目以文件为准）\n"
    "  reset-system         恢复系统预置短语（不动用户自建短语）\n";

// The call comes first and the write last: if the service fails or its answer has no text in
// `content`, the target file is not touched.
int phrase_export(const Cli& cli, const std::string& file) {
  auto answer = cli.call("phrase.export", nlohmann::json::object());
  if (!answer) return report_failure(cli, answer.error());
  const std::optional<std::string> content = json_text(*answer, "content");
  if (!content) return report_failure(cli, "phrase.export 返回了意外形状");
  auto path = expand_path_vars(file);
  if (!path) return report_failure(cli, path.error().message);
  if (auto written = write_text_file(*path, *content); !written) return report_failure(cli, written.error().message);
  // The number is the length in bytes, not a count of phrases or characters.
  cli.out(fmt::format("✓ 已导出用户短语到 {}（{} 字节）\n", *path, content->size()));
  return kExitOk;
}

// The mirror of phrase_export: path and file are settled first, so a file that cannot be read ends
// the command before any request.
int phrase_import(const Cli& cli, const std::string& file) {
  auto path = expand_path_vars(file);
  if (!path) return report_failure(cli, path.error().message);
  auto text = read_text_file(*path);
  if (!text) return report_failure(cli, text.error().message);
  auto answer = cli.call("phrase.import", {{"content", std::move(*text)}});
  if (!answer) return report_failure(cli, answer.error());
  const uint64_t imported = json_count(*answer, "imported");
  const uint64_t skipped = json_count(*answer, "skipped");
  // Skipped lines are only mentioned: the command returns kExitOk even when some, or all, of the
  // file was skipped.
  cli.out(skipped == 0 ? fmt::format("✓ 已导入 {} 条短语\n", imported)
                       : fmt::format("✓ 已导入 {} 条短语（跳过 {} 条无效行）\n", imported, skipped));
  return kExitOk;
}

// Takes no file and asks for no confirmation; the request goes out at once and the answer's
// `changed` count is what the user sees.
int phrase_reset_system(const Cli& cli) {
  auto answer = cli.call("phrase.resetSystem", nlohmann::json::object());
  if (!answer) return report_failure(cli, answer.error());
  cli.out(fmt::format("✓ 系统短语已恢复预置（变更 {} 条）\n", json_count(*answer, "changed")));
  return kExitOk;
}

}  // namespace

// args[0] is the command, so a file name is args[1] and the size must be at least 2 before
// phrase_export or phrase_import is called.
int run_phrase_command(const Cli& cli, const std::vector<std::string>& args) {
  if (asks_for_help(args)) {
    cli.err(kPhraseUsage);
    return kExitOk;
  }
  const std::string& command = args[0];
  if (command == "export") return args.size() < 2 ? one_line_usage(cli, "phrase", "export <文件>") : phrase_export(cli, args[1]);
  if (command == "import") return args.size() < 2 ? one_line_usage(cli, "phrase", "import <文件>") : phrase_import(cli, args[1]);
  if (command == "reset-system") return phrase_reset_system(cli);
  return unknown_command(cli, command, kPhraseUsage);
}

}  // namespace kavelune::service::cli
