#include "kavelune/cmdbar/args.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "kavelune/base/utf8.h"

namespace kavelune::cmdbar {
namespace {

std::optional<int64_t> parse_decimal_integer(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty() || digits[0] == '+') return std::nullopt;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Digits with an optional fraction and exponent, or the words for infinity and not-a-number.
std::optional<double> parse_decimal_float(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_ascii_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // Only digits, one point, and an exponent: from_chars alone would also take "nan(...)".
  bool digit = false;
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.') {
    } else if ((c == 'e' || c == 'E') && digit) {
      break;
    } else {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (end != body.data() + body.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // strtod says which side it left on (infinity or zero); from_chars leaves the value alone.
    value = std::strtod(std::string(body).c_str(), nullptr);
  } else if (ec != std::errc{}) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace

CmdResult<int64_t> parse_int_arg(std::string_view function, std::string_view text) {
  const std::string_view trimmed = trim(text);
  if (trimmed.empty()) return function_error(function, "expected integer, got empty string");
  if (const auto whole = parse_decimal_integer(trimmed)) return *whole;
  const auto real = parse_decimal_float(trimmed);
  if (!real) return function_error(function, fmt::format("expected integer, got {}", trimmed));
  const double v = std::trunc(*real);
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

std::string url_query_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

CmdResult<bool> parse_bool_param(std::string_view function, std::string_view param, std::string_view value) {
  const std::string_view t = trim(value);
  for (const std::string_view yes : {"1", "on", "yes", "true"}) {
    if (equals_ignoring_ascii_case(t, yes)) return true;
  }
  for (const std::string_view no : {"0", "no", "off", "false"}) {
    if (equals_ignoring_ascii_case(t, no)) return false;
  }
  return function_error(function, fmt::format("{} 需要 'true' 或 'false'，得到 {}", param, value));
}

CmdResult<uint64_t> parse_count_param(std::string_view function, std::string_view param, std::string_view value) {
  std::string_view t = trim(value);
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  uint64_t n = 0;
  const bool digits_only = !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
  if (digits_only) {
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (ec == std::errc{} && end == t.data() + t.size()) return n;
  }
  return function_error(function, fmt::format("{} 需要非负整数，得到 {}", param, value));
}

const std::string* find_named(NamedArgs named, std::string_view name) {
  for (const NamedArg& arg : named) {
    if (arg.name == name) return &arg.value;
  }
  return nullptr;
}

}  // namespace kavelune::cmdbar
