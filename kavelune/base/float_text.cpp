/*
 * Picks between std::to_chars, fmt and digits assembled here, according to the form. float_text
 * settles NaN and the infinities first, so the helpers get only finite values. Forms that break
 * out of its switch share the last step, which adds ".0" where needed; those that return inside it
 * skip that step.
 */
#include "kavelune/base/float_text.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace kavelune {
namespace {

std::string chars(double value, std::chars_format format) {
  // Small values need more room than DBL_MAX: 5e-324 in fixed form takes 326 characters.
  char buffer[400];  // DBL_MAX in fixed form is 309 digits
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format);
  return std::string(buffer, ec == std::errc() ? end : buffer);
}

// The shorter of the fixed and the exponent form.
std::string chars(double value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, ec == std::errc() ? end : buffer);
}

// "1.5e-05" and "1e+16" become "1.5e-5" and "1e16".
std::string short_exponent_text(double value) {
  const std::string raw = chars(value, std::chars_format::scientific);
  const size_t e = raw.find('e');
  std::string out = raw.substr(0, e + 1);
  size_t i = e + 1;
  // Only a minus is kept. For "1.5e-05", `out` goes from "1.5e" to "1.5e-", one zero is skipped
  // and "5" follows. The loop's bound spares the last digit, so an exponent of zero would still
  // show "0".
  if (raw[i] == '-') out += '-';
  if (raw[i] == '-' || raw[i] == '+') ++i;
  while (i + 1 < raw.size() && raw[i] == '0') ++i;
  out += raw.substr(i);
  return out;
}

// The shortest digits that read back as `whole` (an integral value), written out without an
// exponent: 1e300 is a 1 and 300 zeros.
std::string padded_integer_text(double whole) {
  const std::string raw = chars(whole, std::chars_format::scientific);
  const size_t e = raw.find('e');
  std::string out;
  for (const char c : raw.substr(0, e)) {
    if (c != '.') out += c;
  }
  const size_t digits = out.size() - (out.front() == '-' ? 1 : 0);
  // An exponent of 20 means 21 digits: 1.5e+20 has the digits "15", so 20 + 1 - 2 = 19 zeros
  // follow. The minus sign is not counted as a digit.
  const int zeros = std::stoi(raw.substr(e + 1)) + 1 - static_cast<int>(digits);
  if (zeros > 0) out.append(static_cast<size_t>(zeros), '0');
  return out;
}

std::string rounded_text(double value, uint32_t decimal_places) {
  if (decimal_places == 0 || value == std::trunc(value)) {
    const double whole = std::round(value);  // halves away from zero
    // Below 2^63 the value fits int64_t; converting a larger one would be undefined. The
    // conversion also turns -0 into 0.
    if (std::fabs(whole) < 9223372036854775808.0) return fmt::format("{}", static_cast<int64_t>(whole));
    return padded_integer_text(whole);
  }
  // There is at least one place here, so the text has a point and the stripping of zeros stops
  // there at the latest. -0.001 with 2 places goes "-0.00", "-0.", "-0", "0".
  std::string out = fmt::format("{:.{}f}", value, decimal_places);
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  if (out == "-0") out = "0";
  return out;
}

}  // namespace

std::string float_text(double value, FloatForm form, uint32_t decimal_places) {
  if (std::isnan(value)) {
    if (form == FloatForm::general_lowercase_nan) return fmt::format("{}", value);
    return form == FloatForm::toml ? "nan" : "NaN";
  }
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out;
  switch (form) {
    case FloatForm::short_exponent: {
      const double magnitude = std::fabs(value);
      // Zero is tested by itself: its magnitude is below 1e-4, and the exponent form would write
      // it "0e0".
      if (value == 0 || (magnitude >= 1e-4 && magnitude < 1e16)) return float_text(value, FloatForm::fixed);
      return short_exponent_text(value);
    }
    case FloatForm::plain:
      // -0 compares equal to 0, so it loses its sign here.
      if (value == 0) return "0";
      return chars(value, std::chars_format::fixed);
    case FloatForm::rounded: return rounded_text(value, decimal_places);
    case FloatForm::fixed: out = chars(value, std::chars_format::fixed); break;
    case FloatForm::toml: out = chars(value); break;
    case FloatForm::general:
    case FloatForm::general_lowercase_nan: out = fmt::format("{}", value); break;
  }
  // "1e+20" has an "e" and stays as it is; "5" becomes "5.0".
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

}  // namespace kavelune
