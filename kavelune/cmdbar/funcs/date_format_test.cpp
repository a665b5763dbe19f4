/*
 * Checks the date helpers behind the command bar in three steps: user tokens turned into a
 * strftime pattern, patterns rendered to text, and offsets applied to a local time. Tables pair an
 * input with its exact text, and failures are compared by message, since bad patterns and offsets
 * come back as error values. The first tests work on hand-built times. The last one depends on the
 * process time zone, so its fixture swaps TZ around the test, and that part is left out on
 * Windows.
 */
#include "kavelune/cmdbar/funcs/date_format.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <gtest/gtest.h>

namespace kavelune::cmdbar {
namespace {

// The weekday is fixed at 0 (Sunday), not worked out from the date, so a test that renders weekday
// names needs a date that is a Sunday.
LocalTime at(int year, int month, int day, int hour, int minute, int second) {
  LocalTime t;
  t.year = year, t.month = month, t.day = day, t.hour = hour, t.minute = minute, t.second = second;
  t.weekday = 0;
  return t;
}

TEST(DatePattern, ConvertsTokensLeftToRight) {
  struct Case {
    std::string_view pattern, want;
  };
  // The longest token wins at each position: "YYY" is read as YY and then a lone Y, which is no
  // token and stays, giving "%yY". In "Date" only the D converts.
  for (const Case& c : std::initializer_list<Case>{{"YYYY-MM-DD HH:mm:ss", "%Y-%m-%d %H:%M:%S"},
                                                   {"YY M D h m s", "%y %-m %-d %-I %-M %-S"},
                                                   {"YYY", "%yY"},
                                                   {"Y H h %", "Y H %-I %"},
                                                   {"Date", "%-date"}}) {
    EXPECT_EQ(to_strftime_pattern(c.pattern), c.want) << c.pattern;
  }
}

TEST(DatePattern, RendersOnlyConversionsBothBuildsKnow) {
  const LocalTime t = at(2025, 3, 9, 0, 5, 7);  // a Sunday
  struct Case {
    std::string_view pattern, want;
  };
  // Hour 0 shows as 12 under %I, and 9 March is day 31 + 28 + 9 = 68, hence "068". Sunday is 7 for
  // %u but 0 for %w. The offset prints as +0000 because at() sets none.
  for (const Case& c : std::initializer_list<Case>{
           {"%Y|%y|%C|%m|%-m|%d|%-d|%e", "2025|25|20|03|3|09|9| 9"},
           {"%H|%-H|%I|%-I|%M|%S|%p|%j", "00|0|12|12|05|07|AM|068"},
           {"%a %A %b %B %h %u %w", "Sun Sunday Mar March Mar 7 0"},
           {"%F %T %R %D", "2025-03-09 00:05:07 00:05 03/09/25"},
           {"100%% %z", "100% +0000"},
       }) {
    auto out = render_strftime(t, c.pattern, "date");
    ASSERT_TRUE(out) << c.pattern << ": " << out.error().text();
    EXPECT_EQ(*out, c.want) << c.pattern;
  }
  // What a C runtime would reject (or end the process on) is an error value here.
  for (const auto& [pattern, want] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"%Q", "date: unsupported conversion %Q in date pattern"},
           {"%-Q", "date: unsupported conversion %Q in date pattern"},
           {"%汉", "date: unsupported conversion %汉 in date pattern"},
           {"50%", "date: date pattern ends in '%'"},
           {"%-", "date: date pattern ends in '%-'"},
           {"%Z", "date: unsupported conversion %Z in date pattern"},
       }) {
    auto out = render_strftime(t, pattern, "date");
    ASSERT_FALSE(out) << pattern;
    EXPECT_EQ(out.error().text(), want);
  }
  // The caller's function name travels into the error, so the same formatter can report for both
  // date and time.
  auto via_time = format_date_pattern(t, "%q", "time");
  ASSERT_FALSE(via_time);
  EXPECT_EQ(via_time.error().name, "time");
}

TEST(DateOffset, RejectsMalformedAndFarOffsets) {
  const LocalTime t = at(2025, 3, 9, 14, 5, 7);
  // Each of these counts as malformed, not as too far. 9223372036854775808 is one above the int64
  // maximum, so the number itself cannot be read.
  for (const std::string_view offset :
       {"1d", "+1h", "+1D", "+d", "+", "-", "+1汉", "+ 1d", "+--1d", "+9223372036854775808d", "+1.5d"}) {
    auto r = apply_date_offset(t, offset);
    ASSERT_FALSE(r) << offset;
    EXPECT_EQ(r.error().text(), "date: invalid offset " + std::string(offset));
  }
  // These parse, but the moved time cannot be represented or leaves the accepted range; +1000000d
  // alone is about 2,738 years.
  for (const std::string_view offset : {"+99999999999M", "+2147483648d", "+400000000w", "+200000000y", "+1000000d"}) {
    auto r = apply_date_offset(t, offset);
    ASSERT_FALSE(r) << offset;
    EXPECT_EQ(r.error().text(), "date: offset out of range") << offset;
  }
  auto zero = apply_date_offset(t, "+0d");
  ASSERT_TRUE(zero);
  EXPECT_EQ(*zero, t);
  // The first '-' is the direction and "-1" the amount, so the two cancel and day 9 becomes day
  // 10.
  auto back = apply_date_offset(t, "--1d");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->day, 10);
}

#ifndef _WIN32
// The local time zone decides whether a moved time exists once; try one with summer time.
class InZone : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) GTEST_SKIP() << "no zone data";
    const char* old = std::getenv("TZ");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    if (old) saved_ = old;
    had_ = old != nullptr;
    setenv("TZ", "Europe/Berlin", 1);
    // The C library reads TZ again here, so the new zone applies to the conversions in the test
    // body.
    tzset();
  }
  void TearDown() override {
    if (had_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::string saved_;
  bool had_ = false;
};

TEST_F(InZone, AMovedTimeMustBeOneLocalMoment) {
  // 2025-03-30 02:30 does not exist there; 2025-10-26 02:30 happens twice.
  auto gap = apply_date_offset(at(2025, 3, 29, 2, 30, 0), "+1d");
  ASSERT_FALSE(gap);
  EXPECT_EQ(gap.error().text(), "date: offset out of range");
  // An offset of zero months still has its result resolved to a moment, so the repeated hour is
  // refused even though nothing moves.
  auto overlap = apply_date_offset(at(2025, 10, 26, 2, 30, 0), "+0M");
  ASSERT_FALSE(overlap);
  auto fine = apply_date_offset(at(2025, 3, 29, 12, 0, 0), "+1d");
  ASSERT_TRUE(fine);
  // Summer time has begun by noon on 30 March, so the offset is 120 minutes, and that day is a
  // Sunday.
  EXPECT_EQ(fine->utc_offset_minutes, 120);
  EXPECT_EQ(fine->weekday, 0);
  // February 2025 has no 29th, so one month back from 29 March lands on the 28th, in winter time
  // with 60 minutes.
  auto winter = apply_date_offset(at(2025, 3, 29, 12, 0, 0), "-1M");
  ASSERT_TRUE(winter);
  EXPECT_EQ(winter->utc_offset_minutes, 60);
  EXPECT_EQ(winter->day, 28);
}
#endif

}  // namespace
}  // namespace kavelune::cmdbar
