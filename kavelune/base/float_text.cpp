#include "kavelune/base/float_text.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace kavelune {

std::string float_text(double value, FloatForm form) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out;
  if (form == FloatForm::fixed) {
    char buffer[400];  // DBL_MAX in fixed form is 309 digits
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    out.assign(buffer, ec == std::errc() ? end : buffer);
  } else {
    out = fmt::format("{}", value);
  }
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

}  // namespace kavelune
