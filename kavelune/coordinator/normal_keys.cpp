// The keys of normal input that no earlier step of the key road claimed: editing, Enter,
// Escape, Space, digits, letters, and every key that types a character, above all punctuation,
// which commits the composition with it and may open an auto-pair.
#include <algorithm>

#include "kavelune/base/utf8.h"
#include "kavelune/bridge/push.h"
#include "kavelune/coordinator/candidate_marks.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/key_classify.h"
#include "kavelune/coordinator/preedit_cursor.h"
#include "kavelune/coordinator/punct_rules.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/lexicon/s2t.h"

namespace kavelune::coordinator {

using bridge::Consumed;
using bridge::InsertText;
using bridge::PassThrough;
using lexicon::CandidateSource;

namespace {

constexpr uint32_t kShiftNormalKeys = 1;

uint16_t preceding_char_normal_keys(const KeyEvent& ev) { return static_cast<uint16_t>(ev.key_word3 >> 16); }

InsertText plain_commit(std::string text) { return InsertText{std::move(text), std::nullopt, false, true, false}; }

// The last character of a text, a space for an empty one.
char32_t last_char(std::string_view text) {
  if (text.empty()) return U' ';
  return code_point_at(text, utf8_char_start(text, text.size() - 1)).value;
}

}  // namespace

std::string Coordinator::take_mode_text(InputState& s) {
  std::string text = std::move(s.mode_text);
  s.mode_text.clear();
  s.mode_list.clear();
  return text;
}

std::string Coordinator::raw_commit_text(const InputState& s) const {
  if (!s.raw_input.empty() && equals_ignoring_ascii_case(s.raw_input, s.composition)) return s.raw_input;
  return s.composition;
}

uint32_t Coordinator::composition_caret(const InputState& s, const ConfigBundle& cfg) const {
  return preedit_caret_utf16(s.mode_text, s.composition, display_form(s, cfg), s.cursor);
}

void Coordinator::preedit_cursor_of(InputState& s) const {
  if (!s.raw_input.empty() && !equals_ignoring_ascii_case(s.raw_input, s.composition)) s.raw_input.clear();
  s.cursor = std::min(s.cursor, s.composition.size());
  s.cursor = utf8_char_start(s.composition, s.cursor);
}

KeyAction Coordinator::after_edit(InputState& s, const ConfigBundle& cfg) {
  (void)refresh_candidates(s, cfg);
  if (s.composition.empty()) {
    hide_candidates_now(s);
    return bridge::ClearComposition{};
  }
  notify_ui_update(s);
  return bridge::UpdateComposition{s.preedit, composition_caret(s, cfg)};
}

KeyAction Coordinator::commit_as_typed(InputState& s, bool trailing_space, const ConfigBundle& cfg) {
  std::string text = take_mode_text(s);
  const std::string typed = raw_commit_text(s);
  if (!typed.empty()) record_commit_stats(cfg, typed, static_cast<uint32_t>(typed.size()), -1, 1);
  text = convert_s2t_if(s.s2t, text + typed);
  s.composition.clear();
  s.raw_input.clear();
  s.candidates.clear();
  hide_candidates_now(s);
  if (trailing_space) text += ' ';
  return plain_commit(std::move(text));
}

KeyAction Coordinator::clear_everything(InputState& s) {
  s.mode_text.clear();
  s.mode_list.clear();
  s.composition.clear();
  s.candidates.clear();
  hide_candidates_now(s);
  return bridge::ClearComposition{};
}

KeyAction Coordinator::leave_association_by_key(InputState& s) {
  seams_.association->exit(s, 0);
  hide_candidates_now(s);
  return bridge::ClearComposition{};
}

KeyAction Coordinator::reopen_last_segment(InputState& s, const ConfigBundle& cfg) {
  if (s.mode_list.empty()) return Consumed{};
  CommitSegment last = std::move(s.mode_list.back());
  s.mode_list.pop_back();
  s.mode_text.clear();
  for (const CommitSegment& seg : s.mode_list) s.mode_text += seg.text;
  if (!s.raw_input.empty()) s.raw_input.insert(0, last.consumed);
  s.composition.insert(0, last.consumed);
  s.cursor = s.composition.size();
  (void)refresh_candidates(s, cfg);
  notify_ui_update(s);
  return bridge::UpdateComposition{s.preedit, composition_caret(s, cfg)};
}

std::optional<KeyAction> Coordinator::settle_highlighted_command(InputState& s, const ConfigBundle& cfg) {
  const auto i = highlighted_index(s, cfg);
  if (!i || !is_command(s.candidates[*i])) return std::nullopt;
  Candidate& c = s.candidates[*i];
  auto text = seams_.phrases->command_text(c, s.composition);
  if (!text || text->empty()) return Consumed{};
  set_mark(c, Mark::command, false);
  c.output_text = std::move(*text);
  return std::nullopt;
}

KeyAction Coordinator::commit_with_char(InputState& s, char32_t ch, bool hide, const ConfigBundle& cfg) {
  std::string text = convert_s2t_if(s.s2t, take_mode_text(s));
  if (!s.candidates.empty() && !is_association_list(s)) {
    const Candidate c = s.candidates[*highlighted_index(s, cfg)];
    record_freq(std::nullopt, commit_text_of(s.composition, c), c.text, c.source);
    text += candidate_output_text(s, c);
  }
  s.composition.clear();
  s.candidates.clear();
  if (hide) hide_candidates_now(s);
  std::string typed;
  append_utf8(typed, ch);
  text += s.full_width ? lexicon::to_full_width(typed) : typed;
  return InsertText{std::move(text), std::nullopt, false, s.chinese_mode, false};
}

bool Coordinator::english_schema_active(const ConfigBundle& cfg) {
  if (!cfg.config.schema.english.commit_space) return false;
  return engines_->engine_type_of(engines_->current_schema_id()) == "english";
}

bool Coordinator::auto_pair_state_stale(const ConfigBundle& cfg) {
  std::lock_guard lock(pairs_mutex_);
  return pairs_->is_stale(cfg.config.input.auto_pair.state_ttl_secs);
}

void Coordinator::clear_auto_pairs() {
  std::lock_guard lock(pairs_mutex_);
  pairs_->clear();
}

std::optional<std::vector<std::pair<char32_t, char32_t>>> Coordinator::active_auto_pairs(bool chinese,
                                                                                          const ConfigBundle& cfg) {
  // The focused application's rule may switch pairing off; on and "follow" leave it to the
  // global switch of the kind.
  {
    std::lock_guard lock(host_->rule_mutex);
    if (host_->rule.auto_pair == 0) return std::nullopt;
  }
  const auto& pair = cfg.config.input.auto_pair;
  if (chinese ? !pair.chinese : !pair.english) return std::nullopt;
  return chinese ? cfg.chinese_pairs : cfg.english_pairs;
}

bool Coordinator::quote_pair_reset(InputState& s, char32_t ch, const ConfigBundle& cfg) {
  if (ch != U'\'' && ch != U'"') return false;
  const std::u32string open = decode_utf8(ch == U'"' ? "\u201C" : "\u2018");
  const std::u32string close = decode_utf8(ch == U'"' ? "\u201D" : "\u2019");
  std::optional<std::string> custom_open, custom_close;
  {
    std::lock_guard lock(quote_mutex_);
    const size_t column = s.chinese_punct ? (s.full_width ? 2 : 0) : (s.full_width ? 1 : 3);
    const auto& punct = cfg.config.input.punct;
    custom_open = lookup_punct_output(QuoteState{true, true}, punct, ch, column);
    custom_close = lookup_punct_output(QuoteState{false, false}, punct, ch, column);
  }
  char32_t o, c;
  if (custom_open || custom_close) {
    const std::u32string a = decode_utf8(custom_open.value_or(""));
    const std::u32string b = decode_utf8(custom_close.value_or(""));
    if (a.size() != 1 || b.size() != 1) return false;
    o = a[0];
    c = b[0];
  } else if (s.chinese_punct) {
    o = open[0];
    c = close[0];
  } else {
    o = c = ch;
  }
  const auto pairs = active_auto_pairs(s.chinese_punct, cfg);
  if (!pairs) return false;
  const bool listed = std::any_of(pairs->begin(), pairs->end(), [&](const auto& p) { return p.first == o && p.second == c; });
  if (!listed) return false;
  std::lock_guard lock(quote_mutex_);
  (ch == U'"' ? quote_state_.double_opens : quote_state_.single_opens) = true;
  return true;
}

KeyAction Coordinator::normal_key(InputState& s, const KeyEvent& ev, const ConfigBundle& cfg) {
  const bool shift = (ev.modifiers & kShiftNormalKeys) != 0;
  switch (ev.vk) {
    case vk::kBackspace:
      if (is_association_list(s)) return leave_association_by_key(s);
      if (!s.mode_list.empty()) return reopen_last_segment(s, cfg);
      if (!s.composition.empty()) {
        preedit_cursor_of(s);
        if (!PreeditCursor{s.composition, s.cursor, &s.raw_input}.backspace()) return Consumed{};
        return after_edit(s, cfg);
      }
      return PassThrough{};
    case vk::kEnter:
      if (is_association_list(s)) return leave_association_by_key(s);
      if (!s.composition.empty() || !s.mode_text.empty()) {
        if (cfg.config.input.enter_behavior == "clear") return clear_everything(s);
        return commit_as_typed(s, false, cfg);
      }
      return PassThrough{};
    case vk::kEscape:
      // With nothing to cancel, Escape is the application's (a dialog closes as usual).
      if (!has_pending_input(s)) return PassThrough{};
      return cancel_composition(s);
    case vk::kSpace:
      return space_key(s, cfg);
    case vk::kPageUp: case vk::kPageDown: case vk::kUp: case vk::kDown:
      if (!s.composition.empty() || !s.mode_text.empty()) return Consumed{};
      return PassThrough{};
    case vk::kEnd: case vk::kHome: case vk::kLeft: case vk::kRight:
      if (s.composition.empty()) return s.mode_text.empty() ? KeyAction{PassThrough{}} : KeyAction{Consumed{}};
      return caret_move_key(s, ev.vk, cfg);
    case vk::kDelete: {
      if (s.composition.empty()) return s.mode_text.empty() ? KeyAction{PassThrough{}} : KeyAction{Consumed{}};
      preedit_cursor_of(s);
      if (!PreeditCursor{s.composition, s.cursor, &s.raw_input}.delete_forward()) return Consumed{};
      if (s.composition.empty() && !s.mode_list.empty()) return reopen_last_segment(s, cfg);
      return after_edit(s, cfg);
    }
    default:
      break;
  }
  if (ev.vk >= '0' && ev.vk <= '9' && !shift) return digit_key(s, ev, cfg);
  if (ev.vk >= 'A' && ev.vk <= 'Z') {
    const char32_t lower = static_cast<char32_t>(ev.vk - 'A' + 'a');
    const char32_t typed = shift ? static_cast<char32_t>(ev.vk) : lower;
    const auto engine = engines_->current_engine();
    const config::CodeCharset* chars = engine ? engine->code_chars() : nullptr;
    if (accepts_letter(chars, !s.composition.empty(), lower)) return input_char(s, lower, typed, cfg);
    return commit_with_char(s, typed, has_pending_input(s), cfg);
  }
  return character_path(s, ev, cfg);
}

KeyAction Coordinator::caret_move_key(InputState& s, uint32_t vk, const ConfigBundle& cfg) {
  preedit_cursor_of(s);
  const size_t before = s.cursor;
  switch (vk) {
    case vk::kHome: s.cursor = 0; break;
    case vk::kEnd: s.cursor = s.composition.size(); break;
    case vk::kLeft:
      if (s.cursor > 0) {
        --s.cursor;
        s.cursor = utf8_char_start(s.composition, s.cursor);
      }
      break;
    case vk::kRight: step_char_right(s.composition, s.cursor); break;
  }
  if (s.cursor == before) return Consumed{};
  notify_ui_update(s);
  return bridge::UpdateComposition{s.preedit, composition_caret(s, cfg)};
}

KeyAction Coordinator::digit_key(InputState& s, const KeyEvent& ev, const ConfigBundle& cfg) {
  const size_t digit = ev.vk - '0';
  if (has_pending_input(s)) {
    if (digit == 0 && s.candidates.empty() && s.composition.empty() && s.mode_text.empty()) {
      return character_path(s, ev, cfg);
    }
    return select_by_number(s, digit == 0 ? 10 : digit, cfg);
  }
  if (digit == 0) return character_path(s, ev, cfg);
  if (s.full_width) {
    std::string text = commit_punct(s, static_cast<char32_t>(ev.vk), preceding_char_normal_keys(ev), cfg);
    record_commit_stats(cfg, text, 0, -1, 2);
    return plain_commit(std::move(text));
  }
  std::string text(1, static_cast<char>(ev.vk));
  record_commit_stats(cfg, text, 0, -1, 2);
  return PassThrough{};
}

KeyAction Coordinator::space_key(InputState& s, const ConfigBundle& cfg) {
  if (is_association_list(s) && !seams_.association->space_commits(cfg)) {
    seams_.association->exit(s, 1);
    hide_candidates_now(s);
    std::string text = commit_punct(s, U' ', 0, cfg);
    record_commit_stats(cfg, text, 0, -1, 2);
    return plain_commit(std::move(text));
  }
  if (!s.candidates.empty()) {
    const size_t i = *highlighted_index(s, cfg);
    return select_normal_candidate(s, s.candidates[i], i - page_range(s, cfg).first, cfg);
  }
  if (!s.composition.empty() || !s.mode_text.empty()) {
    if (cfg.config.input.space_on_empty_behavior == "clear") return clear_everything(s);
    return commit_as_typed(s, english_schema_active(cfg), cfg);
  }
  std::string text = commit_punct(s, U' ', 0, cfg);
  if (text == " ") return PassThrough{};
  record_commit_stats(cfg, text, 0, -1, 2);
  return plain_commit(std::move(text));
}

KeyAction Coordinator::character_path(InputState& s, const KeyEvent& ev, const ConfigBundle& cfg) {
  const bool shift = (ev.modifiers & kShiftNormalKeys) != 0;
  const uint16_t preceding = preceding_char_normal_keys(ev);
  std::optional<char32_t> beyond_page;
  if (!shift) {
    if (auto row = lookup_compiled_key(cfg, ev.vk)) {
      const auto [start, end] = page_range(s, cfg);
      if (start + *row < end) return select_normal_candidate(s, s.candidates[start + *row], *row, cfg);
      if (has_pending_input(s)) beyond_page = oem_key_char(ev.vk, false);
    }
    if (auto action = seams_.modes->key_action(s, ev, cfg)) return *action;
    if (beyond_page) return select_key_beyond_page(s, *beyond_page, preceding, cfg);
  }
  const auto ch = oem_key_char(ev.vk, shift);
  if (!ch) return s.composition.empty() ? KeyAction{PassThrough{}} : KeyAction{Consumed{}};

  // A symbol held by the last commit is still shown by the application; a commit now replaces
  // it there, so it goes out in front.
  const std::optional<std::string> pending = seams_.smart_symbol->pending_text(cfg);
  if (auto action = seams_.smart_symbol->key(s, *ch, preceding, cfg)) return *action;

  const bool composing = !s.composition.empty() || !s.mode_text.empty();
  if (!composing) return commit_punct_key(s, ev, *ch, pending.value_or(""), false, cfg);
  if (engines_->current_engine_kind() != static_cast<uint8_t>(engine::EngineKind::pinyin) &&
      !scheme_facts()->codetable.punct_commit) {
    // Nothing went out, so a second press must not replace what stands before the caret.
    seams_.smart_symbol->disarm();
    return Consumed{};
  }
  if (auto held = seams_.smart_symbol->hold_request()) return commit_and_hold(s, *held, cfg);
  return commit_punct_key(s, ev, *ch, pending.value_or(""), true, cfg);
}

KeyAction Coordinator::commit_and_hold(InputState& s, const std::string& held, const ConfigBundle& cfg) {
  if (auto reply = settle_highlighted_command(s, cfg)) return *reply;
  std::string text = convert_s2t_if(s.s2t, take_mode_text(s)) + take_composition_text(s, false, cfg);
  seams_.smart_symbol->hold_pending(held);
  record_commit_stats(cfg, held, 0, -1, 2);
  hide_candidates_now(s);
  const int32_t timeout = cfg.config.input.symbol.smart_timeout_ms;
  return bridge::CommitAndHoldComposition{std::move(text), held, timeout <= 0 ? 500u : static_cast<uint32_t>(timeout)};
}

std::string Coordinator::take_composition_text(InputState& s, bool skip_association, const ConfigBundle& cfg) {
  std::string text;
  if (!s.candidates.empty() && !(skip_association && is_association_list(s))) {
    const size_t i = *highlighted_index(s, cfg);
    const Candidate c = s.candidates[i];
    record_freq(std::nullopt, commit_text_of(s.composition, c), c.text, c.source);
    record_commit_stats(cfg, c.text, static_cast<uint32_t>(s.composition.size()),
                        static_cast<int32_t>(i - page_range(s, cfg).first), 0);
    text = candidate_output_text(s, c);
  } else if (!s.composition.empty()) {
    text = raw_commit_text(s);
  }
  s.composition.clear();
  s.raw_input.clear();
  s.candidates.clear();
  return text;
}

KeyAction Coordinator::commit_punct_key(InputState& s, const KeyEvent& ev, char32_t ch, const std::string& pending,
                                        bool composing, const ConfigBundle& cfg) {
  const uint16_t preceding = preceding_char_normal_keys(ev);
  bool committed = false;
  if (composing || !s.candidates.empty()) {
    if (auto held = settle_highlighted_command(s, cfg)) return *held;
  }
  std::string text = pending;
  if (!pending.empty()) seams_.smart_symbol->drop_pending();
  if (composing || !s.candidates.empty()) {
    text += convert_s2t_if(s.s2t, take_mode_text(s));
    text += take_composition_text(s, true, cfg);
    committed = true;
  }

  if (!committed && s.caps_lock) return PassThrough{};
  const bool punct = s.chinese_punct;
  if (s.caps_lock) s.chinese_punct = false;
  const bool quote_reset = quote_pair_reset(s, ch, cfg);
  const std::string p = commit_punct(s, ch, preceding, cfg);
  s.chinese_punct = punct;
  text += p;
  record_commit_stats(cfg, p, 0, -1, 2);
  if (committed) hide_candidates_now(s);
  const char32_t last = last_char(p);

  const auto pairs = active_auto_pairs(s.chinese_punct && !s.caps_lock, cfg);
  if (!pairs) return InsertText{std::move(text), std::nullopt, false, true, false};
  if (text == p && !quote_reset && cfg.jump_out_right_symbol) {
    const auto closing = std::find_if(pairs->begin(), pairs->end(),
                                      [&](const auto& pr) { return pr.second == last && pr.first != pr.second; });
    if (closing != pairs->end()) {
      std::lock_guard lock(pairs_mutex_);
      std::string close;
      append_utf8(close, last);
      if (!pairs_->rows.empty() && pairs_->rows.back().close == close) {
        pairs_->rows.pop_back();
        return bridge::MoveCursorRight{1};
      }
      pairs_->clear();
    }
  }
  const auto opening = std::find_if(pairs->begin(), pairs->end(), [&](const auto& pr) { return pr.first == last; });
  if (opening != pairs->end()) {
    std::string open, close;
    append_utf8(open, opening->first);
    append_utf8(close, opening->second);
    {
      std::lock_guard lock(pairs_mutex_);
      // The pairs belong to the client focused when the first was typed; a focus change to
      // another client clears them.
      if (pairs_->rows.empty()) pairs_->owner = parts_.push ? parts_.push->active_token() : 0;
      pairs_->push(open, close, 1);
    }
    if (quote_reset) {
      std::lock_guard lock(quote_mutex_);
      (ch == U'"' ? quote_state_.double_opens : quote_state_.single_opens) = true;
    }
    text += close;
    return bridge::InsertTextWithCursor{std::move(text), opening->second > 0xFFFF ? 2u : 1u};
  }
  return InsertText{std::move(text), std::nullopt, false, true, false};
}

}  // namespace kavelune::coordinator
