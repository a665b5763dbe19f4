/*
 * Converts Gregorian dates to lunar ones and renders the parts of a lunar date as text. The packed
 * year table is unrolled once into a list of months, each with the Julian day number of its first
 * day. lunar_date turns its input into a day number, finds the month by binary search and counts
 * the day from that month's start. render_lunar_variable then maps a variable name to text by
 * using the month, day and year as table indexes.
 */
#include "kavelune/quick/lunar.h"

#include <algorithm>
#include <array>
#include <vector>

#include "kavelune/quick/lunar_table.h"

namespace kavelune::quick {
namespace {

struct Month {
  int64_t start = 0;  // Julian day number of day 1
  int32_t year = 0;   // lunar year
  uint8_t number = 1;
  bool leap = false;
};

struct Calendar {
  std::vector<Month> months;
  int64_t end = 0;  // first day after the last month
};

// The table is fixed data, so the months are laid out once and only read afterwards.
Calendar build_calendar() {
  Calendar cal;
  cal.months.reserve(kLunarYears * 13 + 1);
  // The table starts at a lunar new year, so the twelfth month of the year before is added by hand
  // to cover the days ahead of it.
  cal.months.push_back({kFirstDayJdn, kFirstLunarYear - 1, 12, false});
  int64_t day = kFirstNewYearJdn;
  for (int i = 0; i < kLunarYears; ++i) {
    const uint32_t row = kLunarYearTable[i];
    // Bits 16 to 19 hold the number of the month that the leap month follows; 0 matches no month,
    // so such a year has twelve.
    const int leap_after = static_cast<int>((row >> 16) & 0xf);
    int bit = 0;
    for (int number = 1; number <= 12; ++number) {
      for (bool leap : {false, true}) {
        if (leap && number != leap_after) continue;
        cal.months.push_back({day, kFirstLunarYear + i, static_cast<uint8_t>(number), leap});
        // The low bits give month lengths in calendar order, 1 for 30 days and 0 for 29, and the
        // leap month takes a bit of its own. With a leap month after 4, bit 3 is month 4, bit 4
        // its leap month and bit 5 month 5.
        day += (row >> bit & 1) ? 30 : 29;
        ++bit;
      }
    }
  }
  cal.end = day;
  return cal;
}

const Calendar& calendar() {
  static const Calendar cal = build_calendar();
  return cal;
}

std::optional<std::string> festival_of(int month, int day) {
  struct Festival {
    int month, day;
    const char* name;
  };
  static constexpr Festival kFestivals[] = {
      {1, 1, "春节"},   {1, 15, "元宵节"}, {2, 2, "龙抬头"},  {5, 5, "端午节"}, {7, 7, "七夕"},
      {7, 15, "中元节"}, {8, 15, "中秋节"}, {9, 9, "重阳节"}, {12, 8, "腊八节"}, {12, 23, "小年"},
  };
  for (const Festival& f : kFestivals) {
    if (f.month == month && f.day == day) return f.name;
  }
  return std::nullopt;
}

constexpr std::array<std::string_view, 12> kMonthNames = {"正", "二", "三", "四", "五", "六",
                                                         "七", "八", "九", "十", "冬", "腊"};
constexpr std::array<std::string_view, 30> kDayNames = {
    "初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
    "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
    "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};
constexpr std::array<std::string_view, 10> kStems = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
constexpr std::array<std::string_view, 12> kBranches = {"子", "丑", "寅", "卯", "辰", "巳",
                                                       "午", "未", "申", "酉", "戌", "亥"};
constexpr std::array<std::string_view, 12> kAnimals = {"鼠", "牛", "虎", "兔", "龙", "蛇",
                                                      "马", "羊", "猴", "鸡", "狗", "猪"};

// C++ remainders take the sign of the dividend, so a year before 1984 would give a negative index
// without this: -84 modulo 60 is -24, corrected to 36.
int floor_mod(int64_t a, int m) { return static_cast<int>(((a % m) + m) % m); }

}  // namespace

int64_t julian_day_number(int64_t y, int m, int d) {
  // January and February count as months 10 and 11 of the previous year, which puts the leap day
  // at the year's end. For 2000-01-01, a is 1, yy 6799 and mm 10, and the result is 2451545.
  const int64_t a = (14 - m) / 12;
  const int64_t yy = y + 4800 - a;
  const int64_t mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

bool is_gregorian_date(int64_t y, int m, int d) {
  // The month is checked first because it indexes kDays below.
  if (m < 1 || m > 12 || d < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap_year = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap_year ? 1 : 0);
}

std::optional<LunarDate> lunar_date(int32_t year, int month, int day) {
  if (year < 1900 || year > 2100 || !is_gregorian_date(year, month, day)) return std::nullopt;
  const Calendar& cal = calendar();
  const int64_t n = julian_day_number(year, month, day);
  // The year check alone is too coarse at both ends of the table. This one also guarantees that
  // the search below never returns the first month, so stepping back by one is valid.
  if (n < cal.months.front().start || n >= cal.end) return std::nullopt;
  // Finds the first month that starts after n, so a date that is itself a first day belongs to its
  // own month and gets day 1.
  const auto after = std::upper_bound(cal.months.begin(), cal.months.end(), n,
                                      [](int64_t value, const Month& m) { return value < m.start; });
  const Month& m = *(after - 1);
  LunarDate out;
  out.year = m.year;
  out.month = m.number;
  out.leap = m.leap;
  out.day = static_cast<int>(n - m.start + 1);
  // 除夕 is the last day of the year, whichever month (twelfth or its leap) that is.
  const bool last_day = after != cal.months.end() ? after->start == n + 1 : cal.end == n + 1;
  // Tested before the fixed festivals, so it wins on that day. The final month has no successor to
  // compare years with and is taken as the end of its year. Leap months get no fixed festival, so
  // a leap fifth month has no second 端午节.
  if (last_day && (after == cal.months.end() || after->year != m.year)) {
    out.festival = "除夕";
  } else if (!m.leap) {
    out.festival = festival_of(out.month, out.day);
  }
  return out;
}

std::optional<std::string> render_lunar_variable(std::string_view name, const LunarDate& date) {
  const auto month_name = [&] {
    return std::string(date.leap ? "闰" : "") + std::string(kMonthNames[date.month - 1]) + "月";
  };
  if (name == "LYN") return std::to_string(date.year);
  if (name == "LY") {
    // 1984 begins a sixty-year cycle. For 2024, c is 40, giving stem 0 and branch 4, 甲辰; 1900
    // gives 36, 庚子.
    const int c = floor_mod(static_cast<int64_t>(date.year) - 1984, 60);
    return std::string(kStems[c % 10]) + std::string(kBranches[c % 12]);
  }
  if (name == "LZ") return std::string(kAnimals[floor_mod(static_cast<int64_t>(date.year) - 1984, 12)]);
  if (name == "LM") return month_name();
  if (name == "LD") return std::string(kDayNames[date.day - 1]);
  if (name == "LMD") return month_name() + std::string(kDayNames[date.day - 1]);
  // A day without a festival renders as empty text, while an unknown name gives nullopt, so
  // callers can tell the two apart.
  if (name == "LF") return date.festival.value_or("");
  return std::nullopt;
}

}  // namespace kavelune::quick
