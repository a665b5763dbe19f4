// The key-up road: side Shift and Ctrl as select keys and key actions, the new Caps Lock
// state, and the toggle key that switches Chinese and English on its release. The input
// mutex is taken and released step by step; it is never held while the mode switch or the
// status broadcast run, since both take it themselves.
#include <algorithm>

#include "kavelune/base/log.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/key_classify.h"
#include "kavelune/coordinator/log_target.h"

namespace kavelune::coordinator {

KeyAction Coordinator::key_up(KeyTurn& turn) {
  const KeyEvent& ev = turn.ev;
  const ConfigBundle& cfg = turn.cfg();
  const bool side_modifier = ev.vk >= 160 && ev.vk <= 163;
  if (side_modifier) {
    if (auto n = lookup_compiled_key(cfg, ev.vk)) {
      InputLock lock = lock_input(turn);
      InputState& s = input_;
      if (s.chinese_mode && !s.candidates.empty()) {
        log::debug(kLogTarget, "select_key_up: offset={} mode={}", *n, static_cast<int>(s.exclusive_mode));
        const auto [start, end] = page_range(s);
        const size_t index = start + *n;
        if (s.exclusive_mode != ExclusiveMode::None) return seams_.modes->select_key_up(s, *n);
        if (index < end) return select_normal_candidate(s, s.candidates[index], *n);
        return bridge::Consumed{};
      }
    }
  }
  if (side_modifier || ev.vk == 20) {
    InputLock lock = lock_input(turn);
    if (auto action = handle_nav_key(input_, ev, true, cfg)) return *action;
  }

  if (ev.vk == 20) {
    const bool on = (ev.toggles & 1) != 0;
    log::debug(kLogTarget, "CapsLock state notification: on={}", on);
    bool pending = false;
    std::string text;
    {
      InputLock lock = lock_input(turn);
      pending = has_pending_input(input_);
      text = commit_text_on_switch(input_, on, cfg);
      input_.caps_lock = on;
    }
    reset_quote_state();
    broadcast_status();
    refresh_mode_indicator();
    {
      InputLock lock = lock_input(turn);
      notify_toolbar(input_);
    }
    hide_candidates_now();
    if (!pending && text.empty()) return bridge::StatusUpdate{build_status_update()};
    bool chinese = true;
    {
      InputLock lock = lock_input(turn);
      chinese = input_.chinese_mode;
    }
    return bridge::InsertText{std::move(text), std::nullopt, false, chinese, false};
  }

  if (side_modifier) {
    if (auto action = seams_.modes->modifier_key_up(ev)) return *action;
  }

  const auto toggle = std::find_if(cfg.key_up_hotkeys.begin(), cfg.key_up_hotkeys.end(), [&](const HotkeyEntry& e) {
    return e.action == "toggle_mode" && (e.key & 0xFFFF) == ev.vk;
  });
  if (toggle == cfg.key_up_hotkeys.end()) return bridge::PassThrough{};
  log::debug(kLogTarget, "toggle_mode key_up");
  bool pending = false;
  {
    InputLock lock = lock_input(turn);
    pending = has_pending_input(input_);
  }
  bridge::ModeChange change = toggle_mode();
  if (!pending && change.committed_text.empty()) return bridge::StatusUpdate{*change.status};
  const bool chinese = change.status->chinese_mode;
  return bridge::InsertText{std::move(change.committed_text), std::nullopt, true, chinese, false};
}

}  // namespace kavelune::coordinator
