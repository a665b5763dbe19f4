// Scheme toggling with its way back, the common tail of every scheme switch, and the
// per-application memory of the Chinese mode.
#include "kavelune/base/toml.h"

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/config_save.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/modes/modes_feature.h"

namespace kavelune::coordinator::modes {

void ModesFeature::toggle_schema(const std::string& target, uint32_t trigger_vk) {
  auto& engines = *core_.engines_;
  const std::string before = engines.current_schema_id();
  if (before == target) {
    std::optional<ToggleSource> source;
    {
      std::lock_guard lock(toggle_mutex_);
      source = std::move(toggle_);
      toggle_.reset();
    }
    if (source && source->generation == engines.switch_count()) {
      switch_schema_to(source->source, "Switched to schema");
      return;
    }
    log::debug(kLogTarget, "toggle_schema: 已在 {} 且无有效来源，不动作", target);
    return;
  }
  switch_schema_to(target, "Switched to schema");
  if (engines.current_schema_id() == target) {
    std::lock_guard lock(toggle_mutex_);
    toggle_ = ToggleSource{before, engines.switch_count(), trigger_vk};
  }
}

std::optional<ToggleSource> ModesFeature::toggle_source() {
  std::lock_guard lock(toggle_mutex_);
  return toggle_;
}

bool ModesFeature::switch_schema_to(const std::string& id, std::string_view reason) {
  if (!core_.engines_->switch_schema(id)) {
    log::debug(kLogTarget, "switch_schema_to: {} 无法切换", id);
    return false;
  }
  activate_schema(id, reason);
  return true;
}

void ModesFeature::activate_schema(const std::string& id, std::string_view reason) {
  const auto bundle = cfg();
  const config::Config& c = bundle->config;
  // Caps Lock is switched off for a mode switch only by the key injector, which this build
  // does not have: the switch never reports it.
  const bool caps_cancelled = false;
  bool forced = false;
  std::array<bool, 3> modes{};
  {
    Coordinator::InputLock lock(core_.input_mutex_);
    InputState& s = core_.input_;
    forced = c.input.capslock.cancel_on_mode_switch ? (caps_cancelled || !s.chinese_mode) : caps_cancelled;
    if (forced) {
      s.chinese_mode = true;
      if (c.input.punct.follow_mode) s.chinese_punct = true;
    }
    // A mode left open across the switch would convert with the old scheme's leftovers.
    reset_exclusive_modes(s);
    s.composition.clear();
    s.candidates.clear();
    s.preedit.clear();
    modes = {s.chinese_mode, s.full_width, s.chinese_punct};
  }
  if (forced) {
    save_app_state(true);
    core_.persist_mode_state(modes);
  }
  core_.hide_candidates_now();
  core_.broadcast_status();
  core_.refresh_mode_indicator();
  {
    Coordinator::InputLock lock(core_.input_mutex_);
    core_.notify_toolbar(core_.input_);
  }
  log::info(kLogTarget, "{}: {}", reason, id);
  if (!core_.parts_.user_data_dir) return;
  const config::ConfigFolders folders{core_.parts_.system_data_dir, core_.parts_.user_data_dir};
  auto saved = config::set_user_value(folders, {"schema", "active"},
                                      config::TomlValue(std::make_unique<toml::value<std::string>>(id)));
  if (!saved) log::warn(kLogTarget, "{}: 持久化 schema.active 失败: {}", reason, saved.error().message);
}

void ModesFeature::save_app_state(bool chinese) {
  if (to_lower(cfg()->config.input.default_.state_scope) != "app") return;
  std::lock_guard lock(app_modes_mutex_);
  if (focused_process_.empty()) return;
  app_modes_[focused_process_] = chinese ? 1 : 0;
}

void ModesFeature::set_focused_process(std::string name) {
  std::lock_guard lock(app_modes_mutex_);
  focused_process_ = std::move(name);
}

std::optional<uint8_t> ModesFeature::app_mode(std::string_view process_name) {
  std::lock_guard lock(app_modes_mutex_);
  auto it = app_modes_.find(std::string(process_name));
  if (it == app_modes_.end()) return std::nullopt;
  return it->second;
}

}  // namespace kavelune::coordinator::modes
