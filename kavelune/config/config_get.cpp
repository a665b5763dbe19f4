#include "kavelune/config/config_get.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "kavelune/base/toml.h"
#include "kavelune/config/config_json.h"
#include "kavelune/config/config_save.h"
#include "kavelune/config/data_dirs.h"

namespace kavelune::config {

namespace {

// Held across a toggle's read and save, and by every set, so a toggle reads the value it steps.
std::mutex& config_value_edit_mutex() {
  static std::mutex mutex;
  return mutex;
}

Result<void> save_config_text_unlocked(const ConfigFolders& folders, std::string_view key, std::string_view text) {
  auto value = parse_config_value(key, text);
  if (!value) return fail(value.error());
  if (auto kind = check_config_value(key, value->node()); !kind) return fail("{}", fmt_config_value_error(kind.error()));
  return set_user_value(folders, split_config_key(key), *value);
}

Result<std::string> registered_value_text(const ConfigFolders& folders, std::string_view key) {
  if (!find_config_key(key)) return fail("未登记的配置键: {}", key);
  auto value = config_get_json(folders, key);
  if (!value) return fail(value.error());
  if (value->is_string()) return value->get<std::string>();
  // Texts held in the files are UTF-8 already; a stray byte is replaced rather than thrown on.
  return value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Result<nlohmann::json> config_get_json(const ConfigFolders& folders, std::string_view key) {
  Result<Config> config = load_config(folders);
  if (!config) return fail(config.error());
  Result<nlohmann::json> root = serialize_config_json_rpc(*config);
  if (!root) return fail(root.error());
  return find_config_json_value(*root, key);
}

Result<nlohmann::json> config_get_json(std::string_view key) {
  Result<nlohmann::json> root = [] () -> Result<nlohmann::json> {
    Result<Config> config = load_config(system_data_dir());
    if (!config) return fail(config.error());
    return serialize_config_json_rpc(*config);
  }();
  if (!root) return fail(root.error());
  return find_config_json_value(*root, key);
}

Result<std::string> config_get_value(const ConfigFolders& folders, std::string_view key) {
  return registered_value_text(folders, key);
}

Result<void> config_set_value(const ConfigFolders& folders, std::string_view key, std::string_view text) {
  std::lock_guard lock(config_value_edit_mutex());
  return save_config_text_unlocked(folders, key, text);
}

std::optional<std::string> next_toggle_text(const ConfigKeySpec& spec, std::string_view current) {
  if (spec.kind == ConfigValueKind::bool_) return std::string(current == "true" ? "false" : "true");
  if (spec.kind != ConfigValueKind::enum_ || spec.choices.empty()) return std::nullopt;
  for (size_t i = 0; i < spec.choices.size(); ++i) {
    if (spec.choices[i] == current) return std::string(spec.choices[(i + 1) % spec.choices.size()]);
  }
  return std::string(spec.choices.front());
}

Result<std::string> config_toggle_value(const ConfigFolders& folders, std::string_view key) {
  const ConfigKeySpec* spec = find_config_key(key);
  if (!spec) return fail("未登记的配置键: {}", key);
  std::lock_guard lock(config_value_edit_mutex());
  auto current = registered_value_text(folders, key);
  if (!current) return current;
  std::optional<std::string> next = next_toggle_text(*spec, *current);
  if (!next) return fail("config.toggle 仅支持 bool / 枚举键: {}", key);
  if (auto saved = save_config_text_unlocked(folders, key, *next); !saved) return fail(saved.error());
  return std::move(*next);
}

}  // namespace kavelune::config
