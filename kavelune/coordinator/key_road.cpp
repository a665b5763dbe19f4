// The key-event road: the entry steps every event passes, and the key-down road in its fixed
// order of decisions. Steps from the jump-out key on run with the input mutex held; a step
// whose action locks the input itself is run after the road has released it.
#include <algorithm>

#include "kavelune/base/key_codes.h"
#include "kavelune/base/log.h"
#include "kavelune/base/log_quiet.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/candidate_marks.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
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

bool has_ctrl_alt_win(const KeyEvent& ev) { return (ev.modifiers & (kModCtrl | kModAlt | kModWin)) != 0; }
bool has_shift(const KeyEvent& ev) { return (ev.modifiers & kModShift) != 0; }

// Keypad keys as the main keyboard's when the keypad follows the main keys.
void remap_numpad(KeyEvent& ev) {
  const uint32_t vk = ev.vk;
  if (vk >= 0x60 && vk <= 0x69) {
    ev.vk = vk - 0x60 + 0x30;
  } else if (vk == 0x6A) {
    ev.vk = 0x38;
    ev.modifiers |= kModShift;
  } else if (vk == 0x6B) {
    ev.vk = 0xBB;
    ev.modifiers |= kModShift;
  } else if (vk == 0x6D) {
    ev.vk = 0xBD;
  } else if (vk == 0x6E) {
    ev.vk = 0xBE;
  } else if (vk == 0x6F) {
    ev.vk = 0xBF;
  }
}

uint16_t preceding_char(const KeyEvent& ev) { return static_cast<uint16_t>(ev.key_word3 >> 16); }

}  // namespace

KeyTurn Coordinator::begin_key(const KeyEvent& event) const {
  KeyTurn turn{event, config_snapshot(), commits_counted_.load()};
  if (turn.cfg().config.input.numpad_behavior == "follow_main") remap_numpad(turn.ev);
  return turn;
}

KeyAction Coordinator::handle_key_event(const KeyEvent& event) {
  KeyTurn turn = begin_key(event);
  return key_road(turn);
}

KeyAction Coordinator::key_road(KeyTurn& turn) {
  const KeyEvent& ev = turn.ev;
  // Nothing about a key typed into a password field reaches the log, not even its kind: every
  // line this thread logs while the key is handled stays unwritten, whichever step or seam it is.
  const log::QuietScope quiet(password_field_english_.load());
  log::debug(kLogTarget, "handle_key_event: type={} kind={} mods=0x{:04X}", ev.event_type, key_kind(ev.vk),
             ev.modifiers);

  const auto now = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> previous;
  {
    std::lock_guard lock(last_key_mutex_);
    previous = last_key_at_;
    last_key_at_ = now;
  }
  if (previous) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *previous).count();
    std::lock_guard lock(last_key_interval_mutex_);
    last_key_interval_ms_ = static_cast<uint64_t>(std::max<int64_t>(elapsed, 0));
  }

  {
    InputLock lock = lock_input(turn);
    const bool caps = (ev.toggles & 1) != 0;
    if (input_.caps_lock != caps) {
      log::debug(kLogTarget, "CapsLock mirror recalibrated from key toggles: {}", caps);
      input_.caps_lock = caps;
    }
  }

  switch (ev.event_type) {
    case 0: return seams_.resources->with_hook_composition(*this, key_down(turn));
    case 1: return seams_.resources->with_hook_composition(*this, key_up(turn));
    default: return PassThrough{};
  }
}

