#include "kavelune/quick/query.h"

#include <cmath>

#include <gtest/gtest.h>

namespace kavelune::quick {
namespace {

const QuickFormatTable& table() {
  static const QuickFormatTable t = builtin_quick_formats();
  return t;
}

// "id=text" for each result, joined by " | ".
std::string run(QuickQueryMode mode, std::string_view text, uint32_t places = 2,
                const QuickExpressionEvaluator& evaluator = nullptr, const QuickFormatTable& formats = table()) {
  std::string out;
  for (const auto& [id, rendered] : quick_input_query({mode, text, places, 2026}, formats, {}, evaluator)) {
    if (!out.empty()) out += " | ";
    out += id + "=" + rendered;
  }
  return out;
}

std::string first(QuickQueryMode mode, std::string_view text, uint32_t places = 2) {
  const auto results = quick_input_query({mode, text, places, 2026}, table(), {}, nullptr);
  return results.empty() ? "-" : results.front().first + "=" + results.front().second;
}

TEST(QuickQuery, ReadsDates) {
  EXPECT_EQ(run(QuickQueryMode::Date, "2024.5.17"),
            "date.cn=2024年5月17日 | date.cn_hans=二〇二四年五月十七日 | date.iso=2024-05-17 | date.basic=20240517 | "
            "date.slash=2024/05/17 | date.lunar=农历四月初十 | date.lunar_ganzhi=甲辰年四月初十");
  struct Case {
    std::string_view text, want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"5.17", "month_day.cn=5月17日"},
           {"5.17.", "month_day.cn=5月17日"},
           {"0.5.17", "month_day.cn=5月17日"},
           {"+5.+17", "month_day.cn=5月17日"},
           {"2024.5", "year_month.cn=2024年5月"},
           {"32.1", "year_month.cn=32年1月"},
           {"-2024.5.17", "date.cn=-2024年5月17日"},
           {"13.1", "-"},
           {"2.32", "-"},
           {"2024", "-"},
           {"2024.1.2.3", "-"},
           {"5.-17", "-"},
           {"5.", "-"},
           {"...", "-"},
           {"2024.2.30", "date.cn=2024年2月30日"},
       }) {
    EXPECT_EQ(first(QuickQueryMode::Date, c.text), c.want) << c.text;
  }
  // The month-day formats use the current year; a date that does not exist has no lunar text.
  EXPECT_NE(run(QuickQueryMode::Date, "5.17").find("month_day.with_year_iso=2026-05-17"), std::string::npos);
  EXPECT_EQ(run(QuickQueryMode::Date, "2024.2.30").find("lunar"), std::string::npos);
}

TEST(QuickQuery, ReadsCalculations) {
  EXPECT_EQ(run(QuickQueryMode::Calc, "1+2*3"), "calc.result=7 | calc.equation=1+2*3=7");
  struct Case {
    std::string_view text;
    uint32_t places;
    std::string_view want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"1+2=", 2, "calc.result=3"},
           {"1+2=9", 2, "calc.result=3"},
           {"10/4", 2, "calc.result=2.5"},
           {"7/2", 0, "calc.result=4"},
           {"-3*2", 2, "calc.result=-6"},
           {"2^10", 2, "calc.result=1024"},
           {"(1+2)*3^2", 2, "calc.result=27"},
           {"12+", 2, "-"},  // trimmed to 12: no operator
           {"1/0", 2, "-"},
           {"1 + 2", 2, "-"},
           {"-5", 2, "-"},
           {"5", 2, "-"},
           {"*5+1", 2, "-"},
           {"1+a", 2, "-"},
           {"1e5+1", 2, "-"},
           {"10^400", 2, "-"},  // not finite
       }) {
    EXPECT_EQ(first(QuickQueryMode::Calc, c.text, c.places), c.want) << c.text;
  }
}

TEST(QuickQuery, ReadsNumbers) {
  EXPECT_EQ(run(QuickQueryMode::Number, "1234.5"),
            "number.amount=壹仟贰佰叁拾肆元伍角整 | number.cn_lower=一千二百三十四点五 | "
            "number.cn_upper=壹仟贰佰叁拾肆点伍 | number.digits=一二三四点五 | number.thousands=1,234.5");
  struct Case {
    std::string_view text;
    uint32_t places;
    std::string_view want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"2-5", 2, "-"},
           {"1.5*2", 2, "number.amount=叁元整"},
           {"1/3", 2, "number.amount=零元叁角叁分"},
           {"1.2.3", 2, "-"},
           {"12+", 2, "number.amount=壹拾贰元整"},
           {".5", 2, "-"},
           {"0-0", 2, "number.amount=零元整"},
       }) {
    EXPECT_EQ(first(QuickQueryMode::Number, c.text, c.places), c.want) << c.text;
  }
  // Three decimals have no amount text, the other forms still render.
  EXPECT_EQ(first(QuickQueryMode::Number, "1.005"), "number.cn_lower=一点零零五");
}

