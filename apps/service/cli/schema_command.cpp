// `kavelune_input schema`: lists, reads and changes schemes through the running service.
#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "apps/service/cli/cli.h"
#include "kavelune/base/strict_json.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/config_save.h"

namespace kavelune::service::cli {

// The type of the current value decides how the text is read: with 4 in place `+12` becomes the
// integer 12, with true in place `off` becomes false. Whatever matches no branch is stored as
// text, null included, which is why schema_set turns null away before calling.
Result<nlohmann::json> convert_set_value(const nlohmann::json& current, std::string_view text) {
  if (current.is_boolean()) {
    // Case and surrounding spaces do not matter. A word outside the two lists is an error and does
    // not count as false.
    const std::string word = to_lower(trim(text));
    if (word == "1" || word == "true" || word == "yes" || word == "on") return true;
    if (word == "0" || word == "false" || word == "no" || word == "off") return false;
    return fail("'{}' 不是布尔值（true/false）", text);
  }
  // True for signed and unsigned JSON integers, but not for a float such as 3.0, which is handled
  // further down.
  if (current.is_number_integer()) {
    std::string_view digits = trim(text);
    // One sign at most: from_chars takes "-" itself, so a "+" is dropped only before a digit.
    if (digits.size() > 1 && digits[0] == '+' && digits[1] >= '0' && digits[1] <= '9') digits.remove_prefix(1);
    int64_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // from_chars stops at the first character it cannot use, so the end has to be compared: `2.5`
    // reads 2 and stops at the dot, and is refused. Values outside int64_t are reported through
    // ec.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
      return fail("'{}' 不是整数", text);
    }
    return n;
  }
  if (current.is_number_float()) {
    const std::string number(trim(text));
    double value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars also accepts `inf` and `nan`, which JSON cannot express, so isfinite() is needed
    // on top of the error check.
    if (number.empty() || ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) {
      return fail("'{}' 不是有限数字", text);
    }
    return value;
  }
  if (current.is_array() || current.is_object()) {
    // The text must be JSON of the same container kind, so `[1]` is refused where an object
    // stands. The result replaces the old container as a whole; members are not merged.
    const bool array = current.is_array();
    auto parsed = parse_strict_json(text);
    if (!parsed) return fail("{}值需为 JSON: {}", array ? "数组" : "对象", parsed.error().message);
    if (array && !parsed->is_array()) return fail("'{}' 不是 JSON 数组", text);
    if (!array && !parsed->is_object()) return fail("'{}' 不是 JSON 对象", text);
    return std::move(*parsed);
  }
  // Strings are taken as given, without trimming, so leading and trailing spaces become part of
  // the value.
  return std::string(text);
}

