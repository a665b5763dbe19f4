// kavelune/config/code_charset.h: the characters a code-table scheme types its codes with.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavelune::config {

// Membership by ASCII code.
using CharTable = std::array<bool, 128>;

constexpr CharTable lowercase_letters() {
  CharTable table{};
  for (char c = 'a'; c <= 'z'; ++c) table[static_cast<size_t>(c)] = true;
  return table;
}

// Why an `input_chars` or `leading_chars` text cannot be read.
struct CodeCharsetError {
  enum class Kind : uint8_t { NonAscii, SpaceOrControl, ReversedRange, Empty };
  Kind kind = Kind::Empty;
  char first = 0;   // SpaceOrControl: the character; ReversedRange: the start
  char second = 0;  // ReversedRange: the end

  // "含非 ASCII 字符", "含空格或控制字符 ' '", "范围端点逆序：z-a", "解析结果为空集".
  std::string text() const;
  friend bool operator==(const CodeCharsetError&, const CodeCharsetError&) = default;
};

// Reads the range syntax ("a-z;'", "A-Y", "0-9a-z"): single characters and "x-y" ranges,
// letters folded to lower case, every character between '!' and '~'. The text is taken as it
// is, surrounding white space included.
std::expected<CharTable, CodeCharsetError> read_code_chars(std::string_view text);

// One option of a scheme: none when it is not set (absent or blank) or cannot be read; the
// latter is logged with the option name and the context (the scheme) and counts as not set.
std::optional<CharTable> parse_code_chars(std::optional<std::string_view> text, std::string_view context,
                                          std::string_view option);

// The characters that may appear in a code and those that may begin one; `leading` is always
// a non-empty subset of `input`. Both default to a to z.
struct CodeCharset {
  CharTable input = lowercase_letters();
  CharTable leading = lowercase_letters();

  // Never fails: an unreadable option is logged and treated as not set; leading characters
  // outside the input set are dropped with a warning.
  static CodeCharset resolve(std::optional<std::string_view> input_chars,
                             std::optional<std::string_view> leading_chars, std::string_view context);

  std::vector<char> input_char_list() const;
  std::vector<char> leading_char_list() const;

  friend bool operator==(const CodeCharset&, const CodeCharset&) = default;
};

}  // namespace kavelune::config
