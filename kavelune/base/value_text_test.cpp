#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kavelune/base/debug_quote.h"
#include "kavelune/base/float_text.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/toml_text.h"

namespace kavelune {
namespace {

TEST(FloatText, TheFormsAgreeUntilAnExponentIsDue) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* fixed;
    const char* general;
    const char* short_exponent;
  };
  for (const Case& c : {
           Case{2.0, "2.0", "2.0", "2.0"},
           Case{-0.0, "-0.0", "-0.0", "-0.0"},
           Case{1500.5, "1500.5", "1500.5", "1500.5"},
           Case{0.1 + 0.2, "0.30000000000000004", "0.30000000000000004", "0.30000000000000004"},
           Case{9007199254740993.0, "9007199254740992.0", "9007199254740992.0", "9007199254740992.0"},
           Case{1e16, "10000000000000000.0", "1e+16", "1e16"},
           Case{1e20, "100000000000000000000.0", "1e+20", "1e20"},
           Case{1e-7, "0.0000001", "1e-07", "1e-7"},
           Case{-1.5e-5, "-0.000015", "-1.5e-05", "-1.5e-5"},
           Case{std::nan(""), "NaN", "NaN", "NaN"},
           Case{inf, "inf", "inf", "inf"},
           Case{-inf, "-inf", "-inf", "-inf"},
       }) {
    EXPECT_EQ(float_text(c.value, FloatForm::fixed), c.fixed) << c.general;
    EXPECT_EQ(float_text(c.value, FloatForm::general), c.general);
    EXPECT_EQ(float_text(c.value, FloatForm::short_exponent), c.short_exponent);
  }
  EXPECT_EQ(float_text(std::numeric_limits<double>::max(), FloatForm::fixed).size(), 311u);  // 309 digits and ".0"
}

TEST(DebugQuoted, EscapesBytesOrCharacters) {
  // A zero-width space (a format character) and a stray byte tell the two forms apart.
  using namespace std::string_view_literals;
  constexpr std::string_view kText = "a\"\\\n\0\x7f\u6c49\u200b\xff"sv;
  EXPECT_EQ(debug_quoted(kText), "\"a\\\"\\\\\\n\\0\\u{7f}\u6c49\u200b\xff\""sv);
  EXPECT_EQ(debug_quoted(kText, QuoteForm::chars), "\"a\\\"\\\\\\n\\0\\u{7f}\u6c49\\u{200b}\ufffd\""sv);
}

TEST(DatetimeText, WritesEachKindAsTomlDoes) {
  const toml::table doc = toml::parse(R"(
    d = 1979-05-27
    t = 07:32:00.500
    utc = 1979-05-27T07:32:00Z
    west = 1979-05-27T00:32:00.999999-07:00
    east = 1979-05-27T07:32:00+05:30
    local = 1979-05-27T07:32:00
    n = 1
  )");
  for (const auto& [key, want] : std::initializer_list<std::pair<const char*, const char*>>{
           {"d", "1979-05-27"},
           {"t", "07:32:00.5"},
           {"utc", "1979-05-27T07:32:00Z"},
           {"west", "1979-05-27T00:32:00.999999-07:00"},
           {"east", "1979-05-27T07:32:00+05:30"},
           {"local", "1979-05-27T07:32:00"},
       }) {
    EXPECT_TRUE(is_toml_datetime(*doc.get(key))) << key;
    EXPECT_EQ(datetime_text(*doc.get(key)), want);
  }
  EXPECT_FALSE(is_toml_datetime(*doc.get("n")));
  EXPECT_EQ(datetime_text(*doc.get("n")), "");
}

}  // namespace
}  // namespace kavelune
