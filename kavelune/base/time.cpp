#include "kavelune/base/time.h"

#include <ctime>

#include <fmt/format.h>

namespace kavelune {
namespace {

bool local_tm(std::time_t t, std::tm& out) {
#ifdef _WIN32
  return localtime_s(&out, &t) == 0;
#else
  return localtime_r(&t, &out) != nullptr;
#endif
}

// The same broken-down fields read as UTC; the difference to `t` is the zone's offset.
std::time_t as_utc(std::tm tm) {
#ifdef _WIN32
  return _mkgmtime(&tm);
#else
  return timegm(&tm);
#endif
}

}  // namespace

LocalTime to_local_time(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto since = when.time_since_epoch();
  auto secs = duration_cast<seconds>(since);
  auto ms = duration_cast<milliseconds>(since - secs).count();
  if (ms < 0) {  // before 1970: keep the millisecond field positive
    ms += 1000;
    secs -= seconds(1);
  }
  const std::time_t t = static_cast<std::time_t>(secs.count());
  std::tm tm{};
  LocalTime out;
  out.unix_seconds = secs.count();
  out.millisecond = static_cast<int>(ms);
  if (!local_tm(t, tm)) return out;  // Windows has no local time before 1970
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  out.weekday = tm.tm_wday;
  out.utc_offset_minutes = static_cast<int>((as_utc(tm) - t) / 60);
  return out;
}

LocalTime local_now() { return to_local_time(std::chrono::system_clock::now()); }

int64_t unix_now() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string format_timestamp(const LocalTime& t) {
  const int offset = t.utc_offset_minutes < 0 ? -t.utc_offset_minutes : t.utc_offset_minutes;
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03} {}{:02}:{:02}", t.year, t.month, t.day, t.hour,
                     t.minute, t.second, t.millisecond, t.utc_offset_minutes < 0 ? '-' : '+', offset / 60,
                     offset % 60);
}

std::string format_day(const LocalTime& t) { return fmt::format("{:04}-{:02}-{:02}", t.year, t.month, t.day); }

}  // namespace kavelune
