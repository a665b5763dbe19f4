// Temporary English: a Latin word typed in Chinese mode and committed as it is, with its case
// variants and the English scheme's words offered.
#include <set>

#include "kavelune/base/ascii.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/candidate_marks.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/key_steps.h"
#include "kavelune/coordinator/modes/mode_util.h"
#include "kavelune/coordinator/modes/modes_feature.h"
#include "kavelune/lexicon/s2t.h"

namespace kavelune::coordinator::modes {

using bridge::ClearComposition;
using bridge::Consumed;

namespace {

std::string ascii_upper(std::string_view t) {
  std::string out(t);
  for (char& c : out) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}
std::string capitalised(std::string_view t) {
  std::string out = ascii_lower(t);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

bool is_ascii_letter_temp_english(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool ModesFeature::is_temp_english_symbol(char32_t ch, const ConfigBundle& cfg) const {
  const auto& te = cfg.config.input.temp_english;
  if (!te.allow_symbols || ch == 0) return false;
  std::string text;
  append_utf8(text, ch);
  return te.symbol_chars.find(text) != std::string::npos;
}

void ModesFeature::query_temp_english_candidates(InputState& s, const ConfigBundle& cfg) {
  s.candidates.clear();
  s.page = 0;
  s.highlight = 0;
  CoreAccess::set_hover(core_, -1);
  s.preedit = s.mode_input.lead + s.mode_input.buffer;
  const std::string& buf = s.mode_input.buffer;
  if (buf.empty()) return;
  std::set<std::string, std::less<>> taken;
  auto push_unique = [&](std::string text) {
    if (text.empty() || taken.contains(text)) return;
    taken.insert(text);
    Candidate c;
    c.text = std::move(text);
    c.entry_order = static_cast<int32_t>(s.candidates.size());
    s.candidates.push_back(std::move(c));
  };
  push_unique(buf);
  if (auto scheme = exclusive_mode_schema(s, cfg)) {
    if (cfg.config.input.temp_english.case_variants) {
      push_unique(capitalised(buf));
      push_unique(ascii_lower(buf));
      push_unique(ascii_upper(buf));
    }
    for (Candidate& c : core_.engines().convert_with(*scheme, ascii_lower(buf), 60).candidates) push_unique(std::move(c.text));
  }
  s.candidates = CoreAccess::seams(core_).phrases->eval_dict_candidates(std::move(s.candidates).take(), buf);
}

KeyAction ModesFeature::commit_temp_english(InputState& s, std::string text, const ConfigBundle& cfg) {
  if (s.full_width) text = lexicon::to_full_width(text);
  CoreAccess::record_commit_stats(core_, cfg, text, 0, -1, 3);
  return leave_committing(s, std::move(text));
}

KeyAction ModesFeature::take_temp_english_candidate(InputState& s, size_t index, const ConfigBundle& cfg) {
  const Candidate c = s.candidates[index];
  if (is_command(c)) {
    const std::string buffer = s.mode_input.buffer;
    return run_command_and_leave(s, c, buffer);
  }
  return commit_temp_english(s, c.text, cfg);
}

KeyAction ModesFeature::temp_english_enter(ModeKey& key) {
  InputState& s = key.state();
  const std::string& buf = s.mode_input.buffer;
  // "clear" discards what was typed, as Enter does in every other mode.
  if (enter_behavior_is_clear(key.cfg())) return leave_mode_with(s, ClearComposition{});
  if (key.cfg().config.input.temp_english.space_as_input) {
    if (auto i = highlighted(s, key.cfg())) return take_temp_english_candidate(s, *i, key.cfg());
  }
  // A letter lead (the "z" of the z-key hand-over) was typed as part of the word: it stays in
  // front, as it does for temporary pinyin and mix mode.
  const bool letter_lead = !s.mode_input.lead.empty() && is_ascii_letter_temp_english(s.mode_input.lead[0]);
  std::string text = buf.empty() ? s.mode_input.lead : (letter_lead ? s.mode_input.lead : "") + buf;
  return commit_temp_english(s, std::move(text), key.cfg());
}

KeyAction ModesFeature::temp_english_space(ModeKey& key) {
  InputState& s = key.state();
  if (key.cfg().config.input.temp_english.space_as_input) return insert_at_caret(s, U' ', key.cfg());
  if (auto i = highlighted(s, key.cfg())) return take_temp_english_candidate(s, *i, key.cfg());
  return commit_temp_english(s, s.mode_input.buffer, key.cfg());
}

// Letters keep their case.
KeyAction ModesFeature::temp_english_letter(ModeKey& key) {
  const KeyEvent& ev = key.ev();
  return insert_at_caret(key.state(), static_cast<char32_t>(has_shift(ev) ? ev.vk : ev.vk - 'A' + 'a'), key.cfg());
}

// A digit picks a row of a list of words only, and is typed where it is a symbol or the word
// holds more than letters.
std::optional<KeyAction> ModesFeature::temp_english_digit(ModeKey& key) {
  InputState& s = key.state();
  const KeyEvent& ev = key.ev();
  if (has_shift(ev)) return std::nullopt;
  const char32_t digit = static_cast<char32_t>(ev.vk);
  if (ev.vk != '0') {
    bool has_non_letter = false;
    for (char c : s.mode_input.buffer) has_non_letter |= !is_ascii_letter_temp_english(c);
    if (!is_temp_english_symbol(digit, key.cfg()) && !has_non_letter && s.candidates.size() >= 2) {
      if (auto index = page_index(s, ev.vk - '1', key.cfg())) return take_temp_english_candidate(s, *index, key.cfg());
    }
  }
  return insert_at_caret(s, digit, key.cfg());
}

KeyAction ModesFeature::temp_english_keypad(ModeKey& key, char32_t ch) {
  return insert_at_caret(key.state(), ch, key.cfg());
}

// A symbol is typed; any other punctuation ends the word with it.
KeyAction ModesFeature::temp_english_rest(ModeKey& key) {
  InputState& s = key.state();
  const KeyEvent& ev = key.ev();
  const std::string& buf = s.mode_input.buffer;
  const auto ch = oem_key_char(ev.vk, has_shift(ev));
  if (!ch) return Consumed{};
  if (is_temp_english_symbol(*ch, key.cfg())) return insert_at_caret(s, *ch, key.cfg());
  std::string text = buf;
  if (auto i = highlighted(s, key.cfg())) {
    const Candidate& c = s.candidates[*i];
    if (is_command(c)) {
      auto shown = shown_command_text(c, buf);
      if (!shown) return Consumed{};
      text = std::move(*shown);
    } else {
      text = c.text;
    }
  }
  if (s.full_width) text = lexicon::to_full_width(text);
  CoreAccess::record_commit_stats(core_, key.cfg(), text, 0, -1, 3);
  return end_with_punct(s, std::move(text), *ch, key.cfg());
}

}  // namespace kavelune::coordinator::modes
