// kavelune/base/time.h
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "kavelune/base/result.h"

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
LocalTime to_local_time(int64_t unix_seconds);

// A wall-clock reading in the local time zone, without an offset.
struct LocalFields {
  int year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Which moment a reading that the clock shows twice (when it is set back) stands for.
enum class LocalOverlap : uint8_t { earlier, later };

// The moment, in Unix seconds, at which the local clock shows `fields`, by the system's own
// time-zone rules. A reading the clock skips (when it is set forward) is read with the offset in
// force before the change, so 02:30 in a gap from 02:00 to 03:00 gives the moment of 03:30.
// Fails for fields that name no date or time.
Result<int64_t> local_to_unix(const LocalFields& fields, LocalOverlap overlap = LocalOverlap::earlier);
LocalTime local_now();
int64_t unix_now();

// "2026-12-16 21:42:25.123 +08:00", the form of log lines.
std::string format_timestamp(const LocalTime& time);
// "2026-12-16T21:42:25+08:00" (RFC 3339, whole seconds), the form of creation times in files.
// With `Rfc3339Fraction::milliseconds`, a moment off the whole second gains ".123".
enum class Rfc3339Fraction : uint8_t { none, milliseconds };
std::string format_rfc3339(const LocalTime& time, Rfc3339Fraction fraction = Rfc3339Fraction::none);
// "2026-12-16", the form in which days are stored.
std::string format_day(const LocalTime& time);

}  // namespace kavelune
