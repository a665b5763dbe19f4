#include "kavelune/quick/lunar.h"

#include <gtest/gtest.h>

namespace kavelune::quick {
namespace {

std::string describe(int y, int m, int d) {
  const auto date = lunar_date(y, m, d);
  if (!date) return "none";
  return std::to_string(date->year) + " " + *render_lunar_variable("LMD", *date) + " " +
         date->festival.value_or("-");
}

TEST(LunarDate, ConvertsEdgeYearsLeapMonthsAndFestivals) {
  struct Case {
    int y, m, d;
    std::string_view want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {2024, 2, 9, "2023 腊月三十 除夕"},
           {2024, 2, 10, "2024 正月初一 春节"},
           {2023, 3, 22, "2023 闰二月初一 -"},
           {2025, 7, 25, "2025 闰六月初一 -"},
           {2024, 9, 17, "2024 八月十五 中秋节"},
           {2024, 5, 17, "2024 四月初十 -"},
           {2025, 1, 28, "2024 腊月廿九 除夕"},
           {2033, 12, 22, "2033 闰冬月初一 -"},
           {2024, 12, 31, "2024 腊月初一 -"},  // month 12 of 2024 has begun: the table of 2025
           {1900, 1, 1, "1899 腊月初一 -"},
           {1900, 1, 30, "1899 腊月三十 除夕"},
           {1900, 1, 31, "1900 正月初一 春节"},
           {2100, 12, 31, "2100 腊月初一 -"},
           {2057, 9, 28, "2057 九月初一 -"},  // a new moon close to midnight in China
           {2024, 6, 10, "2024 五月初五 端午节"},
           {1899, 12, 31, "none"},
           {2101, 1, 1, "none"},
           {2023, 2, 29, "none"},
           {2024, 13, 1, "none"},
       }) {
    EXPECT_EQ(describe(c.y, c.m, c.d), c.want) << c.y << "-" << c.m << "-" << c.d;
  }
}

TEST(LunarDate, RendersTheSevenVariables) {
  const LunarDate date = *lunar_date(2024, 9, 17);
  struct Case {
    std::string_view name, text;
  };
  for (const Case& c : std::initializer_list<Case>{{"LY", "甲辰"},
                                                   {"LZ", "龙"},
                                                   {"LM", "八月"},
                                                   {"LD", "十五"},
                                                   {"LMD", "八月十五"},
                                                   {"LYN", "2024"},
                                                   {"LF", "中秋节"}}) {
    EXPECT_EQ(render_lunar_variable(c.name, date), c.text) << c.name;
  }
  EXPECT_EQ(render_lunar_variable("LX", date), std::nullopt);
  EXPECT_EQ(render_lunar_variable("LF", *lunar_date(2024, 5, 17)), "");
  EXPECT_EQ(render_lunar_variable("LY", *lunar_date(1984, 6, 1)), "甲子");
  EXPECT_EQ(render_lunar_variable("LZ", *lunar_date(1984, 6, 1)), "鼠");
  EXPECT_EQ(render_lunar_variable("LY", *lunar_date(1900, 1, 1)), "己亥");  // before 1984, wraps
}

}  // namespace
}  // namespace kavelune::quick
