#include "kavelune/rpc/dispatch.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "kavelune/base/log.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/config_json.h"
#include "kavelune/config/config_registry.h"
#include "kavelune/config/config_save.h"
#include "kavelune/config/toml_json.h"
#include "kavelune/rpc/frame.h"
#include "kavelune/rpc/request.h"

namespace kavelune::rpc {
namespace {

using nlohmann::json;
constexpr std::string_view kTargetDispatch = "kavelune::rpc::dispatch";

std::string repaired_utf8(std::string_view text) {
  return is_valid_utf8(text) ? std::string(text) : encode_utf8(decode_utf8(text));
}

Result<json> effective_config_json(const config::ConfigFolders& folders) {
  auto config = config::load_config(folders);
  if (!config) return fail(config.error());
  return config::serialize_config_json_rpc(*config);
}

Result<json> config_get_item(const config::ConfigFolders& folders, const json& params) {
  const auto key = params.is_object() ? params.find("key") : params.end();
  if (!params.is_object() || key == params.end() || !key->is_string()) return fail("invalid_params: key missing");
  const std::string& name = key->get_ref<const std::string&>();
  if (!config::is_registered_config_key(name)) return fail("invalid_config: 键 '{}' 未登记", name);
  auto all = effective_config_json(folders);
  if (!all) return all;
  const json* at = &*all;
  for (const std::string& segment : config::split_config_key(name)) {
    if (!at->is_object()) return fail("config 缺少键 {}", name);
    auto next = at->find(segment);
    if (next == at->end()) return fail("config 缺少键 {}", name);
    at = &*next;
  }
  return json{{"key", name}, {"value", *at}};
}

Result<json> config_set_items(const ControlServerState& state, const config::ConfigFolders& folders,
                              const json& params) {
  const auto items = params.is_object() ? params.find("items") : params.end();
  if (!params.is_object() || items == params.end() || !items->is_array()) return fail("invalid_params: items missing");
  std::vector<config::UserValue> pending;
  json skipped = json::array();
  for (const json& item : *items) {
    const auto key = item.is_object() ? item.find("key") : item.end();
    if (!item.is_object() || key == item.end() || !key->is_string()) return fail("invalid_params: item.key missing");
    const std::string& name = key->get_ref<const std::string&>();
    const auto value = item.find("value");
    auto converted = config::json_to_toml(value == item.end() ? json() : *value);
    if (!converted) {
      skipped.push_back({{"key", name}, {"reason", converted.error().message}});
      continue;
    }
    if (auto checked = config::check_config_value(name, converted->node()); !checked) {
      skipped.push_back({{"key", name}, {"reason", config::fmt_config_value_error(checked.error())}});
      continue;
    }
    pending.push_back({config::split_config_key(name), std::move(*converted)});
  }
  // One replacement of the file: a refused save writes none of the items, and neither the
  // reload nor the events follow it.
  if (auto saved = config::set_user_values(folders, pending); !saved) return fail(saved.error());
  if (!skipped.empty()) {
    log::warn(kTargetDispatch, "config.setItems 跳过 {} 个无效项（未登记/类型/枚举）: {}", skipped.size(), skipped.dump());
  }
  const bool needs_restart = state.host ? state.host->reload_config() : false;
  if (state.events) state.events->publish("config.changed", {{"needsRestart", needs_restart}, {"reason", "setItems"}});
  return json{{"applied", static_cast<uint64_t>(pending.size())}, {"needsRestart", needs_restart}, {"skipped", skipped}};
}

Result<json> config_get_defaults(const config::ConfigFolders& folders) {
  auto table = config::load_layer_table(folders.system);
  if (!table) return fail(table.error());
  return config::toml_to_json(*table);
}

json config_schema() {
  json fields = json::array();
  for (const config::ConfigKeySpec& spec : config::config_key_registry()) {
    json field = {{"key", spec.key}, {"type", config::config_value_kind_name(spec.kind)}};
    if (spec.kind == config::ConfigValueKind::enum_) {
      json options = json::array();
      for (std::string_view choice : spec.choices) options.push_back(choice);
      field["options"] = std::move(options);
    }
    fields.push_back(std::move(field));
  }
  return json{{"fields", std::move(fields)}};
}

// The old method published a reload and did nothing; the host really reloads now, and the event
// follows only a reload that took effect.
Result<json> config_reload(const ControlServerState& state) {
  if (state.host && state.host->reload_config()) return fail("配置无法加载，运行中的配置保持不变");
  if (state.events) state.events->publish("config.changed", {{"reason", "reload"}});
  return json{{"ok", true}};
}

json system_info(const ControlServerState& state, const config::ConfigFolders& folders) {
  return json{{"activeSchema", state.host ? state.host->active_schema() : std::string()},
              {"dataDir", folders.system ? repaired_utf8(path_to_utf8(*folders.system)) : std::string()},
              {"engine", kRpcVersion},
              {"platform", "windows"},
              {"running", true},
              {"variant", state.variant},
              {"version", kRpcVersion}};
}

json system_fonts(const ControlServerState& state) {
  json out = json::array();
  if (!state.host) return out;
  for (const FontFamily& font : state.host->list_font_families()) {
    out.push_back({{"display_name", font.display_name}, {"family", font.family}});
  }
  return out;
}

}  // namespace

Result<json> dispatch_request(const ControlServerState& state, const config::ConfigFolders& folders,
                              std::string_view method, const json& params) {
  if (method == "config.get") return effective_config_json(folders);
  if (method == "config.getItem") return config_get_item(folders, params);
  if (method == "config.setItems") return config_set_items(state, folders, params);
  if (method == "config.getDefaults") return config_get_defaults(folders);
  if (method == "config.schema") return config_schema();
  if (method == "config.reload") return config_reload(state);
  if (method == "system.info") return system_info(state, folders);
  if (method == "system.fonts") return system_fonts(state);
  if (method == "system.status") {
    return json{{"mode", state.host && state.host->is_chinese_mode() ? "chinese" : "english"}, {"running", true}};
  }
  if (method == "system.capabilities") return state.capabilities ? *state.capabilities : json::object();
  if (method == "system.notifyReload") return json{{"ok", true}};
  if (!state.host) return fail("unknown method: {}", method);
  return state.host->dispatch(method, params);
}

Result<json> dispatch_request(const ControlServerState& state, std::string_view method, const json& params) {
  // Finding the folders reads the file system (the portable marker, datadir.conf, the program's
  // path) on every call; the status poll and the data methods need none of it.
  constexpr std::string_view kMethodsWithFolders[] = {"config.get", "config.getItem", "config.setItems",
                                                      "config.getDefaults", "system.info"};
  if (std::find(std::begin(kMethodsWithFolders), std::end(kMethodsWithFolders), method) == std::end(kMethodsWithFolders)) {
    return dispatch_request(state, config::ConfigFolders{}, method, params);
  }
  return dispatch_request(state, config::process_config_folders(), method, params);
}

std::string answer_request(const ControlServerState& state, std::string body) {
  auto request = parse_request(body);
  std::string().swap(body);
  if (!request) {
    log::warn(kTargetDispatch, "RPC 请求解析失败: {}", request.error().message);
    return *encode_response(0, fail("invalid request: {}", request.error().message));
  }
  Result<json> outcome = fail("internal error");
  try {
    outcome = dispatch_request(state, request->method, request->params);
  } catch (const std::exception& e) {
    log::error(kTargetDispatch, "RPC 方法 {} 失败: {}", request->method, e.what());
    outcome = fail("internal error: {}", e.what());
  }
  request->params = nullptr;  // done with: not held beside the answer's text
  auto encoded = encode_response(request->id, outcome);
  if (!encoded) {
    log::error(kTargetDispatch, "RPC 响应编码失败: {}", encoded.error().message);
    return *encode_response(request->id, fail("RPC 响应编码失败: {}", repaired_utf8(encoded.error().message)));
  }
  if (encoded->size() > kMaxFrameBody) {
    log::error(kTargetDispatch, "RPC 响应过大: {} 字节", encoded->size());
    return *encode_response(request->id, fail("响应过大: {} 字节，上限 {} 字节", encoded->size(), kMaxFrameBody));
  }
  return std::move(*encoded);
}

}  // namespace kavelune::rpc
