// Local time by the C library's zone rules (the TZ variable or /etc/localtime).
#include <ctime>

#include "kavelune/base/time_p.h"

namespace kavelune::detail {

bool break_down_local(int64_t unix_seconds, LocalTime& out) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return false;
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  out.weekday = tm.tm_wday;
  out.utc_offset_minutes = static_cast<int>(tm.tm_gmtoff / 60);
  return true;
}

}  // namespace kavelune::detail