TEST(QuickQuery, HandsExpressionTemplatesToTheEvaluator) {
  QuickFormatTable formats = {{"md.expr", "{md}", 1, QuickKind::month_day}, {"md.cn", "$M月$D日", 2, QuickKind::month_day}};
  const QuickExpressionEvaluator evaluator = [](std::string_view text, const QuickValue& value) {
    const auto& md = std::get<MonthDayValue>(value);
    return std::optional<std::string>(std::string(text) + std::to_string(md.month));
  };
  EXPECT_EQ(run(QuickQueryMode::Date, "5.17", 2, evaluator, formats), "md.expr={md}5 | md.cn=5月17日");
  EXPECT_EQ(run(QuickQueryMode::Date, "5.17", 2, nullptr, formats), "md.cn=5月17日");
  const QuickExpressionEvaluator refusing = [](std::string_view, const QuickValue&) { return std::nullopt; };
  EXPECT_EQ(run(QuickQueryMode::Date, "5.17", 2, refusing, formats), "md.cn=5月17日");
}

TEST(QuickQuery, FollowsTheUsersOrderAndDropsEmptyTexts) {
  QuickFormatTable formats = builtin_quick_formats();
  formats.push_back({"date.festival", "$LF", 8, QuickKind::date});
  QuickAdjustments adjustments;
  adjustments["date"] = {{{"date.lunar", 0}}, {"date.cn"}};
  const auto results = quick_input_query({QuickQueryMode::Date, "2024.5.17", 2, 2026}, formats, adjustments, nullptr);
  ASSERT_EQ(results.size(), 6u);  // no festival that day, date.cn switched off
  EXPECT_EQ(results[0].first, "date.lunar");
  EXPECT_EQ(results[1].first, "date.cn_hans");
  const auto festival = quick_input_query({QuickQueryMode::Date, "2024.9.17", 2, 2026}, formats, {}, nullptr);
  EXPECT_EQ(festival.back(), (std::pair<std::string, std::string>{"date.festival", "中秋节"}));
}

TEST(Arithmetic, ParsesThePrecedenceAndRefusesTheRest) {
  struct Case {
    std::string_view text;
    std::optional<double> want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"2^3^2", 512}, {"-2^2", -4}, {"2*-3", -6}, {"8/2/2", 2}, {"1-2-3", -4}, {"(2)^2", 4}, {"1.", 1},
           {".5", 0.5}, {"1.2.3", std::nullopt}, {".", std::nullopt}, {"(1", std::nullopt}, {"1)", std::nullopt},
           {"", std::nullopt}, {"2*", std::nullopt}, {"1/(1-1)", std::nullopt}}) {
    EXPECT_EQ(evaluate_arithmetic(c.text), c.want) << c.text;
  }
  // Deep nesting is refused instead of exhausting the stack.
  EXPECT_EQ(evaluate_arithmetic(std::string(100000, '(') + "1" + std::string(100000, ')')), std::nullopt);
  EXPECT_EQ(evaluate_arithmetic(std::string(100000, '-') + "1"), std::nullopt);
}

TEST(FormatNumber, RoundsAndTrims) {
  struct Case {
    double x;
    uint32_t places;
    std::string want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {1.0 / 3, 2, "0.33"}, {2.5, 4, "2.5"}, {7, 2, "7"}, {2.5, 0, "3"}, {-2.5, 0, "-3"}, {-0.0, 2, "0"},
           {-0.001, 2, "0"}, {1e20, 2, "100000000000000000000"}, {1e300, 0, "1" + std::string(300, '0')},
           {NAN, 2, "NaN"}, {INFINITY, 2, "inf"}, {-INFINITY, 2, "-inf"}, {0.125, 2, "0.12"}}) {
    EXPECT_EQ(format_number(c.x, c.places), c.want) << c.x;
  }
  EXPECT_EQ(format_number(0.5, 4000000000u).size(), 3u);  // places are capped, not expanded
}

}  // namespace
}  // namespace kavelune::quick
