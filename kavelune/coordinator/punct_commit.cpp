// What a punctuation key commits: Chinese or ASCII form, full or half width, the user's own
// mappings, and the alternation of opening and closing quotes.
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/punct_rules.h"
#include "kavelune/lexicon/s2t.h"

namespace kavelune::coordinator {

namespace {

size_t column_of(bool chinese, bool full_width) {
  if (chinese) return full_width ? 2 : 0;
  return full_width ? 1 : 3;
}

}  // namespace

std::string Coordinator::commit_punct(InputState& s, char32_t ch, uint16_t preceding, const ConfigBundle& cfg) {
  const config::PunctConfig& punct = cfg.config.input.punct;
  std::lock_guard lock(quote_mutex_);
  const bool chinese = s.chinese_punct && !keeps_ascii_after_digit(punct, ch, preceding);
  const size_t column = column_of(chinese, s.full_width);
  if (auto mapped = lookup_punct_output(quote_state_, punct, ch, column)) {
    quote_state_.flip(ch);
    return *mapped;
  }
  std::string text;
  if (chinese && ch == U'"') {
    text = quote_state_.double_opens ? "\u201C" : "\u201D";
    quote_state_.flip(ch);
  } else if (chinese && ch == U'\'') {
    text = quote_state_.single_opens ? "\u2018" : "\u2019";
    quote_state_.flip(ch);
  } else if (auto form = chinese ? default_chinese_punct(ch) : std::nullopt) {
    text = std::string(*form);
  } else {
    append_utf8(text, ch);
  }
  return s.full_width ? lexicon::to_full_width(text) : text;
}

void Coordinator::reset_quote_state() {
  std::lock_guard lock(quote_mutex_);
  quote_state_ = QuoteState{};
}

}  // namespace kavelune::coordinator
