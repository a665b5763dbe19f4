/*
 * Tells whether a candidate is pinned or hidden under a code, and turns escaped field text back
 * into plain text. has_pin asks same_candidate about each pin first, then looks the word up among
 * the hidden ones, which carry no ids.
 */
#include "kavelune/lexicon/user_store.h"

#include <algorithm>

namespace kavelune::lexicon {

bool same_candidate(const ShadowPin& pin, std::string_view word, std::optional<std::string_view> cand_id) {
  // An empty id counts as none, so the word decides unless both sides have an id. Two different
  // ids mean different candidates even when their words are equal.
  if (pin.cand_id && !pin.cand_id->empty() && cand_id && !cand_id->empty()) return *pin.cand_id == *cand_id;
  return pin.word == word;
}

bool ShadowRecord::has_pin(std::string_view word, std::optional<std::string_view> cand_id) const {
  for (const ShadowPin& pin : pinned) {
    if (same_candidate(pin, word, cand_id)) return true;
  }
  return std::find(deleted.begin(), deleted.end(), word) != deleted.end();
}

std::string unescape_field(std::string_view field) {
  if (field.find('\\') == std::string_view::npos) return std::string(field);
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    // The length test keeps field[i + 1] in range when the field ends in a backslash.
    if (c != '\\' || i + 1 == field.size()) {
      out.push_back(c);
      continue;
    }
    const char next = field[i + 1];
    switch (next) {
      case '\\': out.push_back('\\'); ++i; break;
      case 'n': out.push_back('\n'); ++i; break;
      case 't': out.push_back('\t'); ++i; break;
      default: out.push_back('\\'); break;  // the next character is copied on its own turn
    }
  }
  return out;
}

}  // namespace kavelune::lexicon
