/*
 * Answers the requests of the control pipe. answer_request reads a body, finds the method in
 * kRouterMethods, runs its handler or passes the name to the host, and encodes the outcome within
 * the size limits. Handlers get the server state, the folders and the parameters through a
 * RouterCall. Configuration reads share one kept JSON document behind a mutex, while a change goes
 * to the file first, then to the host's reload, then out as an event. The host and the event hub
 * may be absent, so handlers test for them before use.
 */
#include "kavelune/rpc/control_router.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/config_json.h"
#include "kavelune/config/config_registry.h"
#include "kavelune/config/config_save.h"
#include "kavelune/config/toml_json.h"
#include "kavelune/rpc/frame.h"
#include "kavelune/rpc/params.h"
#include "kavelune/rpc/request.h"

namespace kavelune::rpc {
namespace {

using nlohmann::json;
constexpr std::string_view kTargetDispatch = "kavelune::rpc::dispatch";

// JSON text has to be valid UTF-8, so text that is not goes through a decode and an encode before
// it is put into an answer.
std::string repaired_utf8(std::string_view text) {
  return is_valid_utf8(text) ? std::string(text) : encode_utf8(decode_utf8(text));
}

// The bytes of each layer file, none where it cannot be read: the effective configuration is a
// function of these and of the folders alone.
struct LayerTexts {
  // The folders take part in the comparison, so a call with other folders does not get the kept
  // answer even when the file bytes are the same.
  std::optional<std::filesystem::path> system, user;
  std::optional<std::string> system_text, user_text;
  friend bool operator==(const LayerTexts&, const LayerTexts&) = default;
};

// A missing folder and an unreadable file both give no text, which differs from the empty text of
// an empty file. Deleting a layer file is therefore noticed as a change.
LayerTexts layer_texts(const config::ConfigFolders& folders) {
  const auto text_of = [](const std::optional<std::filesystem::path>& folder) -> std::optional<std::string> {
    if (!folder) return std::nullopt;
    Result<std::string> text = read_file(*folder / "config.toml");
    if (!text) return std::nullopt;
    return std::move(*text);
  };
  return {folders.system, folders.user, text_of(folders.system), text_of(folders.user)};
}

// The effective configuration as JSON, kept with the file bytes it was made from: the settings
// window reads it item by item, and parsing and serialising the whole configuration was nearly
// all an item cost. The files are read on every call, so a save or an edit by hand is seen at
// once, and the answer is the one a fresh load gives, byte for byte.
Result<std::shared_ptr<const json>> effective_config_json(const config::ConfigFolders& folders) {
  // Shared by the callers on all threads. `kept` is the answer for exactly `kept_texts`, so the
  // two are read and replaced together under the mutex.
  static std::mutex mutex;
  static LayerTexts kept_texts;
  static std::shared_ptr<const json> kept;
  // The files are read before the lock is taken, so a slow disk does not hold up other callers.
  LayerTexts texts = layer_texts(folders);
  {
    std::lock_guard lock(mutex);
    // Sharing a const document lets this caller go on reading it after another thread has replaced
    // `kept`.
    if (kept && texts == kept_texts) return kept;
  }
  // Loading runs without the lock. Two callers that both miss will both load; each returns its own
  // result, and the later one to store it is kept.
  auto config = config::load_config(folders);
  if (!config) return fail(config.error());
  Result<json> serialised = config::serialize_config_json_rpc(*config);
  if (!serialised) return fail(serialised.error());
  auto made = std::make_shared<const json>(std::move(*serialised));
  // A file that changed while it was loaded would tie these bytes to another file's answer.
  if (layer_texts(folders) == texts) {
    std::lock_guard lock(mutex);
    kept_texts = std::move(texts);
    kept = made;
  }
  // If the files changed during the load, this answer is still returned but not kept, and the next
  // call compares the files again.
  return made;
}

// One call of a method this router serves.
struct RouterCall {
  // References only: the caller has to keep all three objects alive until the handler returns.
  const ControlServerState& state;
  const config::ConfigFolders& folders;
  const json& params;
};

Result<json> config_get(const RouterCall& call) {
  auto all = effective_config_json(call.folders);
  if (!all) return fail(all.error());
  // Copies the whole document, since the kept one is shared and must not change.
  return **all;
}

Result<json> config_get_item(const RouterCall& call) {
  const std::string* key = find_string_param(call.params, "key");
  if (!key) return fail("invalid_params: key missing");
  const std::string& name = *key;
  // Checked before the walk, so that a key nobody registered gets a different error from a
  // registered key that the effective configuration does not hold.
  if (!config::is_registered_config_key(name)) return fail("invalid_config: 键 '{}' 未登记", echoed_text(name));
  auto all = effective_config_json(call.folders);
  if (!all) return fail(all.error());
  // Points into the shared document, so `all` has to stay in scope as long as `at` is used.
  const json* at = all->get();
  // Goes down one object for each segment: ui.candidate.per_page visits `ui`, then `candidate`,
  // then takes the value of `per_page`.
  for (const std::string& segment : config::split_config_key(name)) {
    if (!at->is_object()) return fail("config 缺少键 {}", echoed_text(name));
    auto next = at->find(segment);
    if (next == at->end()) return fail("config 缺少键 {}", echoed_text(name));
    at = &*next;
  }
  return json{{"key", name}, {"value", *at}};
}

Result<json> config_set_items(const RouterCall& call) {
  const json* items = find_array_param(call.params, "items");
  if (!items) return fail("invalid_params: items missing");
  // The loop only collects. Nothing is written until every item has been looked at, so a missing
  // key in the last item fails the call with the earlier items unsaved.
  std::vector<config::UserValue> pending;
  json skipped = json::array();
  for (const json& item : *items) {
    const std::string* key = find_string_param(item, "key");
    if (!key) return fail("invalid_params: item.key missing");
    const std::string& name = *key;
    const json* value = find_param(item, "value");
    // A missing value is treated as null, which the conversion refuses: the item lands in
    // `skipped` with a reason and the call goes on.
    auto converted = config::json_to_toml(value ? *value : json());
    if (!converted) {
      skipped.push_back({{"key", name}, {"reason", converted.error().message}});
      continue;
    }
    // Looks at each item by itself: registration, type and enum choice. A value that passes here
    // can still make the whole configuration unloadable, such as -1 for ui.candidate.per_page;
    // then the save below refuses the entire batch.
    if (auto checked = config::check_config_value(name, converted->node()); !checked) {
      skipped.push_back({{"key", name}, {"reason", config::fmt_config_value_error(checked.error())}});
      continue;
    }
    pending.push_back({config::split_config_key(name), std::move(*converted)});
  }
  // One replacement of the file: a refused save writes none of the items, and neither the
  // reload nor the events follow it.
  if (auto saved = config::set_user_values(call.folders, pending); !saved) return fail(saved.error());
  if (!skipped.empty()) {
    // The file is already saved here, so an exception from the dump would cost the reload and the
    // event. The list quotes the caller's keys, hence the replace handler for invalid UTF-8 and
    // the cut to kMaxErrorText.
    log::warn(kTargetDispatch, "config.setItems 跳过 {} 个无效项（未登记/类型/枚举）: {}", skipped.size(),
              echoed_text(skipped.dump(-1, ' ', false, json::error_handler_t::replace), kMaxErrorText));
  }
  const ControlServerState& state = call.state;
  // reload_config returns true when the new configuration did not take effect, which config.reload
  // reports as an error. Here the values are saved already, so it becomes a hint to restart.
  const bool needs_restart = state.host ? state.host->reload_config() : false;
  if (state.events) state.events->publish("config.changed", {{"needsRestart", needs_restart}, {"reason", "setItems"}});
  // `applied` counts the items handed to the save, not the lines in the file: a value equal to the
  // system layer's is counted though the file does not keep it.
  return json{{"applied", static_cast<uint64_t>(pending.size())}, {"needsRestart", needs_restart}, {"skipped", skipped}};
}

Result<json> config_get_defaults(const RouterCall& call) {
  // Reads the system layer alone, past the kept document, so the user's own settings do not show.
  auto table = config::load_layer_table(call.folders.system);
  if (!table) return fail(table.error());
  return config::toml_to_json(*table);
}

Result<json> config_schema(const RouterCall&) {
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
Result<json> config_reload(const RouterCall& call) {
  const ControlServerState& state = call.state;
  // True means failure. Returning before the publish keeps listeners from hearing of a reload that
  // did not happen. Without a host the event is published and the answer is ok.
  if (state.host && state.host->reload_config()) return fail("配置无法加载，运行中的配置保持不变");
  if (state.events) state.events->publish("config.changed", {{"reason", "reload"}});
  return json{{"ok", true}};
}

Result<json> system_info(const RouterCall& call) {
  const ControlServerState& state = call.state;
  const config::ConfigFolders& folders = call.folders;
  // `dataDir` is the system folder, or empty text without one. A Windows path may hold unpaired
  // surrogates, which is why it is repaired before it goes into JSON.
  return json{{"activeSchema", state.host ? state.host->active_schema() : std::string()},
              {"dataDir", folders.system ? repaired_utf8(path_to_utf8(*folders.system)) : std::string()},
              {"engine", kRpcVersion},
              {"platform", "windows"},
              {"running", true},
              {"variant", state.variant},
              {"version", kRpcVersion}};
}

Result<json> system_fonts(const RouterCall& call) {
  const ControlServerState& state = call.state;
  json out = json::array();
  if (!state.host) return out;
  for (const FontFamily& font : state.host->list_font_families()) {
    out.push_back({{"display_name", font.display_name}, {"family", font.family}});
  }
  return out;
}

Result<json> system_status(const RouterCall& call) {
  // Without a host the mode is reported as english.
  const bool chinese = call.state.host && call.state.host->is_chinese_mode();
  return json{{"mode", chinese ? "chinese" : "english"}, {"running", true}};
}

Result<json> system_capabilities(const RouterCall& call) {
  return call.state.capabilities ? *call.state.capabilities : json::object();
}

// Only acknowledges: neither the host nor the event hub is touched. config.reload is the method
// that reloads.
Result<json> system_notify_reload(const RouterCall&) { return json{{"ok", true}}; }

struct RouterMethod {
  std::string_view name;
  Result<json> (*run)(const RouterCall& call);
  // Finding the folders reads the file system (the portable marker, datadir.conf, the program's
  // path) on every call; the status poll and the data methods need none of it.
  bool reads_folders = false;
};

// A handler that uses call.folders needs the `true`; without it the overload that finds the
// folders itself passes an empty ConfigFolders. The order of the rows is the order in which
// router_method_names lists them.
constexpr RouterMethod kRouterMethods[] = {
    {"config.get", config_get, true},
    {"config.getItem", config_get_item, true},
    {"config.setItems", config_set_items, true},
    {"config.getDefaults", config_get_defaults, true},
    {"config.schema", config_schema},
    {"config.reload", config_reload},
    {"system.info", system_info, true},
    {"system.fonts", system_fonts},
    {"system.status", system_status},
    {"system.capabilities", system_capabilities},
    {"system.notifyReload", system_notify_reload},
};

// Null means that the name is not served here and goes to the host. The pointer leads into the
// constant table and stays valid.
const RouterMethod* find_router_method(std::string_view name) {
  for (const RouterMethod& m : kRouterMethods) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

Result<json> run_or_hand_on(const RouterMethod* served, const ControlServerState& state,
                            const config::ConfigFolders& folders, std::string_view method, const json& params) {
  if (served) return served->run(RouterCall{state, folders, params});
  if (!state.host) return fail("unknown method: {}", echoed_text(method));
  return state.host->dispatch(method, params);
}

}  // namespace

// The views refer to string literals of the table, so callers may keep them.
std::vector<std::string_view> router_method_names() {
  std::vector<std::string_view> names;
  for (const RouterMethod& m : kRouterMethods) names.push_back(m.name);
  return names;
}

Result<json> dispatch_request(const ControlServerState& state, const config::ConfigFolders& folders,
                              std::string_view method, const json& params) {
  return run_or_hand_on(find_router_method(method), state, folders, method, params);
}

Result<json> dispatch_request(const ControlServerState& state, std::string_view method, const json& params) {
  const RouterMethod* served = find_router_method(method);
  if (!served || !served->reads_folders) return run_or_hand_on(served, state, config::ConfigFolders{}, method, params);
  return run_or_hand_on(served, state, config::process_config_folders(), method, params);
}

std::string answer_request(const ControlServerState& state, std::string body) {
  auto request = parse_request(body);
  // Swapping with an empty string frees the buffer at once, which clear() need not do. `request`
  // must therefore own its text and not point into `body`.
  std::string().swap(body);
  if (!request) {
    log::warn(kTargetDispatch, "RPC 请求解析失败: {}", request.error().message);
    return *encode_response(0, fail("invalid request: {}", request.error().message));
  }
  Result<json> outcome = fail("internal error");
  // An exception from a handler or the host becomes an error answer under the request's id, so the
  // client waiting for that id still hears back.
  try {
    outcome = dispatch_request(state, request->method, request->params);
  } catch (const std::exception& e) {
    log::error(kTargetDispatch, "RPC 方法 {} 失败: {}", echoed_text(request->method), e.what());
    outcome = fail("internal error: {}", e.what());
  }
  request->params = nullptr;  // done with: not held beside the answer's text
  // Applies to the host's errors too, whose length is not bounded by this router.
  if (!outcome && outcome.error().message.size() > kMaxErrorText) {
    outcome = fail("{}", echoed_text(outcome.error().message, kMaxErrorText));
  }
  auto encoded = encode_response(request->id, outcome);
  if (!encoded) {
    log::error(kTargetDispatch, "RPC 响应编码失败: {}", encoded.error().message);
    // The message may quote the very bytes that could not be encoded. It is repaired first,
    // because this second encoding is dereferenced without a check.
    return *encode_response(request->id, fail("RPC 响应编码失败: {}", repaired_utf8(encoded.error().message)));
  }
  // Measured on the encoded text, as that is what the frame carries. A body of exactly
  // kMaxFrameBody bytes still goes out; a larger one is swapped for a short error, which the
  // client can read where it would refuse the oversized frame.
  if (encoded->size() > kMaxFrameBody) {
    log::error(kTargetDispatch, "RPC 响应过大: {} 字节", encoded->size());
    return *encode_response(request->id, fail("响应过大: {} 字节，上限 {} 字节", encoded->size(), kMaxFrameBody));
  }
  return std::move(*encoded);
}

}  // namespace kavelune::rpc
