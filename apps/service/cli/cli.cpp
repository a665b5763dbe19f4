#include "apps/service/cli/cli.h"

#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kavelune/base/file.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/data_dirs.h"

namespace kavelune::service::cli {

namespace fs = std::filesystem;

int report_failure(const Cli& cli, const RpcCallError& error) {
  return report_failure(cli, error.kind == RpcCallError::NotRunning ? std::string(kNotRunningLine) : error.message);
}

int report_failure(const Cli& cli, std::string_view message) {
  cli.err(fmt::format("{}\n", message));
  return kExitFailed;
}

int one_line_usage(const Cli& cli, std::string_view word, std::string_view form) {
  cli.err(fmt::format("用法: kavelune_input {} {}\n", word, form));
  return kExitUsage;
}

int unknown_command(const Cli& cli, std::string_view command, std::string_view usage) {
  cli.err(fmt::format("未知子命令: {}\n", command));
  cli.err(usage);
  return kExitUsage;
}

bool asks_for_help(const std::vector<std::string>& args) {
  return args.empty() || args[0] == "-h" || args[0] == "help" || args[0] == "--help";
}

Result<std::string> expand_path_vars(std::string_view argument) {
  return expand_path_vars(argument, [](std::string_view name) { return config::resolve_dir_variable(name); });
}

Result<std::string> expand_path_vars(std::string_view argument,
                                     const std::function<std::optional<std::string>(std::string_view)>& resolve) {
  std::string out;
  size_t at = 0;
  for (;;) {
    const size_t open = argument.find("${", at);
    if (open == std::string_view::npos) {
      out.append(argument.substr(at));
      break;
    }
    out.append(argument.substr(at, open - at));
    const size_t close = argument.find('}', open + 2);
    if (close == std::string_view::npos) return fail("路径变量未闭合（缺 `}}`）: {}", argument);
    const std::string_view name = argument.substr(open + 2, close - open - 2);
    std::optional<std::string> dir;
    if (name == "APP_DIR" || name == "USER_DATA" || name == "LOCAL_DATA") dir = resolve(name);
    if (!dir) return fail("未知路径变量 ${{{}}}（支持: APP_DIR / USER_DATA / LOCAL_DATA）", name);
    out.append(*dir);
    at = close + 1;
  }
  const auto invalid = [&](std::string_view why) { return fail("路径 {} 无效: {}", out, why); };
  if (out.empty()) return invalid("cannot make an empty path absolute");
  if (out.starts_with("\\\\?\\")) return out;
  if (out.find('\0') != std::string::npos) return invalid("strings passed to WinAPI cannot contain NULs");
  std::error_code ec;
  const fs::path absolute = fs::absolute(path_from_utf8(out), ec);
  if (ec) return invalid(ec.message());
  return path_to_utf8(absolute.lexically_normal());
}

Result<std::string> read_text_file(const std::string& shown_path) {
  std::error_code ec;
  const fs::path path = path_from_utf8(shown_path);
  if (fs::is_directory(path, ec)) return fail("读取 {} 失败: {}", shown_path, std::make_error_code(std::errc::is_a_directory).message());
  auto text = read_file(path);
  if (!text) return fail("读取 {} 失败: {}", shown_path, text.error().message);
  if (!is_valid_utf8(*text)) return fail("读取 {} 失败: stream did not contain valid UTF-8", shown_path);
  return text;
}

Result<void> write_text_file(const std::string& path, std::string_view text) {
  const fs::path target = path_from_utf8(path);
  fs::path temp = target;
  temp += ".kvtmp";
  if (auto written = replace_file(target, text, temp); !written) return fail("写入 {} 失败: {}", path, written.error().message);
  return {};
}

uint64_t json_count(const nlohmann::json& object, std::string_view key, uint64_t fallback) {
  if (!object.is_object()) return fallback;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return fallback;
  if (it->is_number_unsigned()) return it->get<uint64_t>();
  const int64_t n = it->get<int64_t>();
  return n < 0 ? fallback : static_cast<uint64_t>(n);
}

std::optional<std::string> json_text(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string pad_right(std::string_view text, size_t width) {
  std::string out(text);
  const size_t count = display_width(text);
  if (count < width) out.append(width - count, ' ');
  return out;
}

std::vector<std::string> split_list_option(std::string_view value) {
  std::vector<std::string> pieces;
  size_t at = 0;
  for (;;) {
    const size_t comma = value.find(',', at);
    const std::string_view piece = trim(value.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
    if (!piece.empty()) pieces.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return pieces;
}

}  // namespace kavelune::service::cli
