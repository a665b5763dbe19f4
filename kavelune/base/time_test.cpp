#include "kavelune/base/time.h"

#include <gtest/gtest.h>

namespace kavelune {
namespace {

TEST(LocalTime, BreaksDownAMomentConsistentlyWithItsOffset) {
  using namespace std::chrono;
  const auto when = system_clock::time_point(seconds(1'765'000'000) + milliseconds(42));
  const LocalTime t = to_local_time(when);
  EXPECT_EQ(t.unix_seconds, 1'765'000'000);
  EXPECT_EQ(t.millisecond, 42);
  // The fields read as UTC, minus the offset, give back the moment.
  const auto days = sys_days(year(t.year) / t.month / t.day).time_since_epoch();
  const auto local = duration_cast<seconds>(days).count() + t.hour * 3600 + t.minute * 60 + t.second;
  EXPECT_EQ(local - t.utc_offset_minutes * 60, t.unix_seconds);
  EXPECT_EQ(weekday(sys_days(year(t.year) / t.month / t.day)).c_encoding(), static_cast<unsigned>(t.weekday));
}

TEST(LocalTime, FormatsLogAndDayForms) {
  LocalTime t{.year = 2026, .month = 3, .day = 7, .hour = 9, .minute = 5, .second = 4, .millisecond = 7,
              .weekday = 6, .utc_offset_minutes = -330, .unix_seconds = 0};
  EXPECT_EQ(format_timestamp(t), "2026-03-07 09:05:04.007 -05:30");
  t.utc_offset_minutes = 480;
  EXPECT_EQ(format_timestamp(t), "2026-03-07 09:05:04.007 +08:00");
  EXPECT_EQ(format_day(t), "2026-03-07");
}

TEST(LocalTime, KeepsMillisecondsPositiveBeforeTheEpoch) {
  using namespace std::chrono;
  const LocalTime t = to_local_time(system_clock::time_point(milliseconds(-1)));
  EXPECT_EQ(t.unix_seconds, -1);
  EXPECT_EQ(t.millisecond, 999);
}

}  // namespace
}  // namespace kavelune