KeyAction Coordinator::key_down(KeyTurn& turn) {
  const KeyEvent& ev = turn.ev;
  const ConfigBundle& cfg = turn.cfg();
  {
    InputLock lock = lock_input(turn);
    if (input_.menu_open) {
      switch (ev.vk) {
        case vk::kEnter: case vk::kEscape: case vk::kSpace: case vk::kLeft: case vk::kUp: case vk::kRight: case vk::kDown:
          ui().menu_key(ev.vk);
          break;
        default:
          close_menu_if_open(input_);
      }
      return Consumed{};
    }
  }

  const uint32_t packed = ((ev.modifiers & 0xF) << 16) | (ev.vk & 0xFFFF);
  const auto hotkey = std::find_if(cfg.key_down_hotkeys.begin(), cfg.key_down_hotkeys.end(),
                                   [&](const HotkeyEntry& e) { return e.key == packed; });
  if (hotkey != cfg.key_down_hotkeys.end() && !hotkey->action.empty()) {
    log::debug(kLogTarget, "Hotkey matched (key_down): {}", hotkey->action);
    // The action may lock the input itself, so it runs with no lock held.
    if (auto action = seams_.hotkeys->run_hotkey(hotkey->action, ev)) return *action;
  }

  InputLock lock = lock_input(turn);
  InputState& s = input_;
  if ((ev.modifiers & kModCtrl) && seams_.hotkeys->candidate_op_key(s, ev)) return Consumed{};
  // Inline add-word takes every key while it is open.
  if (s.addword_active) return seams_.hotkeys->addword_key(s, ev);
  if (password_field_english_.load()) return PassThrough{};

  // Jump out over the closing half of an auto-pair.
  if (s.exclusive_mode == ExclusiveMode::None && s.composition.empty() && s.candidates.empty() &&
      (ev.modifiers & 0xF) == 0 && is_jump_out_key(cfg, ev.vk)) {
    if (auto_pair_state_stale(cfg)) {
      log::debug(kLogTarget, "配对状态已陈旧（超过 state_ttl_secs），清栈并放行跳出键");
      clear_auto_pairs();
    } else {
      std::lock_guard pairs(pairs_mutex_);
      if (!pairs_->rows.empty()) {
        const int32_t jump = pairs_->rows.back().jump;
        pairs_->rows.pop_back();
        return bridge::MoveCursorRight{jump > 1 ? static_cast<uint32_t>(jump) : 1u};
      }
    }
  }

  if (!s.chinese_mode) {
    // English mode leaves keys to the application unless full width, a custom punctuation, a
    // pair or a smart symbol asks for the service.
    if (!has_ctrl_alt_win(ev)) {
      if (auto action = seams_.smart_symbol->english_key(s, ev)) return *action;
    }
    return PassThrough{};
  }

  if (s.caps_lock && !has_ctrl_alt_win(ev)) {
    const bool letter = ev.vk >= 'A' && ev.vk <= 'Z';
    const auto ch = key_char(ev.vk, letter ? !has_shift(ev) : has_shift(ev));
    if (s.full_width && ch) {
      const bool punct = s.chinese_punct;
      s.chinese_punct = false;
      std::string text = commit_punct(s, *ch, preceding_char(ev));
      s.chinese_punct = punct;
      return bridge::InsertText{std::move(text), std::nullopt, false, true, false};
    }
    return PassThrough{};
  }

  if (ev.vk == 8 && seams_.modes->hijack_matches(s)) {
    if (auto action = seams_.modes->rewind_hijack(s)) return *action;
  }
  if (s.exclusive_mode != ExclusiveMode::None) return seams_.modes->exclusive_key(s, ev);

  if (auto action = seams_.modes->modifier_key_action(s, ev)) {
    // The bound action locks the input itself: release it while the action runs.
    lock.unlock();
    if (auto reply = seams_.modes->dispatch_key_action(*action, ev.vk)) return *reply;
    lock = lock_input(turn);
  }
  if (auto action = seams_.modes->enter_temp_english(s, ev)) return *action;

  if (has_ctrl_alt_win(ev)) {
    if (!s.composition.empty() || !s.mode_text.empty()) {
      reset_normal_state(s);
      hide_candidates_now();
      return bridge::ClearComposition{};
    }
    return PassThrough{};
  }

  if (cfg.config.input.url.enabled) {
    if (auto ch = vk_to_char(ev.vk, has_shift(ev))) {
      char32_t c = *ch;
      if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
      std::string joined = s.composition;
      append_utf8(joined, c);
      const auto& prefixes = cfg.config.input.url.prefixes;
      if (std::find(prefixes.begin(), prefixes.end(), joined) != prefixes.end()) {
        if (auto action = seams_.modes->enter_url_mode(s, joined)) return *action;
      }
    }
  }

  log::debug(kLogTarget, "key_event: kind={} mods=0x{:04X} chinese={} full={} caps={} buf_len={}", key_kind(ev.vk),
             ev.modifiers, s.chinese_mode, s.full_width, s.caps_lock, s.composition.size());

  if (auto action = input_code_char(s, ev)) return *action;

  if (!has_shift(ev) && (!s.composition.empty() || !s.candidates.empty())) {
    if (auto row = select_key_index(cfg, ev.vk)) {
      return select_char_of_highlighted(s, *row, ev.vk, preceding_char(ev), cfg);
    }
  }

  if (auto action = handle_nav_key(s, ev, true, cfg)) return *action;

  if (auto ch = keypad_char(ev.vk)) {
    if (auto held = settle_highlighted_command(s)) return *held;
    return commit_with_char(s, *ch, has_pending_input(s));
  }

  if (!has_ctrl_alt_win(ev)) {
    std::optional<char32_t> ch;
    if (ev.vk >= 'A' && ev.vk <= 'Z') {
      ch = static_cast<char32_t>(ev.vk - 'A' + 'a');
    } else if (ev.vk >= '0' && ev.vk <= '9' && !has_shift(ev)) {
      ch = static_cast<char32_t>(ev.vk);
    } else {
      ch = oem_key_char(ev.vk, has_shift(ev));
    }
    if (ch) {
      if (auto action = seams_.modes->z_fallback(s, *ch)) return *action;
    }
  }

  if ((ev.vk == 192 || ev.vk == 222) && !has_shift(ev) && !s.composition.empty() &&
      is_separator_key(*engines_, cfg, ev.vk)) {
    s.cursor = std::min(s.cursor, s.composition.size());
    s.cursor = utf8_char_start(s.composition, s.cursor);
    PreeditCursor{s.composition, s.cursor, &s.raw_input}.insert_char(U'\'', U'\'');
    return finish_input(s, refresh_candidates(s));
  }
  return normal_key(s, ev, cfg);
}

