#include "kavelune/base/float_text.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace kavelune {
namespace {

std::string chars(double value, std::chars_format format) {
  char buffer[400];  // DBL_MAX in fixed form is 309 digits
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format);
  return std::string(buffer, ec == std::errc() ? end : buffer);
}

}  // namespace

std::string float_text(double value, FloatForm form) {
  if (std::isnan(value)) return form == FloatForm::general_lowercase_nan ? fmt::format("{}", value) : "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out;
  if (form == FloatForm::short_exponent) {
    const double magnitude = std::fabs(value);
    if (value == 0 || (magnitude >= 1e-4 && magnitude < 1e16)) return float_text(value, FloatForm::fixed);
    // "1.5e-05" and "1e+16" become "1.5e-5" and "1e16".
    const std::string raw = chars(value, std::chars_format::scientific);
    const size_t e = raw.find('e');
    out = raw.substr(0, e + 1);
    size_t i = e + 1;
    if (raw[i] == '-') out += '-';
    if (raw[i] == '-' || raw[i] == '+') ++i;
    while (i + 1 < raw.size() && raw[i] == '0') ++i;
    out += raw.substr(i);
    return out;
  }
  if (form == FloatForm::fixed) {
    out = chars(value, std::chars_format::fixed);
  } else {
    out = fmt::format("{}", value);
  }
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

}  // namespace kavelune
