// kavelune/quick/lunar.h: the Chinese lunisolar date of a Gregorian date, 1900 to 2100.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavelune::quick {

struct LunarDate {
  std::optional<std::string> festival;  // 春节, 中秋节, 除夕, ...
  int32_t year = 0;  // the Gregorian year in which its month 1 begins
  int month = 1;     // 1..12
  int day = 1;       // 1..30
  bool leap = false;

  friend bool operator==(const LunarDate&, const LunarDate&) = default;
};

// Julian day number of a proleptic Gregorian date (no check of the date).
int64_t julian_day_number(int64_t year, int month, int day);
bool is_gregorian_date(int64_t year, int month, int day);

// None outside the Gregorian years 1900..2100 and for dates that do not exist.
std::optional<LunarDate> lunar_date(int32_t year, int month, int day);

// LY 甲辰, LZ 龙, LM 闰四月, LD 十五, LMD 闰四月十五, LYN 2024, LF the festival or ""; none for
// any other name.
std::optional<std::string> render_lunar_variable(std::string_view name, const LunarDate& date);

}  // namespace kavelune::quick
