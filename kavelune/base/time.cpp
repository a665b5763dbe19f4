#include "kavelune/base/time.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "kavelune/base/time_p.h"

namespace kavelune {

LocalTime to_local_time(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto since = when.time_since_epoch();
  auto secs = duration_cast<seconds>(since);
  auto ms = duration_cast<milliseconds>(since - secs).count();
  if (ms < 0) {  // before 1970: keep the millisecond field positive
    ms += 1000;
    secs -= seconds(1);
  }
  LocalTime out;
  out.unix_seconds = secs.count();
  out.millisecond = static_cast<int>(ms);
  detail::break_down_local(out.unix_seconds, out);  // without the system's answer the fields stay at 1970
  return out;
}

LocalTime to_local_time(int64_t unix_seconds) {
  return to_local_time(std::chrono::system_clock::time_point(std::chrono::seconds(unix_seconds)));
}

Result<int64_t> local_to_unix(const LocalFields& f, LocalOverlap overlap) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap_year = (f.year % 4 == 0 && f.year % 100 != 0) || f.year % 400 == 0;
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > kDays[f.month - 1] + (f.month == 2 && leap_year) ||
      f.hour < 0 || f.hour > 23 || f.minute < 0 || f.minute > 59 || f.second < 0 || f.second > 59) {
    return fail("local_to_unix: 不是有效的日期时间: {:04}-{:02}-{:02} {:02}:{:02}:{:02}", f.year, f.month, f.day,
                f.hour, f.minute, f.second);
  }
  using namespace std::chrono;
  const auto days = sys_days(year(f.year) / f.month / f.day).time_since_epoch();
  // The reading taken as UTC; the moment is this minus the offset in force at that moment.
  const int64_t as_utc = duration_cast<seconds>(days).count() + f.hour * 3600 + f.minute * 60 + f.second;
  const auto offset_at = [](int64_t t) { return static_cast<int64_t>(to_local_time(t).utc_offset_minutes) * 60; };
  // Zones change their offset at most once within a day or so, so the offsets a day before and
  // after are the only candidates; a candidate holds when the moment it gives has that offset.
  const int64_t before = offset_at(as_utc - 86400);
  const int64_t after = offset_at(as_utc + 86400);
  int64_t found[2];
  int n = 0;
  for (int64_t offset : {before, after}) {
    const int64_t t = as_utc - offset;
    if (offset_at(t) == offset && (n == 0 || found[0] != t)) found[n++] = t;
  }
  if (n == 0) return as_utc - before;  // in a gap: the offset before the change
  if (n == 1) return found[0];
  const int64_t first = std::min(found[0], found[1]);
  const int64_t second = std::max(found[0], found[1]);
  return overlap == LocalOverlap::earlier ? first : second;
}

namespace {

// The offset in force at the start of a minute of UTC holds to its end: zones change their
// offset on the minute. Asking the system is dear on Windows (the zone's rules are read from the
// registry, some twenty calls to Wine's server), and a commit asks twice, so each thread keeps
// the last minute's offset; a time zone the user sets anew shows within the minute.
struct MinuteOffset {
  int64_t minute = std::numeric_limits<int64_t>::min();
  int utc_offset_minutes = 0;
};
thread_local MinuteOffset last_offset;

int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// The calendar fields of `out.unix_seconds` at `offset` minutes from UTC.
void break_down_at_offset(int offset, LocalTime& out) {
  using namespace std::chrono;
  const int64_t local = out.unix_seconds + int64_t{offset} * 60;
  const int64_t days_since = floor_div(local, 86400);
  const int64_t in_day = local - days_since * 86400;
  const sys_days day{days(days_since)};
  const year_month_day date{day};
  out.year = static_cast<int>(date.year());
  out.month = static_cast<int>(static_cast<unsigned>(date.month()));
  out.day = static_cast<int>(static_cast<unsigned>(date.day()));
  out.hour = static_cast<int>(in_day / 3600);
  out.minute = static_cast<int>(in_day / 60 % 60);
  out.second = static_cast<int>(in_day % 60);
  out.weekday = static_cast<int>(weekday(day).c_encoding());
  out.utc_offset_minutes = offset;
}

}  // namespace

LocalTime local_now() {
  LocalTime out;  // the epoch's fields stand when the system cannot say
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  out.unix_seconds = floor_div(ms, 1000);
  out.millisecond = static_cast<int>(ms - out.unix_seconds * 1000);
  const int64_t minute = floor_div(out.unix_seconds, 60);
  if (minute == last_offset.minute) {
    break_down_at_offset(last_offset.utc_offset_minutes, out);
  } else if (detail::break_down_local(out.unix_seconds, out)) {
    last_offset = {minute, out.utc_offset_minutes};
  }
  return out;
}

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

std::string format_rfc3339(const LocalTime& t, Rfc3339Fraction fraction) {
  const int offset = t.utc_offset_minutes < 0 ? -t.utc_offset_minutes : t.utc_offset_minutes;
  std::string out =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
  if (fraction == Rfc3339Fraction::milliseconds && t.millisecond != 0) out += fmt::format(".{:03}", t.millisecond);
  out += fmt::format("{}{:02}:{:02}", t.utc_offset_minutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return out;
}

std::string format_day(const LocalTime& t) { return fmt::format("{:04}-{:02}-{:02}", t.year, t.month, t.day); }

}  // namespace kavelune
