// kavelune/engine/code_charset.h: the characters a scheme types its codes with, as the engines
// hand them out. A stand-in for the configuration's CodeCharset of the same shape, until the
// engines take it from there.
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace kavelune::engine {

using CharTable = std::array<bool, 128>;

constexpr CharTable lowercase_letters() {
  CharTable table{};
  for (char c = 'a'; c <= 'z'; ++c) table[static_cast<size_t>(c)] = true;
  return table;
}

struct CodeCharset {
  CharTable input = lowercase_letters();
  CharTable leading = lowercase_letters();

  // Each text lists printable ASCII characters with "x-y" ranges; a "-" outside a range is a
  // member; letters fold to lower case; an empty text gives a to z. Leading characters outside
  // the input set are dropped with a warning naming `label`. Never fails.
  static CodeCharset resolve(std::string_view input_chars, std::string_view leading_chars, std::string_view label);

  std::vector<char> input_char_list() const;
  std::vector<char> leading_char_list() const;

  friend bool operator==(const CodeCharset&, const CodeCharset&) = default;
};

}  // namespace kavelune::engine
