// The keys English mode takes from the application: full-width characters, the user's English
// punctuation, pairs typed with the caret between them and the jump over a closing character.
#include <algorithm>

#include "kavelune/base/key_codes.h"
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/key_classify.h"
#include "kavelune/coordinator/key_kind.h"
#include "kavelune/coordinator/learning/punct_feature.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/punct_rules.h"
#include "kavelune/lexicon/s2t.h"

namespace kavelune::coordinator::learning {

namespace {

constexpr uint32_t kShiftEnglishPunct = 1;

bool is_letter(uint32_t vk) { return vk >= 'A' && vk <= 'Z'; }
bool is_digit(uint32_t vk) { return vk >= '0' && vk <= '9'; }

// One usage sample: letters, digits, symbols, spaces.
void count_key(Coordinator& core, uint32_t vk, bool shift) {
  uint32_t letters = 0, digits = 0, symbols = 0, spaces = 0;
  if (is_letter(vk)) {
    letters = 1;
  } else if ((is_digit(vk) && !shift) || (vk >= vk::kNumpad0 && vk <= vk::kNumpad9)) {
    digits = 1;
  } else if (vk == vk::kSpace) {
    spaces = 1;
  } else {
    symbols = 1;
  }
  core.record_host_commit_stats(letters, digits, symbols, spaces);
}

// The last character of a text, a space for an empty one.
char32_t last_char_english_punct(std::string_view text) {
  const std::u32string chars = decode_utf8(text);
  return chars.empty() ? U' ' : chars.back();
}

// Commits the key's character with Chinese punctuation off for the call.
std::string english_commit(Coordinator& core, InputState& s, char32_t ch, const ConfigBundle& cfg) {
  const bool punct = s.chinese_punct;
  s.chinese_punct = false;
  std::string text = CoreAccess::commit_punct(core, s, ch, 0, cfg);
  s.chinese_punct = punct;
  return text;
}

}  // namespace

std::optional<char32_t> map_english_pair_char(const config::PunctConfig& punct, const QuoteState& quotes,
                                              bool full_width, char32_t ch, size_t column) {
  std::string text;
  if (auto mapped = lookup_punct_output(quotes, punct, ch, column)) {
    text = *mapped;
  } else {
    append_utf8(text, ch);
    if (full_width) text = lexicon::to_full_width(text);
  }
  const std::u32string chars = decode_utf8(text);
  if (chars.size() != 1) return std::nullopt;
  return chars[0];
}

std::optional<KeyAction> PunctFeature::english_key(InputState& s, const KeyEvent& ev, const ConfigBundle& cfg) {
  if (s.full_width) {
    if (auto reply = english_full_width_punct(s, ev, cfg)) return reply;
  }
  return english_custom_punct(s, ev, cfg);
}

std::optional<std::vector<std::pair<char32_t, char32_t>>> PunctFeature::english_output_pairs(
    const InputState& s, const ConfigBundle& cfg) {
  const auto pairs = CoreAccess::active_auto_pairs(core_, false, cfg);
  if (!pairs) return std::nullopt;
  const size_t column = s.full_width ? 1 : 3;
  std::vector<std::pair<char32_t, char32_t>> out;
  CoreAccess::with_quotes(core_, [&](QuoteState& quotes) {
    const config::PunctConfig& punct = cfg.config.input.punct;
    for (const auto& [open, close] : *pairs) {
      const auto o = map_english_pair_char(punct, quotes, s.full_width, open, column);
      const auto c = map_english_pair_char(punct, quotes, s.full_width, close, column);
      if (o && c) out.emplace_back(*o, *c);
    }
  });
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<KeyAction> PunctFeature::english_full_width_punct(InputState& s, const KeyEvent& ev,
                                                                const ConfigBundle& cfg) {
  const bool shift = (ev.modifiers & kShiftEnglishPunct) != 0;
  // Letters follow Caps Lock and Shift together: lower case when both agree.
  const auto ch = key_char(ev.vk, is_letter(ev.vk) ? s.caps_lock != shift : shift);
  if (!ch) return std::nullopt;
  std::string text = english_commit(core_, s, *ch, cfg);
  const auto pairs = english_output_pairs(s, cfg);
  count_key(core_, ev.vk, shift);
  log::debug(kLogTarget, "English full-width: kind={} -> chars={}", key_kind(ev.vk), decode_utf8(text).size());
  return english_tail(s, ev, *ch, std::move(text), pairs, cfg);
}

std::optional<KeyAction> PunctFeature::english_custom_punct(InputState& s, const KeyEvent& ev,
                                                            const ConfigBundle& cfg) {
  const bool shift = (ev.modifiers & kShiftEnglishPunct) != 0;
  const auto ch = oem_key_char(ev.vk, shift);
  if (!ch) return std::nullopt;
  bool taken = cfg.has_custom_en_punct(*ch);
  if (!taken && cfg.config.input.auto_pair.english) {
    for (const auto& [open, close] : cfg.english_pairs) taken = taken || open == *ch || close == *ch;
  }
  if (!taken) return std::nullopt;
  std::string text = english_commit(core_, s, *ch, cfg);
  const auto pairs = english_output_pairs(s, cfg);
  count_key(core_, ev.vk, shift);
  log::debug(kLogTarget, "English custom punct: kind={} -> chars={}", key_kind(ev.vk), decode_utf8(text).size());
  return english_tail(s, ev, *ch, std::move(text), pairs, cfg);
}

std::optional<KeyAction> PunctFeature::english_tail(
    InputState& s, const KeyEvent& ev, char32_t ch, std::string text,
    const std::optional<std::vector<std::pair<char32_t, char32_t>>>& pairs, const ConfigBundle& cfg) {
  const uint16_t preceding = static_cast<uint16_t>(ev.key_word3 >> 16);
  if (pairs) {
    const char32_t c = last_char_english_punct(text);
    const bool closes = std::any_of(pairs->begin(), pairs->end(),
                                    [&](const auto& p) { return p.second == c && p.first != p.second; });
    if (cfg.jump_out_right_symbol && closes) {
      std::string close;
      append_utf8(close, c);
      const bool jumped = CoreAccess::with_pairs(core_, [&](PairStack& stack) {
        if (!stack.rows.empty() && stack.rows.back().close == close) {
          stack.rows.pop_back();
          return true;
        }
        stack.clear();
        return false;
      });
      if (jumped) return bridge::MoveCursorRight{1};
    }
    const auto opening = std::find_if(pairs->begin(), pairs->end(), [&](const auto& p) { return p.first == c; });
    if (opening != pairs->end()) {
      push_auto_pair(opening->first, opening->second);
      append_utf8(text, opening->second);
      return bridge::InsertTextWithCursor{std::move(text), opening->second > 0xFFFF ? 2u : 1u};
    }
  }
  if (auto reply = english_mode_smart_symbol(s, ch, preceding, text, cfg)) return reply;
  return bridge::InsertText{std::move(text), std::nullopt, false, false, false};
}

}  // namespace kavelune::coordinator::learning
