/*
 * Builds the text piece by piece from whichever of date, time and offset are set; empty optionals
 * add nothing.
 */
#include "kavelune/config/kept_value.h"

#include <cstdlib>

#include <fmt/format.h>

namespace kavelune::config {

std::string datetime_text(const KeptDateTime& value) {
  std::string out;
  if (value.date) {
    out += fmt::format("{:04}-{:02}-{:02}", value.date->year, value.date->month, value.date->day);
  }
  if (value.time) {
    if (value.date) out += 'T';
    const KeptTime& t = *value.time;
    out += fmt::format("{:02}:{:02}:{:02}", t.hour, t.minute, t.second);
    if (t.nanosecond != 0) {
      std::string fraction = fmt::format("{:09}", t.nanosecond);
      // Half a second is "500000000" and becomes "5"; the test above ensures a non-zero digit.
      fraction.erase(fraction.find_last_not_of('0') + 1);
      out += '.';
      out += fraction;
    }
  }
  if (value.offset_minutes) {
    const int minutes = *value.offset_minutes;
    if (minutes == 0) {
      out += 'Z';
    } else {
      // The sign is written apart, since -30 / 60 is 0 and would lose it: -30 gives "-00:30".
      out += fmt::format("{}{:02}:{:02}", minutes < 0 ? '-' : '+', std::abs(minutes) / 60,
                         std::abs(minutes) % 60);
    }
  }
  return out;
}

}  // namespace kavelune::config
