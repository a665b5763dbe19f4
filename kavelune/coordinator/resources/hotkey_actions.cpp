#include "kavelune/coordinator/resources/hotkey_actions.h"

#include <array>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bridge/push.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/config/hotkey.h"
#include "kavelune/config/toml_value.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/resources/hot_reload.h"
#include "kavelune/coordinator/resources/resources_log_target.h"
#include "kavelune/coordinator/resources/mounts.h"
#include "kavelune/coordinator/resources/system_keys.h"
#include "kavelune/engine/engine_manager.h"

namespace kavelune::coordinator::resources {

namespace {

void deliver_commit(Coordinator& c, const bridge::ModeChange& change) {
  const std::shared_ptr<bridge::PushRegistry>& push = CoreAccess::parts(c).push;
  if (!change.committed_text.empty() && push) {
    const bool chinese = change.status ? change.status->chinese_mode : false;
    bridge::push_commit(*push, bridge::encode_insert_text(change.committed_text, std::nullopt, true, chinese, false, false));
  }
}

}  // namespace

bridge::ModeChange toggle_mode_and_deliver(Coordinator& c, KeyTurn& key) {
  bridge::ModeChange change = c.toggle_mode(key);
  deliver_commit(c, change);
  return change;
}

bridge::ModeChange toggle_mode_and_deliver(Coordinator& c) {
  KeyTurn key = CoreAccess::off_road(c);
  return toggle_mode_and_deliver(c, key);
}

std::string toggle_mode_delivering(Coordinator& c) { return toggle_mode_and_deliver(c).committed_text; }

std::optional<bridge::StatusUpdateData> run_hotkey_action(Coordinator& c, std::string_view action) {
  KeyTurn key = CoreAccess::turn_of(c, bridge::KeyEvent{});
  return run_hotkey_action(c, action, key);
}

std::optional<bridge::StatusUpdateData> run_hotkey_action(Coordinator& c, std::string_view action, KeyTurn& key) {
  if (action == "toggle_full_width") return CoreAccess::flip_mode_flag(c, ModeFlag::full_width, key);
  if (action == "toggle_punct") return CoreAccess::flip_mode_flag(c, ModeFlag::punct, key);
  if (action == "toggle_mode") return toggle_mode_and_deliver(c, key).status;
  if (action == "switch_engine") {
    if (auto next = c.engines().cycle_schema()) return activate_schema(c, *next, "Cycled to schema", key);
  } else if (action == "toggle_s2t") {
    CoreResources& res = CoreAccess::resources(c);
    bool loaded = false;
    {
      std::lock_guard lock(res.s2t_mutex);
      loaded = res.s2t != nullptr;
    }
    if (loaded) return CoreAccess::flip_mode_flag(c, ModeFlag::s2t, key);
    CoreAccess::ui(c).show_toast({"简繁数据缺失", 2500, ToastKind::error, ToastPosition::bottom_center});
  } else if (action == "open_settings") {
    (void)CoreAccess::seams(c).menu->open_settings_page(std::nullopt, {});
  } else if (action == "toggle_toolbar") {
    return toggle_toolbar(c, key);
  } else if (action == "take_screenshot") {
    if (const auto& user = CoreAccess::parts(c).user_data_dir) {
      CoreAccess::ui(c).take_screenshot(path_to_utf8(*user / "screenshots"));
    }
  } else {
    log::debug(kLogTarget, "Unhandled hotkey action: {}", action);
    return std::nullopt;
  }
  return c.build_status_update(key);
}

void drop_input_for_scheme_switch(Coordinator& c, InputState& s) {
  if (s.exclusive_mode != ExclusiveMode::None) {
    CoreAccess::seams(c).modes->reset_exclusive_modes(s);
    s.exclusive_mode = ExclusiveMode::None;
  }
  CoreAccess::reset_normal_state(c, s);
}

void drop_input_for_scheme_switch(Coordinator& c) {
  CoreAccess::with_input(c, [&](InputState& s) { drop_input_for_scheme_switch(c, s); });
  CoreAccess::hide_candidates(c);
}

void switch_schema_to(Coordinator& c, std::string_view id) {
  KeyTurn key = CoreAccess::turn_of(c, bridge::KeyEvent{});
  switch_schema_to(c, id, key);
}

std::optional<bridge::StatusUpdateData> switch_schema_to(Coordinator& c, std::string_view id, KeyTurn& key) {
  engine::EngineManager& engines = c.engines();
  if (engines.current_schema_id() == id) return std::nullopt;
  if (engines.switch_schema(id)) return activate_schema(c, std::string(id), "Switched to schema", key);
  std::string name = engines.schema_name(id);
  if (name.empty()) name = std::string(id);
  CoreAccess::show_mode_indicator(c, name + "加载失败", key);
  return std::nullopt;
}

bridge::StatusUpdateData activate_schema(Coordinator& c, const std::string& id, std::string_view reason) {
  KeyTurn key = CoreAccess::turn_of(c, bridge::KeyEvent{});
  return activate_schema(c, id, reason, key);
}

bridge::StatusUpdateData activate_schema(Coordinator& c, const std::string& id, std::string_view reason, KeyTurn& key) {
  mount_chaizi_dict(c);
  mount_comment_dicts(c);
  const bool caps_cancelled = cancel_on_mode_switch(c, key);
  const config::Config& settings = key.cfg().config;
  bool forced = false;
  // The switch and what it shows in one section: the new scheme's status, tip and toolbar.
  const ModeShown shown = CoreAccess::with_input(c, key, [&](InputState& s) {
    forced = settings.input.capslock.cancel_on_mode_switch ? (caps_cancelled || !s.chinese_mode) : caps_cancelled;
    if (forced) {
      s.chinese_mode = true;
      if (settings.input.punct.follow_mode) s.chinese_punct = true;
    }
    drop_input_for_scheme_switch(c, s);
    key.settle(s);
    CoreAccess::hide_candidates(c, s);
    return CoreAccess::mode_shown_of(c, s, key.cfg());
  });
  if (forced) {
    CoreAccess::save_app_state(c, true);
    CoreAccess::show_mode_flip(c, shown, key.cfg());
  } else {
    CoreAccess::show_mode_change(c, shown, key.cfg());
  }
  log::info(kLogTarget, "{}: {}", reason, id);
  if (auto saved = save_user_setting(c, {"schema", "active"}, config::TomlValue::of_text(id));
      !saved) {
    log::warn(kLogTarget, "{}: 持久化 schema.active 失败: {}", reason, saved.error().message);
  }
  c.update_config([&](config::Config& cfg) { cfg.schema.active = id; });
  return shown.status;
}

std::vector<GlobalHotkey> global_hotkey_entries(const config::Config& config) {
  const config::KeysConfig& k = config.keys;
  const std::array<std::pair<std::string_view, const std::string*>, 7> keyed = {{
      {"switch_engine", &k.switch_engine},
      {"toggle_full_width", &k.toggle_full_width},
      {"toggle_punct", &k.toggle_punct},
      {"toggle_toolbar", &k.toggle_toolbar},
      {"open_settings", &k.open_settings},
      {"take_screenshot", &k.take_screenshot},
      {"toggle_s2t", &k.toggle_s2t},
  }};
  std::vector<GlobalHotkey> out;
  for (const std::string& action : k.global_hotkeys) {
    const std::string* key = nullptr;
    for (const auto& [name, setting] : keyed) {
      if (name == action) key = setting;
    }
    if (!key) {
      log::warn(kLogTarget, "global_hotkeys: 不支持的动作 {}，忽略", action);
      continue;
    }
    const auto hotkey = config::parse_hotkey(*key);
    if (!hotkey) {
      log::warn(kLogTarget, "global_hotkeys: {} 的热键 {} 解析失败，忽略", action, *key);
      continue;
    }
    // Hotkey flags (shift 1, ctrl 2, alt 4, win 8) to the system's (alt 1, ctrl 2, shift 4, win 8).
    uint32_t mods = 0;
    if (hotkey->modifiers & 1) mods |= 0x4;
    if (hotkey->modifiers & 2) mods |= 0x2;
    if (hotkey->modifiers & 4) mods |= 0x1;
    if (hotkey->modifiers & 8) mods |= 0x8;
    out.push_back({action, static_cast<int32_t>(out.size() + 1), mods, hotkey->vk});
  }
  return out;
}

void sync_global_hotkeys(Coordinator& c) {
  std::vector<GlobalHotkey> entries = global_hotkey_entries(c.config_snapshot()->config);
  log::debug(kLogTarget, "sync_global_hotkeys: {} entries", entries.size());
  CoreAccess::ui(c).register_global_hotkeys(std::move(entries));
}

void toggle_toolbar(Coordinator& c) {
  KeyTurn key = CoreAccess::turn_of(c, bridge::KeyEvent{});
  (void)toggle_toolbar(c, key);
}

bridge::StatusUpdateData toggle_toolbar(Coordinator& c, KeyTurn& key) {
  // The flip, the toolbar told and the status read in one section.
  const ModeShown shown = CoreAccess::with_input(c, key, [&](InputState& s) {
    s.toolbar_visible = !s.toolbar_visible;
    key.settle(s);
    return CoreAccess::mode_shown_of(c, s, key.cfg());
  });
  const bool visible = shown.status.toolbar_visible;
  (void)save_user_setting(c, {"ui", "toolbar", "visible"}, config::TomlValue::of_bool(visible));
  c.update_config([&](config::Config& cfg) { cfg.ui.toolbar.visible = visible; });
  CoreAccess::clear_mode_tip(c);
  return shown.status;
}

void toggle_s2t(Coordinator& c, bool enabled) {
  if (auto saved = save_user_setting(c, {"input", "s2t", "enabled"}, config::TomlValue::of_bool(enabled)); !saved) {
    log::warn(kLogTarget, "toggle_s2t: 持久化 input.s2t.enabled 失败: {}", saved.error().message);
  }
  c.update_config([&](config::Config& cfg) { cfg.input.s2t.enabled = enabled; });
  CoreAccess::clear_mode_tip(c);
}

}  // namespace kavelune::coordinator::resources
