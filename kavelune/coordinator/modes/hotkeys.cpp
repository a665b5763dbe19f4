// The hotkey actions the key road carries out itself: entering temporary pinyin or a special
// mode, toggling and switching schemes, and the plain mode toggles.
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/command_candidates.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/learning/word_code.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/modes/modes_feature.h"
#include "kavelune/coordinator/resources/hotkey_actions.h"
#include "kavelune/store/store.h"

namespace kavelune::coordinator::modes {

namespace {

// "enter_special:", "toggle_schema:" and "switch_schema:" are all 14 bytes long.
std::optional<std::string_view> after_prefix(std::string_view action, std::string_view prefix) {
  if (action.size() < 14 || action.substr(0, 14) != prefix) return std::nullopt;
  return action.substr(14);
}

}  // namespace

std::optional<KeyAction> ModesFeature::run_hotkey(std::string_view action, const KeyEvent& ev) {
  KeyTurn key = CoreAccess::turn_of(core_, ev);
  return run_hotkey(action, key);
}

// An action that enters a mode or opens the add-word panel runs in one section, the key's own when
// it still holds it; the status an action answers with is the one its section read.
std::optional<KeyAction> ModesFeature::run_hotkey(std::string_view action, KeyTurn& key) {
  // A key that holds its section reads the mode there and keeps it for the action.
  auto chinese = [&] {
    if (key.holds_input()) return key.input().chinese_mode;
    return CoreAccess::with_input(core_, key, [](InputState& s) { return s.chinese_mode; });
  };
  // The action's one section, which makes the key's last change to the input.
  auto in_section = [&](auto&& f) {
    return CoreAccess::with_input(core_, key, [&](InputState& s) {
      std::optional<KeyAction> reply = f(s);
      key.settle(s);
      return reply;
    });
  };
  auto status = [&](std::optional<bridge::StatusUpdateData> shown) {
    return KeyAction{bridge::StatusUpdate{shown ? std::move(*shown) : core_.build_status_update(key)}};
  };

  if (action == "enter_temp_pinyin") {
    if (!chinese()) return std::nullopt;
    return in_section([&](InputState& s) -> std::optional<KeyAction> {
      if (s.exclusive_mode == ExclusiveMode::TempPinyin) return bridge::Consumed{};
      const auto scheme = core_.engines().temp_pinyin_schema();
      if (!scheme) return bridge::Consumed{};
      // Another mode's candidates are not normal candidates: that mode is left as it is abandoned.
      if (s.exclusive_mode != ExclusiveMode::None) reset_exclusive_modes(s);
      return commit_and_enter_temp_pinyin(s, 0, *scheme, key.cfg());
    });
  }
  if (action == "add_word") {
    if (!chinese()) return std::nullopt;
    return in_section(
        [&](InputState& s) -> std::optional<KeyAction> { return begin_add_word_from_commits(s, key.cfg()); });
  }
  if (action == "open_add_word_dialog") {
    return in_section(
        [&](InputState& s) -> std::optional<KeyAction> { return learning::open_add_word_dialog(core_, s); });
  }
  if (auto name = after_prefix(action, "enter_special:")) {
    if (!chinese()) return std::nullopt;
    const auto index = core_.engines().schema_index(*name);
    return in_section([&](InputState& s) -> std::optional<KeyAction> {
      if (!index || *index > 255) return bridge::Consumed{};
      if (s.exclusive_mode == ExclusiveMode::Special && s.exclusive_index == *index) return bridge::Consumed{};
      if (!special_enterable(*index)) return bridge::Consumed{};
      if (s.exclusive_mode != ExclusiveMode::None) reset_exclusive_modes(s);
      return commit_and_enter_special(s, static_cast<uint8_t>(*index), 0, key.cfg());
    });
  }
  if (auto id = after_prefix(action, "toggle_schema:")) return status(toggle_schema(std::string(*id), 0, key));
  if (auto id = after_prefix(action, "switch_schema:")) return status(resources::switch_schema_to(core_, *id, key));
  return run_hotkey_action(action, key);
}

std::optional<KeyAction> ModesFeature::run_hotkey_action(std::string_view action, KeyTurn& key) {
  auto status = resources::run_hotkey_action(core_, action, key);
  if (!status) return std::nullopt;
  return bridge::StatusUpdate{std::move(*status)};
}

namespace {

constexpr size_t kMaxAddWordChars = 20;

}  // namespace

KeyAction ModesFeature::begin_add_word_from_commits(InputState& s, const ConfigBundle& cfg) {
  reset_exclusive_modes(s);
  CoreAccess::reset_normal_state(core_, s);
  hide_candidates_now(s);
  addword_chars_ = learning::recent_commit_chars(core_);
  s.addword_active = true;
  if (!addword_chars_.empty()) {
    addword_count_ = std::min<size_t>(2, addword_chars_.size());
    update_addword_code();
  } else {
    addword_count_ = 0;
    addword_text_.clear();
    addword_mask_ = 0;
  }
  show_add_word_panel(s, cfg);
  return bridge::UpdateComposition{" ", 0};
}

void ModesFeature::update_addword_code() {
  addword_text_.clear();
  addword_mask_ = 0;
  if (addword_count_ == 0 || addword_count_ > addword_chars_.size()) return;
  const learning::WordCode code = learning::compute_word_code(core_, learning::last_chars(addword_chars_, addword_count_));
  addword_text_ = code.code;
  addword_mask_ = code.syllable_mask;
}

void ModesFeature::show_add_word_panel(const InputState& s, const ConfigBundle& cfg) {
  learning::show_inline_add_word_panel(core_, s, cfg, addword_chars_, addword_count_, {addword_text_, addword_mask_});
}

KeyAction ModesFeature::finish_add_word(InputState& s) {
  s.addword_active = false;
  addword_chars_.clear();
  addword_text_.clear();
  addword_count_ = 0;
  addword_mask_ = 0;
  hide_candidates_now(s);
  return bridge::ClearComposition{};
}

KeyAction ModesFeature::addword_key(InputState& s, const KeyEvent& ev, const ConfigBundle& cfg) {
  const size_t most = std::min(addword_chars_.size(), kMaxAddWordChars);
  switch (ev.vk) {
    case vk::kBackspace:
    case vk::kEscape: return finish_add_word(s);
    case vk::kUp:
    case vk::kDown: {
      if (addword_chars_.empty()) return bridge::Consumed{};
      size_t count = ev.vk == vk::kUp
                         ? std::min(addword_count_ + 1, most)
                         : std::max<size_t>(1, std::min(addword_count_ == 0 ? 0 : addword_count_ - 1, most));
      if (count != addword_count_) {
        addword_count_ = count;
        update_addword_code();
        show_add_word_panel(s, cfg);
      }
      return bridge::Consumed{};
    }
    case vk::kEnter: break;
    default: return bridge::Consumed{};
  }
  if ((ev.modifiers & 2) != 0) {
    // The page gets what the panel showed: the picked characters and their code.
    const std::string word = addword_count_ == 0 ? std::string() : learning::last_chars(addword_chars_, addword_count_);
    const std::string code = store::join_syllable_code(addword_text_, addword_mask_);
    finish_add_word(s);
    learning::open_add_word_page(core_, word, code);
    return bridge::ClearComposition{};
  }
  if (addword_count_ == 0 || addword_chars_.empty()) return finish_add_word(s);
  const std::string word = learning::last_chars(addword_chars_, addword_count_);
  const std::string code = addword_text_;
  const size_t length = decode_utf8(word).size();
  if (code.empty()) {
    log::warn(kLogTarget, "addword: 无法计算编码，放弃加词 chars={}", length);
    return finish_add_word(s);
  }
  if (!CoreAccess::parts(core_).store) return finish_add_word(s);
  const std::string active = core_.engines().current_schema_id();
  const auto storage = core_.engines().storage_schema_id_for_source(active, 1);
  if (!storage) {
    log::warn(kLogTarget, "addword: 混输方案主码表缺失，跳过加词 schema={} chars={}", active, length);
    return finish_add_word(s);
  }
  if (auto added = CoreAccess::parts(core_).store->add_user_word(*storage, code, word, 1200, addword_mask_); !added) {
    log::warn(kLogTarget, "addword: 写库失败 {}", added.error().message);
  } else {
    log::debug(kLogTarget, "addword: 已加词 chars={}", length);
  }
  return finish_add_word(s);
}

namespace {

// Row 1 to 10 for the digit keys (0 is row 10) when `setting` names the Ctrl (and Shift) form
// the key was pressed with; 0 otherwise.
size_t candidate_op_row(std::string_view setting, bool shift, uint32_t vk) {
  if (!equals_ignoring_ascii_case(trim(setting), shift ? "ctrl+shift+number" : "ctrl+number")) return 0;
  if (vk >= '1' && vk <= '9') return vk - '0';
  return vk == '0' ? 10 : 0;
}

}  // namespace

bool ModesFeature::candidate_op_key(InputState& s, const KeyEvent& ev, const ConfigBundle& cfg) {
  const auto& keys = cfg.config.keys;
  const bool shift = (ev.modifiers & 1) != 0;
  uint8_t op = 3;  // delete
  size_t row = candidate_op_row(keys.delete_candidate, shift, ev.vk);
  if (row == 0) {
    op = 0;  // to the top
    row = candidate_op_row(keys.pin_candidate, shift, ev.vk);
  }
  if (row == 0 || !s.chinese_mode || s.candidates.empty()) return false;
  if (s.exclusive_mode != ExclusiveMode::None && s.exclusive_mode != ExclusiveMode::Special) return false;
  // The operation runs on the state the road holds locked.
  CoreAccess::seams(core_).menu->candidate_op_locked(s, cfg, op, row - 1);
  return true;
}

}  // namespace kavelune::coordinator::modes
