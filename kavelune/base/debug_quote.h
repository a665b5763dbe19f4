// kavelune/base/debug_quote.h: a text as a debug form shows it in error messages.
#pragma once

#include <string>
#include <string_view>

namespace kavelune {

enum class QuoteForm {
  // Byte by byte: control characters escaped, other bytes (UTF-8 included) pass unchanged.
  bytes,
  // As bytes, but NUL as `\u{0}`: the configuration key registry's messages have always
  // written it so.
  bytes_coded_nul,
  // Character by character, each ill-formed sequence shown as U+FFFD: control and format
  // characters, line and paragraph separators, unassigned, private and surrogate code points
  // escaped, the rest passing unchanged.
  chars,
  // As chars, but only the ASCII control characters escaped, as bytes escapes them: the data
  // folder's status shows its path so.
  chars_ascii_controls,
  // Only quotes and backslashes escaped, every other byte passing unchanged: a path as a string
  // literal writes it, as the theme's messages show their folders.
  quotes_and_backslashes,
};

// The text in double quotes with quotes, backslashes and the characters of `form` escaped
// (`\n`, `\0`, `\u{1b}`).
std::string debug_quoted(std::string_view text, QuoteForm form = QuoteForm::bytes);

// One character in single quotes, as a character literal shows it: escaped as `bytes` escapes
// it, but with the single quote escaped where a text escapes the double one (`'\''`, `'"'`,
// `'\t'`, `'\u{1}'`).
std::string debug_quoted_char(char c);

}  // namespace kavelune
