/*
 * Turns the character settings of a scheme into two lookup tables, one for characters a code may
 * contain and one for those it may begin with. Each setting is parsed as single characters and
 * ranges, with letters folded to lower case, and the leading table is then cut down to a subset of
 * the input table.
 */
#include "kavelune/engine/code_charset.h"

#include <string>

#include "kavelune/base/log.h"
#include "kavelune/engine/log_targets.h"

namespace kavelune::engine {
namespace {

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// Limits characters to '!' through '~', which also keeps every table index below 128.
bool printable(char c) { return c > ' ' && c <= '~'; }

CharTable read_chars(std::string_view text) {
  if (text.empty()) return lowercase_letters();
  CharTable table{};
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!printable(c)) continue;
    // A dash makes a range only between two printable characters; in "-a" or "a-" it stands for
    // itself.
    if (i + 2 < text.size() && text[i + 1] == '-' && printable(text[i + 2])) {
      char lo = fold(c);
      char hi = fold(text[i + 2]);
      if (lo > hi) std::swap(lo, hi);
      // Folded again because a range can span the capitals: "0-z" passes over 'A' to 'Z', which
      // land on the lower-case entries.
      for (int x = lo; x <= hi; ++x) table[static_cast<size_t>(fold(static_cast<char>(x)))] = true;
      i += 2;
      continue;
    }
    table[static_cast<size_t>(fold(c))] = true;
  }
  return table;
}

std::vector<char> members(const CharTable& table) {
  std::vector<char> out;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i]) out.push_back(static_cast<char>(i));
  }
  return out;
}

}  // namespace

CodeCharset CodeCharset::resolve(std::string_view input_chars, std::string_view leading_chars,
                                 std::string_view label) {
  CodeCharset set;
  set.input = read_chars(input_chars);
  // With no leading setting, any input character may begin a code.
  set.leading = leading_chars.empty() ? set.input : read_chars(leading_chars);
  if (input_chars.empty() && leading_chars.empty()) set.leading = lowercase_letters();
  std::string outside;
  for (size_t i = 0; i < 128; ++i) {
    // With input "a-c" and leading "b-d", 'd' is dropped and named in the single warning below,
    // leaving b and c.
    if (set.leading[i] && !set.input[i]) {
      outside.push_back(static_cast<char>(i));
      set.leading[i] = false;
    }
  }
  if (!outside.empty()) {
    log::warn(kManagerTarget, "schema {} 的首码字符 {} 不在码元集内，已忽略", label, outside);
  }
  return set;
}

std::vector<char> CodeCharset::input_char_list() const { return members(input); }
std::vector<char> CodeCharset::leading_char_list() const { return members(leading); }

}  // namespace kavelune::engine
