// kavelune/base/time.h
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kavelune {

// A moment in the system's local time zone, broken down, with its offset from UTC.
struct LocalTime {
  int year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int weekday = 4;  // 0 Sunday .. 6 Saturday
  int utc_offset_minutes = 0;
  int64_t unix_seconds = 0;

  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

LocalTime to_local_time(std::chrono::system_clock::time_point when);
LocalTime local_now();
int64_t unix_now();

// "2026-12-16 21:42:25.123 +08:00", the form of log lines.
std::string format_timestamp(const LocalTime& time);
// "2026-12-16", the form in which days are stored.
std::string format_day(const LocalTime& time);

}  // namespace kavelune
