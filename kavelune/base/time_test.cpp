#include "kavelune/base/time.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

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

TEST(LocalTime, TheClockReadsAsTheSystemBreaksDownItsMoment) {
  // The second reading comes from the offset remembered for the minute, the first (mostly) from
  // the system: both must agree with the system's own answer for their second.
  for (int i = 0; i < 2; ++i) {
    const LocalTime now = local_now();
    LocalTime expected = to_local_time(now.unix_seconds);
    expected.millisecond = now.millisecond;
    EXPECT_EQ(now, expected) << format_timestamp(now) << " against " << format_timestamp(expected);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LT(now.millisecond, 1000);
  }
}

TEST(LocalTime, FormatsLogAndDayForms) {
  LocalTime t{.year = 2026, .month = 3, .day = 7, .hour = 9, .minute = 5, .second = 4, .millisecond = 7,
              .weekday = 6, .utc_offset_minutes = -330, .unix_seconds = 0};
  EXPECT_EQ(format_timestamp(t), "2026-03-07 09:05:04.007 -05:30");
  EXPECT_EQ(format_rfc3339(t), "2026-03-07T09:05:04-05:30");
  EXPECT_EQ(format_rfc3339(t, Rfc3339Fraction::milliseconds), "2026-03-07T09:05:04.007-05:30");
  t.millisecond = 0;
  EXPECT_EQ(format_rfc3339(t, Rfc3339Fraction::milliseconds), "2026-03-07T09:05:04-05:30");
  t.millisecond = 7;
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

TEST(LocalTime, ConvertsReadingsBackToTheMomentsTheyCameFrom) {
  for (int64_t t : {int64_t{0}, int64_t{951782400}, int64_t{1711846800}, int64_t{1765000000}, int64_t{4102444799}}) {
    const LocalTime local = to_local_time(t);
    const LocalFields fields{local.year, local.month, local.day, local.hour, local.minute, local.second};
    const auto back = local_to_unix(fields, LocalOverlap::earlier);
    const auto later = local_to_unix(fields, LocalOverlap::later);
    ASSERT_TRUE(back && later) << t;
    EXPECT_TRUE(*back == t || *later == t) << t;
  }
  EXPECT_FALSE(local_to_unix({2023, 2, 29, 0, 0, 0}).has_value());
  EXPECT_FALSE(local_to_unix({2024, 1, 1, 24, 0, 0}).has_value());
}

#ifndef _WIN32
// Sets TZ for one test and puts the previous zone back.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(LocalTime, ReadsDaylightSavingGapsAndOverlapsByTheZoneRules) {
  struct Case {
    const char* zone;
    LocalFields fields;
    int64_t earlier, later;
  };
  for (const Case& c : std::initializer_list<Case>{
           // Berlin springs forward at 02:00: 02:30 does not exist and reads as 03:30 CEST.
           {"Europe/Berlin", {2024, 3, 31, 2, 30, 0}, 1711848600, 1711848600},
           // ... and falls back at 03:00: 02:30 happens in CEST and again in CET.
           {"Europe/Berlin", {2024, 10, 27, 2, 30, 0}, 1729989000, 1729992600},
           {"Europe/Berlin", {2024, 7, 1, 12, 0, 0}, 1719828000, 1719828000},
           // Lord Howe moves its clock by half an hour.
           {"Australia/Lord_Howe", {2024, 4, 7, 1, 45, 0}, 1712414700, 1712416500},
           {"Asia/Shanghai", {1991, 4, 14, 2, 30, 0}, 671567400, 671567400},  // the last Chinese DST gap
       }) {
    ZoneGuard zone(c.zone);
    EXPECT_EQ(local_to_unix(c.fields, LocalOverlap::earlier), c.earlier) << c.zone;
    EXPECT_EQ(local_to_unix(c.fields, LocalOverlap::later), c.later) << c.zone;
  }
  ZoneGuard zone("Europe/Berlin");
  EXPECT_EQ(to_local_time(1729989000).utc_offset_minutes, 120);
  EXPECT_EQ(to_local_time(1729992600).utc_offset_minutes, 60);
  EXPECT_EQ(to_local_time(1729992600).hour, 2);
}
#endif

}  // namespace
}  // namespace kavelune
