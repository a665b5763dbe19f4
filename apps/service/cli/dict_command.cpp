// `kavelune_input dict`: moves a scheme's user dictionary data between a file and the running
// service; `weight-check` (weight_check.cpp) runs offline.
#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "apps/service/cli/cli.h"

namespace kavelune::service::cli {
namespace {

// The section types in the last line repeat kDictSections by hand, as does the error text in
// parse_dict_options; a new section has to be added in all three.
constexpr std::string_view kDictUsage =
    "用法: kavelune_input dict <命令>   （需要输入法服务在线）\n"
    "\n"
    "命令:\n"
    "  export <方案id> <文件> [--sections a,b]   导出词库数据到文件（缺省按引擎默认段）\n"
    "  import <方案id> <文件> [--replace] [--sections a,b]\n"
    "                                            从文件导入（缺省合并；格式自动识别 KaveluneDict/Rime/TSV）\n"
    "\n"
    "weight-check [--data <目录>]              按方案体检词库权重值域（离线，无需服务）\n"
    "\n"
    "段类型: userWords(用户词库) tempWords(临时词库) freq(词频) shadow(候选调整)\n";

// `name` is the spelling used in options and in the service's answers; `label` is only for
// display.
struct DictSection {
  std::string_view name;
  std::string_view label;
};
// Serves two ends: parse_dict_options accepts only these names, and section_result_line looks up
// labels here. The array size is written out, so a fifth entry needs the 4 changed too.
constexpr std::array<DictSection, 4> kDictSections{{
    {"userWords", "用户词库"},
    {"tempWords", "临时词库"},
    {"freq", "词频"},
    {"shadow", "候选调整"},
}};

// The part of the request that export and import share. Without --sections the member is left out
// altogether, not sent empty, so that the service picks its default sections.
nlohmann::json dict_request(const std::string& schema_id, const DictOptions& options) {
  nlohmann::json params{{"schemaId", schema_id}};
  if (options.sections) params["sections"] = *options.sections;
  return params;
}

// args holds `export`, the scheme id, the file, then the options. The caller guarantees at least 3
// entries, which subspan(3) needs; with exactly 3 it gives an empty span.
int dict_export(const Cli& cli, const std::vector<std::string>& args) {
  auto options = parse_dict_options(std::span(args).subspan(3));
  if (!options) return report_failure(cli, options.error().message);
  // The option parser is shared with import and accepts --replace, so export has to refuse it
  // itself, before the service is called.
  if (options->replace) return report_failure(cli, "export 不支持 --replace");
  auto answer = cli.call("dict.export", dict_request(args[1], *options));
  if (!answer) return report_failure(cli, answer.error());
  const std::optional<std::string> content = json_text(*answer, "content");
  if (!content) return report_failure(cli, "dict.export 返回了意外形状");
  auto path = expand_path_vars(args[2]);
  if (!path) return report_failure(cli, path.error().message);
  // The file is written last, after the answer has proved usable, so a failed call leaves an
  // existing file untouched.
  if (auto written = write_text_file(*path, *content); !written) return report_failure(cli, written.error().message);
  cli.out(fmt::format("✓ 已导出 {} 词库数据到 {}（{} 字节）\n", args[1], *path, content->size()));
  return kExitOk;
}

// Builds one line from the counters present. Key `freq` with added 3 and skipped 1 gives `✓ 词频: 新增
// 3 · 跳过 1`; the counters that are missing leave no gap.
std::string section_result_line(const nlohmann::json& section) {
  std::string label = "?";
  if (const std::optional<std::string> key = json_text(section, "key")) {
    // A key that is not in kDictSections is shown as the service sent it, and a section without a
    // key keeps the `?`.
    label = *key;
    for (const DictSection& known : kDictSections) {
      if (known.name == *key) label = known.label;
    }
  }
  std::vector<std::string> parts;
  constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kCounters{
      {{"added", "新增"}, {"updated", "更新"}, {"unchanged", "不变"}, {"imported", "导入"}}};
  // The largest uint64_t stands for `no such counter`, which keeps a missing one apart from a real
  // 0: added 0 is still printed as `新增 0`.
  constexpr uint64_t kAbsent = ~uint64_t{0};
  for (const auto& [key, name] : kCounters) {
    if (const uint64_t n = json_count(section, key, kAbsent); n != kAbsent) parts.push_back(fmt::format("{} {}", name, n));
  }
  // Unlike the counters above, a skipped count of 0 is left out of the line.
  if (const uint64_t skipped = json_count(section, "skipped"); skipped > 0) parts.push_back(fmt::format("跳过 {}", skipped));
  return fmt::format("✓ {}: {}\n", label, fmt::join(parts, " · "));
}

// Options, path and file are all dealt with before the call, so a typing mistake or an unreadable
// file never reaches the service.
int dict_import(const Cli& cli, const std::vector<std::string>& args) {
  auto options = parse_dict_options(std::span(args).subspan(3));
  if (!options) return report_failure(cli, options.error().message);
  auto path = expand_path_vars(args[2]);
  if (!path) return report_failure(cli, path.error().message);
  auto text = read_text_file(*path);
  if (!text) return report_failure(cli, text.error().message);
  nlohmann::json params = dict_request(args[1], *options);
  // The text is sent exactly as read; no format is detected on this side.
  params["content"] = std::move(*text);
  // `strategy` is sent only for --replace. Without it the service uses its own default, which the
  // usage text gives as merging.
  if (options->replace) params["strategy"] = "replace";
  auto answer = cli.call("dict.import", params);
  if (!answer) return report_failure(cli, answer.error());
  // Three outcomes are told apart: an answer without a sections array gets a plain success line,
  // an empty array gets a warning, and a filled one gets a line per section. All three return
  // kExitOk.
  if (answer->is_object() && answer->contains("sections") && (*answer)["sections"].is_array()) {
    const nlohmann::json& sections = (*answer)["sections"];
    if (sections.empty()) {
      cli.out("⚠ 文件不含所选段类型，未导入任何数据\n");
    } else {
      std::string lines;
      for (const nlohmann::json& section : sections) lines += section_result_line(section);
      cli.out(lines);
    }
  } else {
    cli.out("✓ 导入完成\n");
  }
  return kExitOk;
}

}  // namespace

// Options may come in any order: `--sections freq,shadow --replace` sets both fields. If
// --sections is repeated the last list wins, and any other word is an error.
Result<DictOptions> parse_dict_options(std::span<const std::string> args) {
  DictOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--replace") {
      options.replace = true;
    } else if (args[i] == "--sections") {
      if (i + 1 >= args.size()) return fail("--sections 缺少参数（逗号分隔的段名）");
      // The increment consumes the value, so the loop does not read it as an option. `--sections
      // --replace` therefore takes `--replace` as a section name and fails the check below.
      std::vector<std::string> names = split_list_option(args[++i]);
      if (names.empty()) return fail("--sections 参数为空");
      for (const std::string& name : names) {
        // Names are compared exactly, case included, so `Freq` is refused.
        if (std::ranges::none_of(kDictSections, [&](const DictSection& s) { return s.name == name; })) {
          return fail("未知段类型: {}（可选: userWords / tempWords / freq / shadow）", name);
        }
      }
      // Set only after every name has passed, so a present `sections` is never an empty list and
      // dict_request can test the optional alone.
      options.sections = std::move(names);
    } else {
      return fail("未知参数: {}", args[i]);
    }
  }
  return options;
}

int run_dict_command(const Cli& cli, const std::vector<std::string>& args) {
  if (asks_for_help(args)) {
    cli.err(kDictUsage);
    return kExitOk;
  }
  const std::string& command = args[0];
  if (command == "export") {
    return args.size() < 3 ? one_line_usage(cli, "dict", "export <方案id> <文件> [--sections a,b,...]") : dict_export(cli, args);
  }
  if (command == "import") {
    return args.size() < 3 ? one_line_usage(cli, "dict", "import <方案id> <文件> [--replace] [--sections a,b,...]")
                           : dict_import(cli, args);
  }
  // The command word is dropped here, so run_weight_check sees only its own options, while
  // dict_export and dict_import get the full list and count from args[0].
  if (command == "weight-check") return run_weight_check(cli, {args.begin() + 1, args.end()});
  return unknown_command(cli, command, kDictUsage);
}

}  // namespace kavelune::service::cli
