// The key-event road: the entry steps every event passes, then the key-down road's table of
// steps (key_steps.h) or the key-up road; and the navigation and code-character steps that
// both roads and the modes share.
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
#include "kavelune/coordinator/key_steps.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/preedit_cursor.h"
#include "kavelune/coordinator/punct_rules.h"
#include "kavelune/engine/engine_manager.h"

namespace kavelune::coordinator {

using bridge::Consumed;
using bridge::PassThrough;

namespace {

// Keypad keys as the main keyboard's when the keypad follows the main keys.
void remap_numpad(KeyEvent& ev) {
  const uint32_t key = ev.vk;
  if (key >= vk::kNumpad0 && key <= vk::kNumpad9) {
    ev.vk = key - vk::kNumpad0 + '0';
  } else if (key == vk::kNumpadMultiply) {
    ev.vk = '8';
    ev.modifiers |= kModShift;
  } else if (key == vk::kNumpadAdd) {
    ev.vk = vk::kOemEquals;
    ev.modifiers |= kModShift;
  } else if (key == vk::kNumpadSubtract) {
    ev.vk = vk::kOemMinus;
  } else if (key == vk::kNumpadDecimal) {
    ev.vk = vk::kOemPeriod;
  } else if (key == vk::kNumpadDivide) {
    ev.vk = vk::kOemSlash;
  }
}

}  // namespace

KeyTurn Coordinator::begin_key(const KeyEvent& event) {
  KeyTurn turn{.ev = event, .hold = {.config = config_snapshot()}, .state = &input_};
  if (turn.cfg().config.input.numpad_behavior == "follow_main") remap_numpad(turn.ev);
  return turn;
}

void KeyTurn::settle(InputState& s) {
  end_scope_relax_if_idle(s);
  input_settled = true;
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

  // The key's one hold on the input: from the Caps Lock mirror to the reply (the steps let go of
  // it only while an action runs that takes it itself).
  lock_input(turn);
  const bool caps = (ev.toggles & 1) != 0;
  if (input_.caps_lock != caps) {
    log::debug(kLogTarget, "CapsLock mirror recalibrated from key toggles: {}", caps);
    input_.caps_lock = caps;
  }

  KeyAction reply = PassThrough{};
  if (ev.event_type == 0) reply = key_down(turn);
  if (ev.event_type == 1) reply = key_up(turn);
  // The end-of-key checks read the input in the key's section; where an action let go of it, in
  // that action's last section, or else in a section taken again for the key.
  // A composition a Caps Lock action owes the client is read there too.
  if (!turn.holds_input() && !turn.input_settled) lock_input(turn);
  if (turn.holds_input()) end_scope_relax_if_idle(input_);
  if (ev.event_type <= 1) reply = seams_.resources->with_hook_composition(*this, turn, std::move(reply));
  if (turn.holds_input()) end_section(turn);
  return reply;
}

KeyAction Coordinator::key_down(KeyTurn& turn) { return KeySteps::run(*this, turn); }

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
    case NavStep::PageNext: moved = next_page(s, cfg); break;
    case NavStep::HighlightPrevious: moved = highlight_previous(s, cfg); break;
    case NavStep::HighlightNext: moved = highlight_next(s, cfg); break;
  }
  if (!moved) return KeyAction{Consumed{}};
  if (s.exclusive_mode == ExclusiveMode::None && !display_form(s, cfg).empty()) {
    const std::string before = s.preedit;
    rebuild_preedit(s, cfg);
    if (s.preedit != before && preedit_display_.load() == 0) {
      notify_ui_update(s);
      const auto chars = decode_utf8(s.preedit).size();
      return KeyAction{bridge::UpdateComposition{s.preedit, static_cast<uint32_t>(chars)}};
    }
  }
  notify_ui_update(s);
  return KeyAction{Consumed{}};
}

std::optional<KeyAction> Coordinator::input_code_char(InputState& s, const KeyEvent& ev, const ConfigBundle& cfg) {
  const auto engine = engines_->current_engine();
  const auto ch = code_char_of_key(engine != nullptr, engine ? engine->code_chars() : nullptr, !s.composition.empty(),
                                   ev.vk, ev.modifiers);
  if (!ch) return std::nullopt;
  return input_char(s, *ch, *ch, cfg);
}

}  // namespace kavelune::coordinator