std::optional<KeyAction> Coordinator::handle_nav_key(InputState& s, const KeyEvent& ev, bool include_symbol_keys,
                                                     const ConfigBundle& cfg) {
  const NavContext context{!s.candidates.empty(), s.exclusive_mode != ExclusiveMode::None || has_pending_input(s),
                           list_flipped_.load()};
  bool moved = false;
  switch (classify_nav_key(cfg, ev, include_symbol_keys, context)) {
    case NavStep::NotMine: return std::nullopt;
    case NavStep::Cancel: return cancel_composition(s);
    case NavStep::PagePrevious:
      hover_.store(-1);
      if (s.page == 0) return KeyAction{Consumed{}};
      --s.page;
      s.highlight = 0;
      moved = true;
      break;
    case NavStep::PageNext: moved = next_page(s); break;
    case NavStep::HighlightPrevious: moved = highlight_previous(s); break;
    case NavStep::HighlightNext: moved = highlight_next(s); break;
  }
  if (!moved) return KeyAction{Consumed{}};
  if (s.exclusive_mode == ExclusiveMode::None && !display_form(s).empty()) {
    const std::string before = s.preedit;
    rebuild_preedit(s);
    if (s.preedit != before && preedit_display_.load() == 0) {
      notify_ui_update(s);
      const auto chars = decode_utf8(s.preedit).size();
      return KeyAction{bridge::UpdateComposition{s.preedit, static_cast<uint32_t>(chars)}};
    }
  }
  notify_ui_update(s);
  return KeyAction{Consumed{}};
}

std::optional<KeyAction> Coordinator::input_code_char(InputState& s, const KeyEvent& ev) {
  const auto engine = engines_->current_engine();
  const auto ch = code_char_of_key(engine != nullptr, engine ? engine->code_chars() : nullptr, !s.composition.empty(),
                                   ev.vk, ev.modifiers);
  if (!ch) return std::nullopt;
  return input_char(s, *ch, *ch);
}

}  // namespace kavelune::coordinator
