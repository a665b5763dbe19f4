// kavelune/base/found_text.h: how the readers of our files and requests word a value of the
// wrong kind ("invalid type: integer `5`, expected a string") and show where in a text an error
// stands (the "TOML parse error at line L, column C" block). Every such message is built here,
// so that the configuration, scheme, theme, manifest and request readers say the same words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kavelune/base/debug_quote.h"
#include "kavelune/base/float_text.h"

namespace kavelune {

// What a reader makes of the values whose wording differs between readers. Each reader has
// kept its own since its first release, and the messages are part of what users see.
struct FoundForm {
  QuoteForm strings = QuoteForm::bytes;
  FloatForm floats = FloatForm::general;
  // A date-time as the string of its TOML text; else "map", as a document presents it.
  bool datetime_as_string = true;
};

// "string \"a\"", "integer `5`", "floating point `1.5`", "boolean `true`".
std::string found_string(std::string_view text, QuoteForm form);
std::string found_integer(int64_t value);
std::string found_integer(uint64_t value);
std::string found_float(double value, FloatForm form);
std::string found_boolean(bool value);
inline constexpr std::string_view kFoundSequence = "sequence";
inline constexpr std::string_view kFoundMap = "map";

// "invalid type: {found}, expected {expected}".
std::string invalid_type_message(std::string_view found, std::string_view expected);

// Line `line` (1-based) of `text` without its line end ("\n" or "\r\n"); empty past the end.
std::string_view text_line(std::string_view text, size_t line);

// The positioned form of a reader's error, every line ending in a line feed:
//   TOML parse error at line 3, column 7
//     |
//   3 | a = "x"
//     |       ^^^
//   invalid type: string "x", expected i32
// The caret line has `column` blanks after the bar (the column is 1-based, so the carets stand
// one place right of the gutter's reading) and `width` carets, at least one.
std::string toml_error_layout(size_t line, size_t column, std::string_view line_text, size_t width,
                              std::string_view message);

}  // namespace kavelune
