#include "kavelune/config/config_migrate.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/hotkey.h"

namespace kavelune::config {
namespace {

constexpr std::string_view kTargetConfigMigrate = "kavelune::config";

std::string normalise_key(std::string_view text) { return to_lower(trim(text)); }

bool is_single_letter(std::string_view key) { return key.size() == 1 && key[0] >= 'a' && key[0] <= 'z'; }

std::string mix_label(const MixModeConfig& mode) { return fmt::format("schema.mix_modes[{}]", mode.id); }

void rewrite_primary_pinyin(Config& config) {
  for (MixModeConfig& mode : config.schema.mix_modes) {
    if (mode.id != "quick_mix") continue;
    std::ranges::replace(mode.members, std::string("pinyin"), std::string("$primary_pinyin"));
  }
}

void expand_quick_input(Config& config) {
  constexpr std::array<std::string_view, 4> kParts = {"quick_input.calc", "quick_input.number",
                                                      "quick_input.date", "quick_input.repeat"};
  for (MixModeConfig& mode : config.schema.mix_modes) {
    auto& members = mode.members;
    const auto bare = std::ranges::find(members, std::string_view("quick_input"));
    if (bare == members.end()) continue;
    std::vector<std::string> missing;
    for (std::string_view part : kParts) {
      if (std::ranges::find(members, part) == members.end()) missing.emplace_back(part);
    }
    const auto at = members.erase(bare);
    members.insert(at, missing.begin(), missing.end());
  }
}

// Removes letters from one lead-key list; "z" is remembered as the z action instead of warned.
void drop_letters(std::vector<std::string>& keys, std::string_view label, std::string_view action,
                  std::optional<std::string>& z_action) {
  std::erase_if(keys, [&](const std::string& raw) {
    const std::string key = normalise_key(raw);
    if (!is_single_letter(key)) return false;
    if (key == "z") {
      if (!z_action) z_action = std::string(action);
    } else {
      log::warn(kTargetConfigMigrate,
                "配置迁移：{} 的引导键 \"{}\" 已失效（字母不再作引导键），已移除。若需让某个字母进模式，请配 "
                "schema.codetable.z_key_action（仅支持 z）",
                label, key);
    }
    return true;
  });
}

void migrate_letters(Config& config) {
  std::optional<std::string> z_action;
  drop_letters(config.input.temp_pinyin.trigger_keys, "input.temp_pinyin", "temp_pinyin", z_action);
  for (MixModeConfig& mode : config.schema.mix_modes) {
    drop_letters(mode.trigger_keys, mix_label(mode), "mix:" + mode.id, z_action);
  }
  if (z_action && trim(config.schema.codetable.z_key_action).empty()) {
    config.schema.codetable.z_key_action = *z_action;
    log::info(kTargetConfigMigrate, "配置迁移：z 引导键 → schema.codetable.z_key_action = \"{}\"", *z_action);
  }
}

// Claims the keys of one list for `action` in the order of the activation chain; the list is
// emptied either way.
void claim(std::vector<std::string>& keys, std::string_view label, const std::string& action,
           std::map<std::string, std::string>& claims) {
  for (const std::string& raw : keys) {
    std::string key = normalise_key(raw);
    if (key.empty()) continue;
    if (const auto held = claims.find(key); held != claims.end()) {
      log::warn(kTargetConfigMigrate, "配置迁移：{0} 的引导键 {1} 与 {2} 争用，按激活链已归 {2}（该键在 {0} 上原本就静默失效）",
                label, key, held->second);
      continue;
    }
    claims.emplace(std::move(key), action);
  }
  keys.clear();
}

void move_lead_keys(Config& config) {
  std::map<std::string, std::string> claims;
  claim(config.input.temp_english.trigger_keys, "input.temp_english", "temp_english", claims);
  claim(config.input.temp_pinyin.trigger_keys, "input.temp_pinyin", "temp_pinyin", claims);
  for (MixModeConfig& mode : config.schema.mix_modes) {
    if (mode.id.empty()) {
      mode.trigger_keys.clear();
      continue;
    }
    claim(mode.trigger_keys, mix_label(mode), "mix:" + mode.id, claims);
  }
  auto& key_actions = config.keys.key_actions;
  for (const auto& [key, action] : claims) {
    if (!parse_hotkey(key)) {
      log::warn(kTargetConfigMigrate, "配置迁移：引导键 {} 无法解析为按键，已丢弃（动作 {}）", key, action);
    } else if (key_actions.contains(key)) {
      log::debug(kTargetConfigMigrate, "配置迁移：{} 已在 keys.key_actions 显式配置，保留用户设置", key);
    } else {
      key_actions.emplace(key, action);
      log::debug(kTargetConfigMigrate, "配置迁移：引导键 {} → keys.key_actions = {}", key, action);
    }
  }
}

std::string special_mode_name(const KeptValue& entry) {
  const auto* table = std::get_if<KeptValue::Table>(&entry.value);
  if (table == nullptr) return "?";
  const auto find = [&](std::string_view name) -> const KeptValue* {
    const auto found = std::ranges::find(*table, name, [](const auto& e) { return std::string_view(e.first); });
    return found == table->end() ? nullptr : &found->second;
  };
  const KeptValue* chosen = find("schema");
  if (chosen == nullptr) chosen = find("id");
  if (chosen == nullptr) return "?";
  const auto* text = std::get_if<std::string>(&chosen->value);
  return text ? *text : "?";
}

void drop_special_modes(Config& config) {
  auto& modes = config.schema.special_modes;
  if (modes.empty()) return;
  std::vector<std::string> names;
  for (const KeptValue& entry : modes) names.push_back(special_mode_name(entry));
  log::warn(kTargetConfigMigrate,
            "schema.special_modes 已废弃且不再生效（残留 {} 条：{}）。改法：在对应方案的 .schema.toml（或 "
            "schema_overrides/<id>.toml）加 [overlay] 段，引导键与直达热键写进 keys.key_actions（如 backslash = "
            "\"special:<方案id>\"）。详见 docs/redesign/overlay-mode-config.md",
            modes.size(), fmt::join(names, ", "));
  modes.clear();
}

}  // namespace

void migrate_config(Config& config) {
  if (config.ui.candidate.per_page == 0) config.ui.candidate.per_page = 7;
  rewrite_primary_pinyin(config);
  expand_quick_input(config);
  migrate_letters(config);
  move_lead_keys(config);
  drop_special_modes(config);
}

}  // namespace kavelune::config
