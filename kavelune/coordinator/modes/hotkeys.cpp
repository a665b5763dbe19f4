// The hotkey actions the key road carries out itself: entering temporary pinyin or a special
// mode, toggling and switching schemes, and the plain mode toggles.
#include "kavelune/base/log.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/modes/modes_feature.h"

namespace kavelune::coordinator::modes {

namespace {

// "enter_special:", "toggle_schema:" and "switch_schema:" are all 14 bytes long.
std::optional<std::string_view> after_prefix(std::string_view action, std::string_view prefix) {
  if (action.size() < 14 || action.substr(0, 14) != prefix) return std::nullopt;
  return action.substr(14);
}

}  // namespace

std::optional<KeyAction> ModesFeature::run_hotkey(std::string_view action, const KeyEvent&) {
  auto chinese = [&] {
    Coordinator::InputLock lock(core_.input_mutex_);
    return core_.input_.chinese_mode;
  };
  auto status = [&] { return KeyAction{bridge::StatusUpdate{core_.build_status_update()}}; };

  if (action == "enter_temp_pinyin") {
    if (!chinese()) return std::nullopt;
    Coordinator::InputLock lock(core_.input_mutex_);
    InputState& s = core_.input_;
    if (s.exclusive_mode == ExclusiveMode::TempPinyin) return bridge::Consumed{};
    const auto scheme = core_.engines_->temp_pinyin_schema();
    if (!scheme) return bridge::Consumed{};
    // Another mode's candidates are not normal candidates: that mode is left as it is abandoned.
    if (s.exclusive_mode != ExclusiveMode::None) reset_exclusive_modes(s);
    return commit_and_enter_temp_pinyin(s, 0, *scheme);
  }
  if (auto name = after_prefix(action, "enter_special:")) {
    if (!chinese()) return std::nullopt;
    const auto index = core_.engines_->schema_index(*name);
    Coordinator::InputLock lock(core_.input_mutex_);
    InputState& s = core_.input_;
    if (!index || *index > 255) return bridge::Consumed{};
    if (s.exclusive_mode == ExclusiveMode::Special && s.exclusive_index == *index) return bridge::Consumed{};
    const auto list = core_.engines_->list_schemas();
    if (*index >= list.size() || !core_.engines_->engine_for(list[*index].id)) return bridge::Consumed{};
    if (s.exclusive_mode != ExclusiveMode::None) reset_exclusive_modes(s);
    return commit_and_enter_special(s, static_cast<uint8_t>(*index), 0);
  }
  if (auto id = after_prefix(action, "toggle_schema:")) {
    toggle_schema(std::string(*id), 0);
    return status();
  }
  if (auto id = after_prefix(action, "switch_schema:")) {
    switch_schema_to(std::string(*id), "Switched to schema");
    return status();
  }
  return run_hotkey_action(action);
}

std::optional<KeyAction> ModesFeature::run_hotkey_action(std::string_view action) {
  if (action == "toggle_mode") {
    bridge::ModeChange change = core_.toggle_mode();
    return bridge::StatusUpdate{*change.status};
  }
  if (action == "switch_engine") {
    auto next = core_.engines_->cycle_schema();
    if (!next) return std::nullopt;
    activate_schema(*next, "Cycled to schema");
    return bridge::StatusUpdate{core_.build_status_update()};
  }
  bool known = true;
  {
    Coordinator::InputLock lock(core_.input_mutex_);
    InputState& s = core_.input_;
    if (action == "toggle_punct") s.chinese_punct = !s.chinese_punct;
    else if (action == "toggle_full_width") s.full_width = !s.full_width;
    else if (action == "toggle_s2t") s.s2t = !s.s2t;
    else if (action == "toggle_toolbar") s.toolbar_visible = !s.toolbar_visible;
    else known = false;
  }
  if (!known) return std::nullopt;
  core_.broadcast_status();
  core_.refresh_mode_indicator();
  return bridge::StatusUpdate{core_.build_status_update()};
}

bool ModesFeature::candidate_op_key(InputState&, const KeyEvent&) {
  // Pinning and deleting a candidate by Ctrl with a digit need the candidate operations, which
  // are not part of this feature: the key goes on down the road.
  return false;
}

}  // namespace kavelune::coordinator::modes
