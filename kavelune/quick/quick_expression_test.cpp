#include "kavelune/quick/quick_expression.h"

#include <gtest/gtest.h>

#include "kavelune/base/log_capture.h"
#include "kavelune/quick/program_testing.h"

namespace kavelune::quick {
namespace {

TEST(QuickExpression, YieldsOneTextOrNothingWithAWarning) {
  const ProgramOps ops = fakes::fake_program_ops();
  const auto evaluate = make_quick_expression_evaluator(ops, [] { return LocalTime{}; });
  const QuickValue value = MonthDayValue{2026, 5, 17};
  kavelune::testing::LogCapture logs("warn");
  EXPECT_EQ(evaluate("{kind}", value), "month_day");
  EXPECT_EQ(evaluate("{err}", value), std::nullopt);
  EXPECT_TRUE(logs.has("快捷输入格式表: 表达式求值失败 {err}: boom"));
  EXPECT_EQ(evaluate("{act:x}", value), std::nullopt);
  EXPECT_TRUE(logs.has("快捷输入格式表: 表达式含动作，已忽略: {act:x}"));
  EXPECT_EQ(evaluate("$AA(a|b|c)", value), std::nullopt);
  EXPECT_TRUE(logs.has("快捷输入格式表: 表达式产出多候选，已忽略: $AA(a|b|c)"));

  // Through the query: an expression format renders beside the variable ones.
  const QuickFormatTable table = {{"md.kind", "{kind}", 1, QuickKind::month_day}, {"md.cn", "$M月$D日", 2, QuickKind::month_day}};
  const auto results = quick_input_query({QuickQueryMode::Date, "5.17", 2, 2026}, table, {}, evaluate);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].second, "month_day");
}

// Each expression format is tried once at start against a sample of its kind; a failure names
// the format and keeps it, and month-day formats are not tried.
TEST(QuickExpression, TheStartUpCheckNamesFormatsWhoseExpressionFails) {
  const ProgramOps ops = fakes::fake_program_ops();
  const QuickFormatTable table = {{"d.ok", "{kind}", 1, QuickKind::date},      {"n.bad", "{err}", 2, QuickKind::number},
                                  {"md.bad", "{err}", 3, QuickKind::month_day}, {"c.bad", "{err}", 4, QuickKind::calc},
                                  {"ym.plain", "$Y年$M月", 5, QuickKind::year_month}};
  kavelune::testing::LogCapture logs("warn");
  check_quick_format_expressions(table, ops);
  EXPECT_EQ(logs.lines().size(), 2u);
  EXPECT_TRUE(logs.has("快捷输入格式表: 条目 n.bad 的表达式无法求值，该候选将不会出现 —— boom"));
  EXPECT_TRUE(logs.has("快捷输入格式表: 条目 c.bad 的表达式无法求值，该候选将不会出现 —— boom"));
}

}  // namespace
}  // namespace kavelune::quick
