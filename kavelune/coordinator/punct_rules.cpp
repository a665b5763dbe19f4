#include "kavelune/coordinator/punct_rules.h"

#include "kavelune/base/utf8.h"

namespace kavelune::coordinator {

void QuoteState::flip(char32_t key) {
  if (key == U'"') {
    double_opens = !double_opens;
  } else if (key == U'\'') {
    single_opens = !single_opens;
  }
}

bool keeps_ascii_after_digit(const config::PunctConfig& punct, char32_t key, char32_t previous) {
  if (!punct.smart_after_digit) return false;
  if (previous < U'0' || previous > U'9') return false;
  if (punct.smart_list.empty()) return key == U',' || key == U'.';
  return text_contains_char(punct.smart_list, key);
}

std::optional<std::string_view> default_chinese_punct(char32_t key) {
  switch (key) {
    case U'!': return "\uFF01";
    case U'$': return "\uFFE5";
    case U'(': return "\uFF08";
    case U')': return "\uFF09";
    case U',': return "\uFF0C";
    case U'.': return "\u3002";
    case U':': return "\uFF1A";
    case U';': return "\uFF1B";
    case U'<': return "\u300A";
    case U'>': return "\u300B";
    case U'?': return "\uFF1F";
    case U'[': return "\u3010";
    case U'\\': return "\u3001";
    case U']': return "\u3011";
    case U'^': return "\u2026\u2026";
    case U'_': return "\u2014\u2014";
    case U'`': return "\u00B7";
    case U'{': return "\uFF5B";
    case U'}': return "\uFF5D";
    case U'~': return "\uFF5E";
    default: return std::nullopt;
  }
}

std::optional<std::string> lookup_punct_output(const QuoteState& quotes, const config::PunctConfig& punct,
                                               char32_t key, size_t index) {
  if (!punct.custom_enabled || punct.custom_mappings.empty()) return std::nullopt;
  std::string lookup;
  if (key == U'\'') {
    lookup = quotes.single_opens ? "'1" : "'2";
  } else if (key == U'"') {
    lookup = quotes.double_opens ? "\"1" : "\"2";
  } else {
    append_utf8(lookup, key);
  }
  const auto it = punct.custom_mappings.find(lookup);
  if (it == punct.custom_mappings.end() || index >= it->second.size() || it->second[index].empty()) {
    return std::nullopt;
  }
  return it->second[index];
}

bool text_contains_char(std::string_view text, char32_t c) {
  for (size_t i = 0; i < text.size();) {
    const CodePointAt at = code_point_at(text, i);
    if (at.value == c) return true;
    i += at.length;
  }
  return false;
}

bool text_is_char(std::string_view text, char32_t c) {
  if (text.empty()) return false;
  const CodePointAt at = code_point_at(text, 0);
  return at.length == text.size() && at.value == c;
}

void PairStack::push(std::string open, std::string close, int32_t jump, Clock::time_point now) {
  rows.push_back({std::move(open), std::move(close), jump});
  stamp = now;
}

void PairStack::clear() {
  rows.clear();
  stamp.reset();
  owner = 0;
}

bool PairStack::is_stale(uint32_t ttl_secs, Clock::time_point now) const {
  if (ttl_secs == 0 || rows.empty() || !stamp) return false;
  const auto elapsed = now > *stamp ? std::chrono::duration_cast<std::chrono::seconds>(now - *stamp).count() : 0;
  return elapsed >= static_cast<int64_t>(ttl_secs);
}

}  // namespace kavelune::coordinator
