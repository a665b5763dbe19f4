// The key-up road's steps: side Shift and Ctrl as select keys and key actions, the new Caps Lock
// state, and the toggle key that switches Chinese and English on its release. Each step reads
// under the key's lock, and an action of a released key (a mode switch, a key action) takes the
// key's section over rather than a section of its own.
#include <algorithm>

#include "kavelune/base/key_codes.h"
#include "kavelune/base/log.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/key_classify.h"
#include "kavelune/coordinator/key_steps.h"
#include "kavelune/coordinator/log_target.h"

namespace kavelune::coordinator {

namespace {

constexpr uint32_t kCapsLockVk = vk::kCapsLock;

bool side_modifier(const KeyEvent& ev) { return ev.vk >= vk::kLeftShift && ev.vk <= vk::kRightCtrl; }

}  // namespace

KeyAction Coordinator::key_up(KeyTurn& turn) { return KeySteps::run(*this, turn); }

// A side modifier bound as a select key takes a row of the page shown in Chinese mode.
StepAnswer KeySteps::up_select_key(Coordinator& c, KeyTurn& turn) {
  if (!side_modifier(turn.ev)) return std::nullopt;
  const auto n = lookup_compiled_key(turn.cfg(), turn.ev.vk);
  if (!n) return std::nullopt;
  InputState& s = turn.input();
  if (!s.chinese_mode || s.candidates.empty()) return std::nullopt;
  log::debug(kLogTarget, "select_key_up: offset={} mode={}", *n, static_cast<int>(s.exclusive_mode));
  const auto [start, end] = c.page_range(s, turn.cfg());
  const size_t index = start + *n;
  if (s.exclusive_mode != ExclusiveMode::None) return c.seams_.modes->select_key_up(s, *n, turn.cfg());
  if (index < end) return c.select_normal_candidate(s, s.candidates[index], *n, turn.cfg());
  return bridge::Consumed{};
}

StepAnswer KeySteps::up_navigation(Coordinator& c, KeyTurn& turn) {
  if (!side_modifier(turn.ev) && turn.ev.vk != kCapsLockVk) return std::nullopt;
  return c.handle_nav_key(turn.input(), turn.ev, true, turn.cfg());
}

// The new Caps Lock state: what is composed goes out as the switch says, and the status follows.
// Everything read from the input is read in the key's one section; the broadcast and the mode
// tip go out after it.
StepAnswer KeySteps::up_caps_lock(Coordinator& c, KeyTurn& turn) {
  if (turn.ev.vk != kCapsLockVk) return std::nullopt;
  const bool on = (turn.ev.toggles & 1) != 0;
  log::debug(kLogTarget, "CapsLock state notification: on={}", on);
  InputState& s = turn.input();
  const ConfigBundle& cfg = turn.cfg();
  const bool pending = has_pending_input(s);
  std::string text = c.commit_text_on_switch(s, on, cfg);
  s.caps_lock = on;
  ModeShown shown = c.mode_shown_of(s, cfg);
  const bool chinese = s.chinese_mode;
  turn.settle(s);  // what follows only shows the change
  release(c, turn);
  c.reset_quote_state();
  c.show_mode_change(shown, cfg);
  c.hide_candidates_now();
  if (!pending && text.empty()) return bridge::StatusUpdate{std::move(shown.status)};
  return bridge::InsertText{std::move(text), std::nullopt, false, chinese, false};
}

// A mode's place, in the key's section: a mode it enters reads the key's snapshot, and an action
// that takes the input mutex for the key takes the key's section over.
StepAnswer KeySteps::up_modifier_action(Coordinator& c, KeyTurn& turn) {
  if (!side_modifier(turn.ev)) return std::nullopt;
  const ModeEntry& entry = c.mode_entries_[static_cast<size_t>(ModePlace::KeyUpModifier)];
  if (!entry) return std::nullopt;
  ModeKey key(c, turn, &turn.input());
  return entry(key);
}

StepAnswer KeySteps::up_toggle_mode(Coordinator& c, KeyTurn& turn) {
  const ConfigBundle& cfg = turn.cfg();
  const auto toggle = std::find_if(cfg.key_up_hotkeys.begin(), cfg.key_up_hotkeys.end(), [&](const HotkeyEntry& e) {
    return e.action == "toggle_mode" && (e.key & 0xFFFF) == turn.ev.vk;
  });
  if (toggle == cfg.key_up_hotkeys.end()) return std::nullopt;
  log::debug(kLogTarget, "toggle_mode key_up");
  const bool pending = has_pending_input(turn.input());
  // The switch takes the key's section over.
  bridge::ModeChange change = c.toggle_mode(turn);
  if (!pending && change.committed_text.empty()) return bridge::StatusUpdate{*change.status};
  const bool chinese = change.status->chinese_mode;
  return bridge::InsertText{std::move(change.committed_text), std::nullopt, true, chinese, false};
}

StepAnswer KeySteps::up_pass_through(Coordinator&, KeyTurn&) { return bridge::PassThrough{}; }

}  // namespace kavelune::coordinator
