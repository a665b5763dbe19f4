// The one road of a key through the active exclusive mode: the keys every mode answers alike
// (Ctrl, Alt or Win, navigation, the caret keys, Backspace, Delete, the Enter rule, Escape) and
// the order in which the mode's own hooks meet the rest.
#include "kavelune/base/key_codes.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/key_classify.h"
#include "kavelune/coordinator/key_steps.h"
#include "kavelune/coordinator/modes/mode_util.h"
#include "kavelune/coordinator/modes/modes_feature.h"
#include "kavelune/coordinator/preedit_cursor.h"

namespace kavelune::coordinator::modes {

using bridge::ClearComposition;
using bridge::Consumed;

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool ModesFeature::mode_has_input(const InputState& s) const {
  return !s.mode_input.buffer.empty() || (ops(s.exclusive_mode).holds_selections && !s.mode_text.empty());
}

KeyAction ModesFeature::insert_at_caret(InputState& s, char32_t ch, const ConfigBundle& cfg) {
  clamp_caret_to(s.mode_input.buffer, s.mode_input.cursor);
  PreeditCursor{s.mode_input.buffer, s.mode_input.cursor}.insert_char(ch, ch);
  return refresh_mode(s, cfg);
}

KeyAction ModesFeature::mode_key(ModeKey& key) {
  InputState& s = key.state();
  const KeyEvent& ev = key.ev();
  const ConfigBundle& cfg = key.cfg();
  const ModeOps& row = ops(s.exclusive_mode);
  std::string& buf = s.mode_input.buffer;
  const bool holds = row.holds_selections;
  const bool shift = has_shift(ev);
  auto leave = [&] { return leave_mode_with(s, ClearComposition{}); };

  // The application's shortcuts end what was typed, and pass untouched when nothing was.
  if (has_ctrl_alt_win(ev)) return mode_has_input(s) ? leave() : KeyAction{bridge::PassThrough{}};
  if (row.navigates_first) {
    if (auto r = exclusive_nav_key(key)) return *r;
  }
  if (auto r = move_preedit_cursor(s, ev.vk)) return *r;
  if (row.lead_key && !mode_has_input(s) && (this->*row.lead_key)(s, ev, cfg)) {
    if (auto ch = oem_key_char(ev.vk, shift)) return commit_lead_punct(s, *ch, cfg);
  }

  switch (ev.vk) {
    case vk::kBackspace: {
      if (holds && !s.mode_list.empty()) return undo_partial_selection(s, cfg);
      clamp_caret_to(buf, s.mode_input.cursor);
      const bool deleted = PreeditCursor{buf, s.mode_input.cursor}.backspace();
      if (buf.empty()) return leave();
      return deleted ? refresh_mode(s, cfg) : KeyAction{Consumed{}};
    }
    case vk::kDelete: {
      if (buf.empty()) return Consumed{};
      clamp_caret_to(buf, s.mode_input.cursor);
      if (!PreeditCursor{buf, s.mode_input.cursor}.delete_forward()) return Consumed{};
      if (buf.empty()) return holds && !s.mode_list.empty() ? undo_partial_selection(s, cfg) : leave();
      return refresh_mode(s, cfg);
    }
    case vk::kEnter: {
      if (row.enter) return (this->*row.enter)(key);
      if (enter_behavior_is_clear(cfg)) return leave();
      const std::string pending = holds ? s.mode_text : std::string();
      if (buf.empty() && pending.empty()) {
        if (s.mode_input.lead.empty()) return leave();
        std::string lead = s.mode_input.lead;
        CoreAccess::record_commit_stats(core_, cfg, lead, 0, -1, 2);
        return leave_mode_with(s, plain_commit(std::move(lead)));
      }
      // A letter lead (the "z" of the z-key hand-over) was typed as part of the word; a
      // punctuation lead is dropped.
      const bool letter_lead = row.enter_keeps_letter_lead && pending.empty() && !s.mode_input.lead.empty() &&
                               is_ascii_letter(s.mode_input.lead[0]);
      const std::string counted = (letter_lead ? s.mode_input.lead : std::string()) + buf;
      CoreAccess::record_commit_stats(core_, cfg, counted, static_cast<uint32_t>(counted.size()), -1, row.enter_slot);
      std::string text = pending + counted;
      return leave_committing(s, row.enter_converts ? CoreAccess::convert_s2t_if(core_, s.s2t, text) : std::move(text));
    }
    case vk::kEscape: return CoreAccess::cancel_composition(core_, s);
    case vk::kSpace: {
      if (row.space) return (this->*row.space)(key);
      auto i = highlighted(s, cfg);
      if (!i) return leave();
      return take_candidate(s, *i, cfg);
    }
    default: break;
  }

  if (row.types) {
    if (auto r = (this->*row.types)(key)) return *r;
  }
  if (!row.navigates_first) {
    if (auto r = exclusive_nav_key(key)) return *r;
  }
  if (ev.vk >= 'A' && ev.vk <= 'Z' && row.letter) return (this->*row.letter)(key);
  if (ev.vk >= '0' && ev.vk <= '9' && row.digit) {
    if (auto r = (this->*row.digit)(key)) return *r;
  }
  if (auto pad = keypad_char(ev.vk); pad && row.keypad) return (this->*row.keypad)(key, *pad);
  if (!shift && row.select_keys && row.select_keys(*this, s, ev, cfg)) {
    if (auto group = lookup_compiled_key(cfg, ev.vk)) {
      if (auto index = page_index(s, *group, cfg)) return take_candidate(s, *index, cfg);
    }
  }
  return (this->*row.rest)(key);
}

}  // namespace kavelune::coordinator::modes
