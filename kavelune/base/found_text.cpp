/*
 * Words the values a reader found and lays out positioned errors, all as plain strings. The found_
 * functions produce phrases that fit the `found` argument of invalid_type_message; text_line cuts
 * out a line such as toml_error_layout draws its carets under.
 */
#include "kavelune/base/found_text.h"

#include <algorithm>

#include <fmt/format.h>

namespace kavelune {

std::string found_string(std::string_view text, QuoteForm form) { return "string " + debug_quoted(text, form); }

std::string found_integer(int64_t value) { return fmt::format("integer `{}`", value); }

std::string found_integer(uint64_t value) { return fmt::format("integer `{}`", value); }

std::string found_float(double value, FloatForm form) {
  return fmt::format("floating point `{}`", float_text(value, form));
}

std::string found_boolean(bool value) { return fmt::format("boolean `{}`", value); }

std::string invalid_type_message(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string_view text_line(std::string_view text, size_t line) {
  size_t start = 0;
  for (size_t n = 1; n < line; ++n) {
    const size_t next = text.find('\n', start);
    if (next == std::string_view::npos) return {};
    start = next + 1;
  }
  std::string_view rest = text.substr(start);
  // Without a further line feed find gives npos, and substr keeps the rest.
  rest = rest.substr(0, rest.find('\n'));
  if (rest.ends_with('\r')) rest.remove_suffix(1);
  return rest;
}

std::string toml_error_layout(size_t line, size_t column, std::string_view line_text, size_t width,
                              std::string_view message) {
  const std::string number = std::to_string(line);
  const std::string gutter(number.size() + 1, ' ');
  return fmt::format("TOML parse error at line {}, column {}\n{}|\n{} | {}\n{}|{}{}\n{}\n", number, column, gutter,
                     number, line_text, gutter, std::string(column, ' '), std::string(std::max<size_t>(width, 1), '^'),
                     message);
}

}  // namespace kavelune
