#include "kavelune/quick/template.h"

#include <gtest/gtest.h>

namespace kavelune::quick {
namespace {

TEST(Template, TellsExpressionsFromVariableTemplates) {
  struct Case {
    std::string_view text;
    bool expression;
  };
  for (const Case& c : std::initializer_list<Case>{{"${YYYY}", false},
                                                   {"$${x}", true},
                                                   {"{1+2}", true},
                                                   {"a${unclosed", false},
                                                   {"$YYYY-$MM", false},
                                                   {"年{", true}}) {
    EXPECT_EQ(template_has_expression(c.text), c.expression) << c.text;
  }
}

TEST(Template, ValidatesPerKindWithItsMessages) {
  struct Case {
    QuickKind kind;
    std::string_view text;
    std::string_view error;  // empty: valid
  };
  for (const Case& c : std::initializer_list<Case>{
           {QuickKind::date, "$$YYYY", ""},
           {QuickKind::number, "$$YYYY", ""},
           {QuickKind::date, "价格$5", ""},
           {QuickKind::date, "${YYYY}MM", ""},
           {QuickKind::date, "$YYYY$MM$DD", ""},
           {QuickKind::date, "", "模板为空"},
           {QuickKind::date, "$YYYYMM", "kind=date 不支持变量 $YYYYMM"},
           {QuickKind::date, "$yyyy", "kind=date 不支持变量 $yyyy"},
           {QuickKind::date, "a${YYYY", "模板语法错误（`${` 未闭合）"},
           {QuickKind::calc, "${}", "kind=calc 不支持变量 $"},
           {QuickKind::year_month, "$D", "kind=year_month 不支持变量 $D"},
           {QuickKind::number, "$YYYY", "kind=number 不支持变量 $YYYY"},
           {QuickKind::calc, "$N", "kind=calc 不支持变量 $N"},
           {QuickKind::month_day, "$LMD", ""},
           {QuickKind::year_month, "$LMD", "kind=year_month 不支持变量 $LMD"},
           {QuickKind::date, "{x} $Y", "不能在同一条模板里混用 $变量 与 {表达式}，二选一"},
           {QuickKind::date, "{x} ${Y}", "不能在同一条模板里混用 $变量 与 {表达式}，二选一"},
           {QuickKind::date, "{x} $$ $5", ""},
       }) {
    const auto r = validate_template(c.kind, c.text);
    EXPECT_EQ(r.has_value() ? "" : r.error().message, c.error) << c.text;
  }
}

TEST(Template, ExpandsQuickInputVariables) {
  struct Case {
    QuickValue value;
    std::string_view text;
    std::optional<std::string_view> want;
  };
  const QuickValue may7 = DateValue{2024, 5, 7};
  for (const Case& c : std::initializer_list<Case>{
           {may7, "$YYYY-$MM-$DD", "2024-05-07"},
           {may7, "$Y年$M月$D日", "2024年5月7日"},
           {may7, "$YY", "24"},
           {may7, "$YC年$MC月$DC日", "二〇二四年五月七日"},
           {may7, "$$YYYY", "$YYYY"},
           {may7, "价格$5", "价格$5"},
           {may7, "end$", "end$"},
           {may7, "${YYYY}MM", "2024MM"},
           {may7, "农历$LMD $LY$LZ", "农历三月廿九 甲辰龙"},
           {may7, "$N", std::nullopt},
           {may7, "a${YYYY", std::nullopt},
           {DateValue{2024, 2, 30}, "$M月$D日", "2月30日"},
           {DateValue{2024, 2, 30}, "$LMD", std::nullopt},
           {YearMonthValue{5, 3}, "$YYYY", "0005"},
           {YearMonthValue{-5, 3}, "$YYYY $YY $YC $Y", "-005 95 五 -5"},
           {YearMonthValue{2024, 3}, "$D", std::nullopt},
           {MonthDayValue{2025, 12, 31}, "$MC月$DC日", "十二月三十一日"},
           {NumberValue{"1234.5"}, "$N|$THOU|$CNL|$CNU|$DIG|$AMT",
            "1234.5|1,234.5|一千二百三十四点五|壹仟贰佰叁拾肆点伍|一二三四点五|壹仟贰佰叁拾肆元伍角整"},
           {NumberValue{"1.005"}, "$AMT", std::nullopt},
           {NumberValue{"12345678901234567"}, "$CNU", std::nullopt},
           {CalcValue{"1+2*3", "7"}, "$EXPR=$RESULT", "1+2*3=7"},
       }) {
    EXPECT_EQ(expand_quick_template(c.text, c.value), c.want) << c.text;
  }
}

TEST(Template, ExpandsPhraseVariablesFromTheClock) {
  // 2024-02-10 09:05:03.250 local, a Saturday; Spring Festival.
  const LocalTime now{.year = 2024, .month = 2, .day = 10, .hour = 9, .minute = 5, .second = 3,
                      .millisecond = 250, .weekday = 6, .utc_offset_minutes = 480, .unix_seconds = 1707527103};
  PhraseTemplateEnv env{
      [](std::string_view name) -> std::optional<std::string> {
        if (name == "APP_DIR") return "C:/app";
        return std::nullopt;
      },
      [] { return std::optional<std::string>("u-u-i-d"); },
  };
  struct Case {
    std::string_view text;
    std::optional<std::string_view> want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"$HH:$mm:$ss", "09:05:03"},
           {"$Y-$MM-$DD $M/$D 周$WC", "2024-02-10 2/10 周六"},
           {"$YC年$MC月$DC日", "二〇二四年二月十日"},
           {"$LF $LMD $LYN", "春节 正月初一 2024"},
           {"$ts $tsms", "1707527103 1707527103250"},
           {"${uuid}", "u-u-i-d"},
           {"${APP_DIR}/x", "C:/app/x"},
           {"$APP_DIR", std::nullopt},  // "_" ends the name: the unknown APP
           {"${USER_DATA}", std::nullopt},
           {"$YYYY", std::nullopt},
           {"$YY", std::nullopt},
           {"${Y", std::nullopt},
           {"", ""},
       }) {
    EXPECT_EQ(expand_phrase_template(c.text, now, env), c.want) << c.text;
  }
  LocalTime sunday = now;
  sunday.weekday = 0;
  EXPECT_EQ(expand_phrase_template("$WC", sunday, env), "日");
}

TEST(Template, MakesVersionFourUuids) {
  const auto a = random_uuid();
  const auto b = random_uuid();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  ASSERT_EQ(a->size(), 36u);
  EXPECT_EQ((*a)[14], '4');
  EXPECT_NE(std::string_view("89ab").find((*a)[19]), std::string_view::npos);
  for (size_t i : {8, 13, 18, 23}) EXPECT_EQ((*a)[i], '-');
}

}  // namespace
}  // namespace kavelune::quick