namespace {

constexpr std::string_view kSchemaUsage =
    "用法: kavelune_input schema <命令>   （需要输入法服务在线）\n"
    "\n"
    "命令:\n"
    "  list                              列出已安装方案（* = 当前激活）\n"
    "  get <方案id> [键]                 查看方案配置（含定制合并；键为点路径如 engine.codetable.min_len）\n"
    "  set <方案id> <键> <值>            修改方案配置（写入定制层，方案文件不动）\n"
    "  reset <方案id>                    清除该方案的全部定制，恢复方案文件默认\n"
    "  rebuild                           强制重建全部词库缓存（下次使用各方案时按源重新生成）\n"
    "  dict list <方案id>                列出方案的词库及启用状态\n"
    "  dict enable <方案id> <词库id>...  启用分类/扩展词库（可多个，即时生效）\n"
    "  dict disable <方案id> <词库id>... 停用分类/扩展词库（可多个，即时生效）\n";

// A failure of the service call or a message of ours.
using SchemaStep = std::expected<nlohmann::json, RpcCallError>;

// Lets a message made here travel as the same error type as a failed call, so callers hand either
// one to report_failure.
std::unexpected<RpcCallError> schema_failure(std::string message) {
  return std::unexpected(RpcCallError{RpcCallError::Failed, std::move(message)});
}

// An answer that is empty or not an object is read as an unknown scheme. Callers can therefore
// rely on a non-empty object and use find() and erase() on it directly.
SchemaStep fetch_schema_config(const Cli& cli, const std::string& id) {
  auto config = cli.call("schema.getConfig", {{"id", id}});
  if (!config) return config;
  if (!config->is_object() || config->empty()) {
    return schema_failure(fmt::format("方案不存在: {}（用 `kavelune_input schema list` 查看可用方案）", id));
  }
  return config;
}

// The member at a dotted path, or null when a segment is missing or passes a non-object.
nlohmann::json* walk_key_path(nlohmann::json& root, std::string_view key) {
  // The result points into `root`, so schema_set can assign through it; it is good only while
  // `root` lives and that member stays in place.
  nlohmann::json* at = &root;
  for (const std::string& segment : config::split_config_key(key)) {
    // Tested before each step, so `engine.codetable.min_len` needs objects at the root, at
    // `engine` and at `codetable`. Arrays are not entered: no path can name one of their elements.
    if (!at->is_object()) return nullptr;
    const auto it = at->find(segment);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return at;
}

std::string pretty(const nlohmann::json& value) { return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace); }

// Needs two calls, one for the schemes and one for the active id. If either fails nothing is
// printed, so a list without its mark is never passed off as complete.
int schema_list(const Cli& cli) {
  auto list = cli.call("schema.list", nlohmann::json::object());
  if (!list) return report_failure(cli, list.error());
  auto active = cli.call("schema.active", nlohmann::json::object());
  if (!active) return report_failure(cli, active.error());
  const std::optional<std::string> active_id = json_text(*active, "id");
  if (!list->is_array()) return report_failure(cli, "schema.list 返回了意外形状");
  std::string text;
  for (const nlohmann::json& entry : *list) {
    const std::optional<std::string> id = json_text(entry, "id");
    // Only an explicit `builtin: false` marks a user scheme; a missing or non-boolean member is
    // shown as built in.
    const bool user = entry.is_object() && entry.contains("builtin") && entry["builtin"].is_boolean() && !entry["builtin"].get<bool>();
    // `id &&` matters: two empty optionals compare equal, so without it an entry with no id would
    // get the star whenever the active id is missing too.
    text += fmt::format("{} {} {} [{}] {}\n", id && id == active_id ? "*" : " ", pad_right(id.value_or("?"), 20),
                        pad_right(json_text(entry, "name").value_or(""), 16), json_text(entry, "engineType").value_or("?"),
                        user ? "用户" : "内置");
  }
  cli.out(text);
  return kExitOk;
}

int schema_get(const Cli& cli, const std::vector<std::string>& args) {
  auto config = fetch_schema_config(cli, args[1]);
  if (!config) return report_failure(cli, config.error());
  // args[2] is the optional key; without it the whole configuration is printed.
  if (args.size() < 3) {
    cli.out(pretty(*config) + "\n");
    return kExitOk;
  }
  const nlohmann::json* value = walk_key_path(*config, args[2]);
  if (value == nullptr) return report_failure(cli, fmt::format("方案 {} 配置无此键: {}", args[1], args[2]));
  // A string is printed without quotes, objects and arrays are indented, and other values take
  // their short JSON form.
  if (value->is_string()) {
    cli.out(value->get<std::string>() + "\n");
  } else {
    cli.out((value->is_structured() ? pretty(*value) : value->dump()) + "\n");
  }
  return kExitOk;
}

int schema_set(const Cli& cli, const std::string& id, const std::string& key, const std::string& text) {
  // Refused first because the `dictionaries` member is erased before saving: a change made there
  // would be dropped and still be reported as done.
  if (key == "dictionaries" || key.starts_with("dictionaries.")) {
    return report_failure(cli, fmt::format("词库启停请用 `kavelune_input schema dict enable|disable {} <词库id>`", id));
  }
  // The fetched configuration has two uses: its current value gives the type for the conversion,
  // and the whole of it, with that one member changed, is what gets saved.
  auto config = fetch_schema_config(cli, id);
  if (!config) return report_failure(cli, config.error());
  nlohmann::json* current = walk_key_path(*config, key);
  // A null value has no type to convert towards, so it is treated like a missing key.
  if (current == nullptr || current->is_null()) {
    return report_failure(cli, fmt::format("方案 {0} 配置无此键: {1}（用 `schema get {0}` 查看全部键）", id, key));
  }
  auto value = convert_set_value(*current, text);
  if (!value) return report_failure(cli, fmt::format("无法设置 '{}': {}", key, value.error().message));
  *current = std::move(*value);
  // The whole configuration goes back, computed members included: the service keeps in the
  // customisation layer only what differs from the scheme file. Dictionary switches have a
  // method of their own.
  config->erase("dictionaries");
  // The configuration is moved into the request, so neither `config` nor `current` may be read
  // after this. The success line prints `text`, as typed, for that reason.
  if (auto saved = cli.call("schema.saveConfig", {{"id", id}, {"cfg", std::move(*config)}}); !saved) {
    return report_failure(cli, saved.error());
  }
  // Saving and refreshing the engine are separate requests. If this one fails the command reports
  // a failure, yet the saved change stays.
  if (auto reloaded = cli.call("schema.invalidate", {{"id", id}}); !reloaded) return report_failure(cli, reloaded.error());
  cli.out(fmt::format("✓ {}: {} = {}（已写入定制层并刷新引擎）\n", id, key, text));
  return kExitOk;
}

int schema_reset(const Cli& cli, const std::vector<std::string>& args) {
  // A third word is refused, not ignored: someone who types `reset <id> <key>` expects one key to
  // be reset, and going on would clear every customisation of the scheme.
  if (args.size() > 2) {
    cli.err("暂不支持单键重置；reset 会清除该方案的全部定制（override）\n");
    return kExitUsage;
  }
  const std::string& id = args[1];
  // Fetched only to make sure that the scheme exists; the content is not used.
  if (auto config = fetch_schema_config(cli, id); !config) return report_failure(cli, config.error());
  if (auto reset = cli.call("schema.resetConfig", {{"id", id}}); !reset) return report_failure(cli, reset.error());
  if (auto reloaded = cli.call("schema.invalidate", {{"id", id}}); !reloaded) return report_failure(cli, reloaded.error());
  cli.out(fmt::format("✓ {}: 已清除全部定制，恢复方案文件默认\n", id));
  return kExitOk;
}

int schema_rebuild(const Cli& cli, const std::vector<std::string>& args) {
  // As with reset, an extra word is refused, because naming one scheme would suggest a smaller
  // rebuild than the one that takes place.
  if (args.size() > 1) {
    cli.err("rebuild 为全量重建（不支持指定方案）：缓存指纹会在源变化时自动重建，\n"
            "需要手动重建的场景（如升级后强制刷新）都应全量执行\n");
    return kExitUsage;
  }
  auto answer = cli.call("schema.rebuildCache", nlohmann::json::object());
  if (!answer) return report_failure(cli, answer.error());
  const uint64_t removed = json_count(*answer, "removed");
  const uint64_t failed = json_count(*answer, "failed");
  // Files that could not be removed change only the message; the exit code stays kExitOk and the
  // user is told to run the command again later.
  cli.out(failed == 0 ? fmt::format("✓ 已清除 {} 个缓存文件\n", removed)
                      : fmt::format("✓ 已清除 {} 个缓存文件（{} 个仍被占用，可稍后再次执行 rebuild 清理）\n", removed, failed));
  cli.out("各方案将在下次使用时按源重新生成（首次可能稍慢）\n");
  return kExitOk;
}

// The return value says whether the flag exists as a boolean, and `out` carries its value. `out`
// is left alone on false, so a caller's initial value serves as the default.
bool json_flag(const nlohmann::json& entry, std::string_view key, bool& out) {
  if (!entry.is_object()) return false;
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

int schema_dict_list(const Cli& cli, const std::string& id) {
  auto config = fetch_schema_config(cli, id);
  if (!config) return report_failure(cli, config.error());
  const auto dicts = config->find("dictionaries");
  // A scheme without a dictionary list is a normal case, so it gets a message and kExitOk, not a
  // failure.
  if (dicts == config->end() || !dicts->is_array()) {
    cli.out(fmt::format("方案 {} 未声明词库\n", id));
    return kExitOk;
  }
  std::string text;
  for (const nlohmann::json& entry : *dicts) {
    bool flag = false;
    // Stands when the entry has none of the three flags.
    std::string_view state = "启用";
    // Both parts are needed: with `default: false` json_flag returns true but `flag` is false, so
    // the entry goes on to the other flags and is not shown as the main dictionary.
    if (json_flag(entry, "default", flag) && flag) {
      state = "主库";
    } else if (json_flag(entry, "enabled", flag) || json_flag(entry, "default_enabled", flag)) {
      // `flag` comes from `enabled` if that is present, otherwise from `default_enabled`. With
      // enabled false and default_enabled true the entry is shown as `停用`.
      state = flag ? "启用" : "停用";
    }
    text += fmt::format("{} {} {}\n", pad_right(state, 4), pad_right(json_text(entry, "id").value_or("?"), 16),
                        json_text(entry, "label").value_or(""));
  }
  cli.out(text);
  return kExitOk;
}

// args holds `dict`, the switch word, the scheme id and then the dictionary ids from index 3.
// schema_dict makes sure that there is at least one.
int schema_dict_switch(const Cli& cli, const std::vector<std::string>& args, bool enable) {
  const std::string& id = args[2];
  auto config = fetch_schema_config(cli, id);
  if (!config) return report_failure(cli, config.error());
  const auto dicts = config->find("dictionaries");
  // Every id is checked before anything changes.
  for (size_t i = 3; i < args.size(); ++i) {
    // Stays null when the scheme has no dictionary list, so every id is then reported as unknown.
    const nlohmann::json* found = nullptr;
    if (dicts != config->end() && dicts->is_array()) {
      for (const nlohmann::json& entry : *dicts) {
        // An entry without an id yields an empty optional, which never equals a string, so it
        // cannot be matched.
        if (json_text(entry, "id") == args[i]) {
          found = &entry;
          break;
        }
      }
    }
    if (found == nullptr) {
      return report_failure(cli, fmt::format("方案 {0} 无此词库: {1}（用 `kavelune_input schema dict list {0}` 查看）", id, args[i]));
    }
    bool main = false;
    // The main dictionary is protected only against disabling; a request to enable it goes
    // through.
    if (!enable && json_flag(*found, "default", main) && main) {
      return report_failure(cli, fmt::format("{} 是方案 {} 的主库，不可停用", args[i], id));
    }
  }
  // One request per id, not one for all. With three ids and a failure at the second, the first
  // stays switched and the third is not tried.
  for (size_t i = 3; i < args.size(); ++i) {
    auto answer = cli.call("schema.setDictEnabled", {{"id", id}, {"dictId", args[i]}, {"enabled", enable}});
    if (!answer) return report_failure(cli, answer.error());
    // Starts as false, so an answer without the flag is reported as taking effect at the next use.
    bool live = false;
    (void)json_flag(*answer, "live", live);
    cli.out(fmt::format("✓ {}: 词库 {} 已{}{}\n", id, args[i], enable ? "启用" : "停用",
                        live ? "（已即时生效）" : "（方案未加载，下次使用时生效）"));
  }
  return kExitOk;
}

int schema_dict(const Cli& cli, const std::vector<std::string>& args) {
  // args still begins with the word `dict`, so the subcommand is args[1]. If it is missing, the
  // empty string matches nothing and ends at the general usage line.
  const std::string_view what = args.size() > 1 ? std::string_view(args[1]) : std::string_view();
  if (what == "list") return args.size() < 3 ? one_line_usage(cli, "schema", "dict list <方案id>") : schema_dict_list(cli, args[2]);
  if (what == "enable" || what == "disable") {
    if (args.size() < 4) return one_line_usage(cli, "schema", "dict enable|disable <方案id> <词库id> [<词库id>...]");
    return schema_dict_switch(cli, args, what == "enable");
  }
  return one_line_usage(cli, "schema", "dict list|enable|disable ...");
}

}  // namespace

int run_schema_command(const Cli& cli, const std::vector<std::string>& args) {
  if (asks_for_help(args)) {
    cli.err(kSchemaUsage);
    return kExitOk;
  }
  const std::string& command = args[0];
  if (command == "list") return schema_list(cli);
  // The size tests here cover the scheme id and the words that must follow it. Optional or surplus
  // words are left to the functions that receive the whole of args.
  if (command == "get") return args.size() < 2 ? one_line_usage(cli, "schema", "get <方案id> [键]") : schema_get(cli, args);
  if (command == "set") {
    return args.size() < 4 ? one_line_usage(cli, "schema", "set <方案id> <键> <值>") : schema_set(cli, args[1], args[2], args[3]);
  }
  if (command == "reset") return args.size() < 2 ? one_line_usage(cli, "schema", "reset <方案id>") : schema_reset(cli, args);
  if (command == "rebuild") return schema_rebuild(cli, args);
  if (command == "dict") return schema_dict(cli, args);
  return unknown_command(cli, command, kSchemaUsage);
}

}  // namespace kavelune::service::cli
