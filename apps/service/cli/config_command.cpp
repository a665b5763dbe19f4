// `kavelune_input config`: reads the configuration files itself; changes go to the running
// service first and are written offline only when no service runs.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "apps/service/cli/cli.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/toml_parse.h"
#include "kavelune/config/config_document.h"
#include "kavelune/config/config_json.h"
#include "kavelune/config/config_load.h"
#include "kavelune/config/config_registry.h"
#include "kavelune/config/config_save.h"
#include "kavelune/config/data_dirs.h"
#include "kavelune/config/toml_json.h"

namespace kavelune::service::cli {
namespace {

// Printed for help and handed to unknown_command, so a command added to run_config_command needs
// its line here as well.
constexpr std::string_view kConfigUsage =
    "用法: kavelune_input config <命令>\n"
    "\n"
    "命令:\n"
    "  list [前缀]          列出配置键与类型（可按键前缀过滤）\n"
    "  describe <key>       显示某键的类型/可选值/当前值\n"
    "  get <key>            读取某键当前值\n"
    "  set <key> <value>    设置某键（优先热重载，core 未运行则离线写）\n"
    "  export               导出当前完整配置（TOML）\n"
    "  import <file.toml>   从 TOML 文件批量导入\n";

// An enum is spelled with its choices, so choices `a` and `b` give `enum(a|b)`; any other kind
// takes its plain kind name.
std::string config_type_name(const config::ConfigKeySpec& spec) {
  if (spec.kind != config::ConfigValueKind::enum_) return std::string(config::config_value_kind_name(spec.kind));
  return fmt::format("enum({})", fmt::join(spec.choices, "|"));
}

// A text bare, anything else as compact JSON.
std::string shown_value(const nlohmann::json& value) {
  // Indent -1 keeps the JSON on one line and `false` leaves non-ASCII text unescaped. The replace
  // handler puts U+FFFD in place of invalid UTF-8, where the default handler would throw.
  return value.is_string() ? value.get<std::string>() : value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Loads and serialises the whole configuration to read one key, so a load error elsewhere in the
// files fails the lookup too. Both callers check that the key is registered before they come here.
Result<nlohmann::json> effective_config_value(std::string_view key) {
  auto config = config::load_config(config::system_data_dir());
  if (!config) return fail(config.error());
  auto json = config::serialize_config_json_rpc(*config);
  if (!json) return fail(json.error());
  return config::find_config_json_value(*json, key);
}

// args[0] is the word `list` itself, so the optional prefix is args[1]. Without one the prefix is
// empty and every key matches; a prefix that matches nothing prints no lines and still succeeds.
int config_list(const Cli& cli, const std::vector<std::string>& args) {
  const std::string_view prefix = args.size() > 1 ? std::string_view(args[1]) : std::string_view();
  std::string text;
  for (const config::ConfigKeySpec& spec : config::config_key_registry()) {
    // A plain text comparison that knows nothing of dots: the prefix `ui` takes `ui.size` and
    // would take `uix.size` as well.
    if (!spec.key.starts_with(prefix)) continue;
    // 48 is a minimum width: a shorter key is padded so the types line up, and a longer one is
    // printed whole and pushes its type to the right.
    text += fmt::format("{:<48} {}\n", spec.key, config_type_name(spec));
  }
  cli.out(text);
  return kExitOk;
}

// Only an unregistered key fails here. The type and choices come from the registry, so they are
// shown even when the configuration cannot be loaded.
int config_describe(const Cli& cli, const std::string& key) {
  const config::ConfigKeySpec* spec = config::find_config_key(key);
  if (spec == nullptr) return report_failure(cli, fmt::format("未登记的配置键: {}", key));
  std::string text = fmt::format("键:     {}\n类型:   {}\n", key, config_type_name(*spec));
  if (spec->kind == config::ConfigValueKind::enum_) text += fmt::format("可选值: {}\n", fmt::join(spec->choices, " | "));
  auto value = effective_config_value(key);
  // A read error becomes the text of the value line and the command still returns kExitOk, unlike
  // config_get, where the value is all that was asked for.
  text += value ? fmt::format("当前值: {}\n", shown_value(*value)) : fmt::format("当前值: <读取失败: {}>\n", value.error().message);
  cli.out(text);
  return kExitOk;
}

// Prints the bare value and a newline, with no label, so the output can be used directly by a
// script. A read failure therefore has to go through report_failure and not into the output.
int config_get(const Cli& cli, const std::string& key) {
  if (!config::is_registered_config_key(key)) return report_failure(cli, fmt::format("未登记的配置键: {}", key));
  auto value = effective_config_value(key);
  if (!value) return report_failure(cli, fmt::format("读取失败: {}", value.error().message));
  cli.out(shown_value(*value) + "\n");
  return kExitOk;
}

// Output starts only after both loading and serialising have succeeded, so a redirected export
// never holds half a document.
int config_export(const Cli& cli) {
  auto config = config::load_config(config::system_data_dir());
  if (!config) return report_failure(cli, fmt::format("加载配置失败: {}", config.error().message));
  auto document = config::serialize_config_document(*config);
  if (!document) return report_failure(cli, fmt::format("序列化失败: {}", document.error().message));
  cli.out(*document);
  return kExitOk;
}

using ConfigItems = std::vector<std::pair<std::string, config::TomlValue>>;

// The service takes the items when it runs: what it skips is shown, and an error answer is a
// failure (nothing written here, since the service may hold a newer file). Only a service that
// is not running lets the items be written into the user layer, all in one replacement.
int apply_config_items(const Cli& cli, const ConfigItems& items) {
  // All values are converted before the call. One that has no JSON form ends the command here,
  // with nothing sent and nothing written.
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [key, value] : items) {
    auto json = config::toml_to_json(value.node());
    if (!json) return report_failure(cli, fmt::format("无法设置 '{}': {}", key, json.error().message));
    list.push_back({{"key", key}, {"value", std::move(*json)}});
  }
  auto answer = cli.call("config.setItems", {{"items", std::move(list)}});
  if (answer) {
    const nlohmann::json& a = *answer;
    // An answer without an `applied` count is taken to mean that all the items were applied, hence
    // the fallback to items.size().
    const uint64_t applied = json_count(a, "applied", items.size());
    // value() throws on anything but an object, so is_object() has to come first. The null default
    // makes a missing member fail is_boolean(), and the change is then reported as hot reloaded.
    const bool needs_restart = a.is_object() && a.value("needsRestart", nlohmann::json()).is_boolean() && a["needsRestart"].get<bool>();
    size_t skipped = 0;
    if (a.is_object() && a.contains("skipped") && a["skipped"].is_array()) {
      for (const nlohmann::json& entry : a["skipped"]) {
        ++skipped;
        cli.err(fmt::format("⚠ 跳过 {}: {}\n", json_text(entry, "key").value_or("?"), json_text(entry, "reason").value_or("")));
      }
    }
    cli.out(fmt::format("✓ 已应用 {} 项{}\n", applied, needs_restart ? "（需重启 core 完全生效）" : "（已热重载）"));
    // A partial success counts as success: with 3 items, 2 applied and 1 skipped give kExitOk,
    // while a single item that is skipped with 0 applied gives kExitFailed.
    return skipped > 0 && applied == 0 ? kExitFailed : kExitOk;
  }
  // rpc_call reports NotRunning only after it found the single-instance claim free. Any other kind
  // must stop here, because a service may be alive and own the file.
  if (answer.error().kind != RpcCallError::NotRunning) return report_failure(cli, answer.error());
  std::vector<config::UserValue> values;
  // The offline writer wants the key as path segments, not as dotted text. The TOML values are
  // used as they came, not the JSON made for the service.
  for (const auto& [key, value] : items) values.push_back({config::split_config_key(key), value});
  if (auto written = config::set_user_values(config::process_config_folders(), values); !written) {
    // One item is named by its key, several by the file as a whole. The conditional yields a
    // temporary string, which the const reference keeps alive until the message is built.
    const std::string& key = items.size() == 1 ? items[0].first : std::string("config.toml");
    return report_failure(cli, fmt::format("写入 {} 失败: {}", key, written.error().message));
  }
  cli.out(fmt::format("✓ 已写入 {} 项（core 未运行，下次启动生效）\n", items.size()));
  return kExitOk;
}

// The key decides how the text is parsed, and the parsed value is then checked against that key.
// Both happen before the service is asked, so a bad value is refused the same way whether or not
// it runs. The rest is shared with import, as a list of one item.
int config_set(const Cli& cli, const std::string& key, const std::string& text) {
  auto value = config::parse_config_value(key, text);
  if (!value) return report_failure(cli, fmt::format("无法设置 '{}': {}", key, value.error().message));
  if (auto checked = config::check_config_value(key, value->node()); !checked) {
    return report_failure(cli, fmt::format("无法设置 '{}': {}", key, config::fmt_config_value_error(checked.error())));
  }
  ConfigItems items;
  items.emplace_back(key, std::move(*value));
  return apply_config_items(cli, items);
}

// Works in stages: read, parse, flatten to key and value pairs, check them all, then apply.
// Nothing leaves this function before every item has passed its check.
int config_import(const Cli& cli, const std::string& file) {
  auto text = read_text_file(file);
  if (!text) return report_failure(cli, text.error().message);
  toml::table document;
  // The parser reports bad syntax by throwing, unlike the Result functions around it, so the
  // exception is turned into an ordinary failure here. `file` goes along as the name of the
  // source.
  try {
    document = parse_toml_document(*text, file);
  } catch (const toml::parse_error& e) {
    return report_failure(cli, fmt::format("解析 TOML 失败: {}", e.description()));
  }
  std::vector<std::pair<std::string, config::TomlValue>> flat;
  // The empty prefix stands for the top level of the document, so the keys come out as full paths
  // that can be compared with the registry.
  config::flatten_toml_table("", document, flat);
  // Empty tables are leaves of the flattening; only a registered map key makes one a setting.
  std::erase_if(flat, [](const auto& item) {
    const toml::table* table = item.second.node().as_table();
    // as_table() gives null for scalars and arrays, so those stay whatever their key is and are
    // left to check_config_value below.
    return table != nullptr && table->empty() && !config::is_registered_config_key(item.first);
  });
  // Reached by an empty file and also by one that holds nothing but empty tables under
  // unregistered keys.
  if (flat.empty()) return report_failure(cli, "文件无可导入的配置项");
  // Errors are collected, not returned at the first one, so the user sees every bad key in one
  // run.
  std::vector<std::string> bad;
  for (const auto& [key, value] : flat) {
    if (auto checked = config::check_config_value(key, value.node()); !checked) {
      bad.push_back(fmt::format("  {}: {}", key, config::fmt_config_value_error(checked.error())));
    }
  }
  // One bad item stops the whole import: with 5 items of which 2 are bad, the message lists those
  // 2 and the 3 good ones are not applied either.
  if (!bad.empty()) return report_failure(cli, fmt::format("导入中止，{} 项不合法:\n{}", bad.size(), fmt::join(bad, "\n")));
  return apply_config_items(cli, flat);
}

}  // namespace

// args begins after the word `config`, so args[0] is the command. It is read without a size check,
// which relies on asks_for_help being true for an empty list.
int run_config_command(const Cli& cli, const std::vector<std::string>& args) {
  if (asks_for_help(args)) {
    cli.err(kConfigUsage);
    return kExitOk;
  }
  const std::string& command = args[0];
  if (command == "list") return config_list(cli, args);
  if (command == "export") return config_export(cli);
  // Sizes include the command word: `describe <key>` needs 2 and `set <key> <value>` needs 3. The
  // functions index args without checking again, so these tests must stay ahead of the calls.
  if (command == "describe") return args.size() < 2 ? one_line_usage(cli, "config", "describe <key>") : config_describe(cli, args[1]);
  if (command == "get") return args.size() < 2 ? one_line_usage(cli, "config", "get <key>") : config_get(cli, args[1]);
  // The value is the single argument args[2], so a value with spaces has to be quoted in the
  // shell.
  if (command == "set") return args.size() < 3 ? one_line_usage(cli, "config", "set <key> <value>") : config_set(cli, args[1], args[2]);
  if (command == "import") return args.size() < 2 ? one_line_usage(cli, "config", "import <file.toml>") : config_import(cli, args[1]);
  return unknown_command(cli, command, kConfigUsage);
}

}  // namespace kavelune::service::cli
