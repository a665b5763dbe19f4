// The key-down road's steps and their table. Each step reads the key's record: its event, its
// snapshot and the input state under the key's lock.
#include "kavelune/coordinator/key_steps.h"

#include <algorithm>
#include <iterator>

#include "kavelune/base/key_codes.h"
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/candidate_marks.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/key_classify.h"
#include "kavelune/coordinator/key_kind.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/preedit_cursor.h"
#include "kavelune/coordinator/punct_rules.h"
#include "kavelune/engine/engine_manager.h"

namespace kavelune::coordinator {

using bridge::Consumed;
using bridge::PassThrough;

namespace {

bool step_ctrl_alt_win(const KeyEvent& ev) { return (ev.modifiers & (kModCtrl | kModAlt | kModWin)) != 0; }
bool step_shift(const KeyEvent& ev) { return (ev.modifiers & kModShift) != 0; }
uint16_t step_preceding_char(const KeyEvent& ev) { return static_cast<uint16_t>(ev.key_word3 >> 16); }

constexpr KeySteps::Step kKeyDownSteps[] = {
    {"menu", &KeySteps::menu},
    {"hotkey", &KeySteps::hotkey},
    {"candidate_op", &KeySteps::candidate_op},
    {"addword", &KeySteps::addword},
    {"password_field", &KeySteps::password_field},
    {"jump_out", &KeySteps::jump_out},
    {"english_mode", &KeySteps::english_mode},
    {"caps_lock", &KeySteps::caps_lock},
    {"exclusive_mode", &KeySteps::exclusive_mode},
    {"modifier_key_action", &KeySteps::mode_step<ModePlace::ModifierKeyAction>},
    {"temp_english", &KeySteps::mode_step<ModePlace::TempEnglish>},
    {"held_modifier", &KeySteps::held_modifier},
    {"url_entry", &KeySteps::mode_step<ModePlace::UrlEntry>},
    {"code_char", &KeySteps::code_char},
    {"select_key", &KeySteps::select_key},
    {"navigation", &KeySteps::navigation},
    {"keypad", &KeySteps::keypad},
    {"z_fallback", &KeySteps::mode_step<ModePlace::ZFallback>},
    {"separator", &KeySteps::separator},
    {"normal_key", &KeySteps::normal_key},
};

constexpr KeySteps::Step kKeyUpSteps[] = {
    {"select_key", &KeySteps::up_select_key},
    {"navigation", &KeySteps::up_navigation},
    {"caps_lock", &KeySteps::up_caps_lock},
    {"modifier_action", &KeySteps::up_modifier_action},
    {"toggle_mode", &KeySteps::up_toggle_mode},
    {"pass_through", &KeySteps::up_pass_through},
};

std::span<const KeySteps::Step> road_of(const KeyTurn& turn) {
  if (turn.ev.event_type == 1) return kKeyUpSteps;
  return kKeyDownSteps;
}

}  // namespace

std::span<const KeySteps::Step> KeySteps::key_down() { return kKeyDownSteps; }
std::span<const KeySteps::Step> KeySteps::key_up() { return kKeyUpSteps; }

bridge::KeyAction KeySteps::run(Coordinator& c, KeyTurn& turn) {
  for (const Step& step : road_of(turn)) {
    if (!turn.holds_input()) c.lock_input(turn);
    if (auto reply = step.run(c, turn)) return std::move(*reply);
  }
  return PassThrough{};  // not reached: each road's last step answers every key
}

StepAnswer KeySteps::run_one(Coordinator& c, std::string_view name, KeyTurn& turn) {
  const auto road = road_of(turn);
  const auto step = std::find_if(road.begin(), road.end(), [&](const Step& s) { return s.name == name; });
  if (step == road.end()) return std::nullopt;
  if (!turn.holds_input()) c.lock_input(turn);
  StepAnswer answer = step->run(c, turn);
  if (turn.holds_input()) release(c, turn);
  return answer;
}

// The popup menu takes every key while it is open.
StepAnswer KeySteps::menu(Coordinator& c, KeyTurn& turn) {
  if (!turn.input().menu_open) return std::nullopt;
  switch (turn.ev.vk) {
    case vk::kEnter: case vk::kEscape: case vk::kSpace: case vk::kLeft: case vk::kUp: case vk::kRight: case vk::kDown:
      c.ui(turn.input()).menu_key(turn.ev.vk);
      break;
    default:
      c.close_menu_if_open(turn.input());
  }
  return Consumed{};
}

StepAnswer KeySteps::hotkey(Coordinator& c, KeyTurn& turn) {
  const KeyEvent& ev = turn.ev;
  const ConfigBundle& cfg = turn.cfg();
  const uint32_t packed = ((ev.modifiers & 0xF) << 16) | (ev.vk & 0xFFFF);
  const auto hotkey = std::find_if(cfg.key_down_hotkeys.begin(), cfg.key_down_hotkeys.end(),
                                   [&](const HotkeyEntry& e) { return e.key == packed; });
  if (hotkey == cfg.key_down_hotkeys.end() || hotkey->action.empty()) return std::nullopt;
  log::debug(kLogTarget, "Hotkey matched (key_down): {}", hotkey->action);
  // The action may lock the input itself, so it runs with the key's lock released; what it
  // locks for the key (its record) reads the key's snapshot.
  release(c, turn);
  return c.seams_.hotkeys->run_hotkey(hotkey->action, turn);
}

StepAnswer KeySteps::candidate_op(Coordinator& c, KeyTurn& turn) {
  if ((turn.ev.modifiers & kModCtrl) && c.seams_.hotkeys->candidate_op_key(turn.input(), turn.ev, turn.cfg())) return Consumed{};
  return std::nullopt;
}

// Inline add-word takes every key while it is open.
StepAnswer KeySteps::addword(Coordinator& c, KeyTurn& turn) {
  if (!turn.input().addword_active) return std::nullopt;
  return c.seams_.hotkeys->addword_key(turn.input(), turn.ev, turn.cfg());
}

StepAnswer KeySteps::password_field(Coordinator& c, KeyTurn&) {
  if (c.password_field_english_.load()) return PassThrough{};
  return std::nullopt;
}

// Jump out over the closing half of an auto-pair.
StepAnswer KeySteps::jump_out(Coordinator& c, KeyTurn& turn) {
  const InputState& s = turn.input();
  const KeyEvent& ev = turn.ev;
  if (s.exclusive_mode != ExclusiveMode::None || !s.composition.empty() || !s.candidates.empty() ||
      (ev.modifiers & 0xF) != 0 || !is_jump_out_key(turn.cfg(), ev.vk)) {
    return std::nullopt;
  }
  if (c.auto_pair_state_stale(turn.cfg())) {
    log::debug(kLogTarget, "配对状态已陈旧（超过 state_ttl_secs），清栈并放行跳出键");
    c.clear_auto_pairs();
    return std::nullopt;
  }
  std::lock_guard pairs(c.pairs_mutex_);
  if (c.pairs_->rows.empty()) return std::nullopt;
  const int32_t jump = c.pairs_->rows.back().jump;
  c.pairs_->rows.pop_back();
  return bridge::MoveCursorRight{jump > 1 ? static_cast<uint32_t>(jump) : 1u};
}

// English mode leaves keys to the application unless full width, a custom punctuation, a pair
// or a smart symbol asks for the service. The Chinese-mode steps after it never see the key.
StepAnswer KeySteps::english_mode(Coordinator& c, KeyTurn& turn) {
  InputState& s = turn.input();
  if (s.chinese_mode) return std::nullopt;
  if (!step_ctrl_alt_win(turn.ev)) {
    if (auto action = c.seams_.smart_symbol->english_key(s, turn.ev, turn.cfg())) return action;
  }
  return PassThrough{};
}

StepAnswer KeySteps::caps_lock(Coordinator& c, KeyTurn& turn) {
  InputState& s = turn.input();
  const KeyEvent& ev = turn.ev;
  if (!s.caps_lock || step_ctrl_alt_win(ev)) return std::nullopt;
  const bool letter = ev.vk >= 'A' && ev.vk <= 'Z';
  const auto ch = key_char(ev.vk, letter ? !step_shift(ev) : step_shift(ev));
  if (s.full_width && ch) {
    const bool punct = s.chinese_punct;
    s.chinese_punct = false;
    std::string text = c.commit_punct(s, *ch, step_preceding_char(ev), turn.cfg());
    s.chinese_punct = punct;
    return bridge::InsertText{std::move(text), std::nullopt, false, true, false};
  }
  return PassThrough{};
}

template <ModePlace place>
StepAnswer KeySteps::mode_step(Coordinator& c, KeyTurn& turn) {
  const ModeEntry& entry = c.mode_entries_[static_cast<size_t>(place)];
  if (!entry) return std::nullopt;
  ModeKey key(c, turn, &turn.input());
  return entry(key);
}

// While a mode is active its place answers every key, so the key reaches no other mode place;
// with none, the place is not asked.
StepAnswer KeySteps::exclusive_mode(Coordinator& c, KeyTurn& turn) {
  if (turn.input().exclusive_mode == ExclusiveMode::None) return std::nullopt;
  return mode_step<ModePlace::ExclusiveMode>(c, turn);
}

void KeySteps::place_mode_entry(Coordinator& c, ModePlace place, ModeEntry entry) {
  c.mode_entries_[static_cast<size_t>(place)] = std::move(entry);
}

std::optional<bridge::KeyAction> ModeKey::navigate(bool include_symbol_keys) {
  return core_.handle_nav_key(*state_, turn_.ev, include_symbol_keys, turn_.cfg());
}

StepAnswer ModeKey::without_input(const std::function<StepAnswer()>& action) {
  KeySteps::release(core_, turn_);
  if (auto reply = action()) return reply;
  core_.lock_input(turn_);
  return std::nullopt;
}

// Ctrl, Alt or Win with anything composed ends the composition; otherwise the key is the
// application's.
StepAnswer KeySteps::held_modifier(Coordinator& c, KeyTurn& turn) {
  InputState& s = turn.input();
  if (!step_ctrl_alt_win(turn.ev)) return std::nullopt;
  if (!s.composition.empty() || !s.mode_text.empty()) {
    c.reset_normal_state(s);
    c.hide_candidates_now(s);
    return bridge::ClearComposition{};
  }
  return PassThrough{};
}

StepAnswer KeySteps::code_char(Coordinator& c, KeyTurn& turn) {
  const InputState& s = turn.input();
  const KeyEvent& ev = turn.ev;
  log::debug(kLogTarget, "key_event: kind={} mods=0x{:04X} chinese={} full={} caps={} buf_len={}", key_kind(ev.vk),
             ev.modifiers, s.chinese_mode, s.full_width, s.caps_lock, s.composition.size());
  return c.input_code_char(turn.input(), ev, turn.cfg());
}

StepAnswer KeySteps::select_key(Coordinator& c, KeyTurn& turn) {
  InputState& s = turn.input();
  const KeyEvent& ev = turn.ev;
  if (step_shift(ev) || (s.composition.empty() && s.candidates.empty())) return std::nullopt;
  const auto row = select_key_index(turn.cfg(), ev.vk);
  if (!row) return std::nullopt;
  return c.select_char_of_highlighted(s, *row, ev.vk, step_preceding_char(ev), turn.cfg());
}

StepAnswer KeySteps::navigation(Coordinator& c, KeyTurn& turn) {
  return c.handle_nav_key(turn.input(), turn.ev, true, turn.cfg());
}

// A keypad character commits what is composed with it.
StepAnswer KeySteps::keypad(Coordinator& c, KeyTurn& turn) {
  InputState& s = turn.input();
  const auto ch = keypad_char(turn.ev.vk);
  if (!ch) return std::nullopt;
  if (auto held = c.settle_highlighted_command(s, turn.cfg())) return held;
  return c.commit_with_char(s, *ch, has_pending_input(s), turn.cfg());
}

// The pinyin separator goes in at the cursor.
StepAnswer KeySteps::separator(Coordinator& c, KeyTurn& turn) {
  InputState& s = turn.input();
  const KeyEvent& ev = turn.ev;
  if ((ev.vk != vk::kOemBacktick && ev.vk != vk::kOemQuote) || step_shift(ev) || s.composition.empty() ||
      !is_separator_key(*c.engines_, turn.cfg(), ev.vk)) {
    return std::nullopt;
  }
  s.cursor = std::min(s.cursor, s.composition.size());
  s.cursor = utf8_char_start(s.composition, s.cursor);
  PreeditCursor{s.composition, s.cursor, &s.raw_input}.insert_char(U'\'', U'\'');
  return c.finish_input(s, c.refresh_candidates(s, turn.cfg()), turn.cfg());
}

StepAnswer KeySteps::normal_key(Coordinator& c, KeyTurn& turn) {
  return c.normal_key(turn.input(), turn.ev, turn.cfg());
}

}  // namespace kavelune::coordinator
