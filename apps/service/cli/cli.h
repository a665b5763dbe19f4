// apps/service/cli/cli.h: what the command-line subcommands share: their streams and their line
// to the running service (both replaceable, so tests can run a subcommand in the process), the
// path variables of file arguments, the files they write and read, and their exit codes.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"

namespace kavelune::service::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

inline constexpr std::string_view kNotRunningLine = "core 未运行（此命令需要输入法服务在线，请先启动输入法）";

// Why a call of the service gave no value. `NotRunning` only when the pipe cannot be opened and
// no process holds the single-instance claim; everything else (a refusal, a connection closed
// unanswered, a server of another user, an error answer) is `Failed` with its message.
struct RpcCallError {
  enum Kind : uint8_t { NotRunning, Failed } kind = Failed;
  std::string message;
};
using RpcOutcome = std::expected<nlohmann::json, RpcCallError>;
using RpcCaller = std::function<RpcOutcome(std::string_view method, const nlohmann::json& params)>;

struct Cli {
  std::function<void(std::string_view)> out;
  std::function<void(std::string_view)> err;
  RpcCaller call;
  // Starts the service when `restart` finds none running.
  std::function<Result<void>()> spawn_service;
};

// The console's streams, the real control pipe and the real spawn.
Cli process_cli();

// "core 未运行…" for NotRunning, the message otherwise, on standard error; returns 1.
int report_failure(const Cli& cli, const RpcCallError& error);
int report_failure(const Cli& cli, std::string_view message);

// "用法: kavelune_input {word} {form}\n" on standard error; returns 2.
int one_line_usage(const Cli& cli, std::string_view word, std::string_view form);
// "未知子命令: {}\n" and the usage text on standard error; returns 2.
int unknown_command(const Cli& cli, std::string_view command, std::string_view usage);
// No argument, or exactly "-h", "help", "--help" first.
bool asks_for_help(const std::vector<std::string>& args);

// Replaces ${APP_DIR}, ${USER_DATA} and ${LOCAL_DATA} (case-sensitive) by their folders and makes
// the result absolute. `resolve` gives a variable's folder (none when it cannot be found).
Result<std::string> expand_path_vars(std::string_view argument);
Result<std::string> expand_path_vars(std::string_view argument,
                                     const std::function<std::optional<std::string>(std::string_view)>& resolve);

// A whole file as UTF-8 text; fails with "读取 {} 失败: {}".
Result<std::string> read_text_file(const std::string& shown_path);
// Writes the bytes through a temporary beside the file and a rename, so that a failed write
// keeps the file that was there; fails with "写入 {} 失败: {}".
Result<void> write_text_file(const std::string& path, std::string_view text);

// A member that is a non-negative integer, else `fallback`.
uint64_t json_count(const nlohmann::json& object, std::string_view key, uint64_t fallback = 0);
// A member that is a text, else none.
std::optional<std::string> json_text(const nlohmann::json& object, std::string_view key);

// Text left-aligned to `width` columns as a console shows them (a Chinese character takes two),
// never cut.
std::string pad_right(std::string_view text, size_t width);
// Splits a `--sections` value at ",", trims each piece, drops empty ones.
std::vector<std::string> split_list_option(std::string_view value);

// `schema set`: the typed text as a value of the current value's kind (bool, integer, float,
// text, array, object); the error is the bare message, without the key.
Result<nlohmann::json> convert_set_value(const nlohmann::json& current, std::string_view text);

// `dict export|import` options after the scheme id and the file.
struct DictOptions {
  bool replace = false;
  std::optional<std::vector<std::string>> sections;
  friend bool operator==(const DictOptions&, const DictOptions&) = default;
};
Result<DictOptions> parse_dict_options(std::span<const std::string> args);

// The weight figures of one scheme over its positive weights (sorted here).
struct WeightFigures {
  size_t count = 0;
  int64_t median = 0;  // index count/2
  int64_t p99 = 0;     // index min(count*99/100, count-1)
  int64_t max = 0;
  size_t over = 0;     // above the agreed 10000
};
WeightFigures weight_figures(std::vector<int64_t>& weights);

int run_weight_check(const Cli& cli, const std::vector<std::string>& args);

int run_config_command(const Cli& cli, const std::vector<std::string>& args);
int run_schema_command(const Cli& cli, const std::vector<std::string>& args);
int run_dict_command(const Cli& cli, const std::vector<std::string>& args);
int run_phrase_command(const Cli& cli, const std::vector<std::string>& args);
int run_backup_command(const Cli& cli, const std::vector<std::string>& args);
int run_restart_command(const Cli& cli, const std::vector<std::string>& args);

}  // namespace kavelune::service::cli
