#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kavelune/base/debug_quote.h"
#include "kavelune/base/float_text.h"
#include "kavelune/base/found_text.h"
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
    EXPECT_EQ(float_text(c.value, FloatForm::general_lowercase_nan), std::isnan(c.value) ? "nan" : c.general);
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

// Every reader's words for a value of the wrong kind, as its messages have always shown them.
TEST(FoundText, EachReaderWordsTheValueItsWay) {
  const toml::table doc = toml::parse(R"(
    s = "a\"\u200b"
    i = -5
    whole = 2.0
    big = 1e20
    n = nan
    b = true
    d = 1979-05-27T07:32:00Z
    a = []
    t = {}
  )");
  constexpr FoundForm kConfig{QuoteForm::chars, FloatForm::fixed, true};
  constexpr FoundForm kTheme{QuoteForm::bytes, FloatForm::fixed, true};
  constexpr FoundForm kSchemeTree{QuoteForm::bytes, FloatForm::general, true};
  constexpr FoundForm kSchemeDocument{QuoteForm::bytes, FloatForm::general, false};
  constexpr FoundForm kManifest{QuoteForm::bytes, FloatForm::general_lowercase_nan, false};
  struct Case {
    const char* key;
    const char* config;
    const char* theme;
    const char* scheme_tree;
    const char* scheme_document;
    const char* manifest;
  };
  for (const Case& c : {
           Case{"s", "string \"a\\\"\\u{200b}\"", "string \"a\\\"\u200b\"", "string \"a\\\"\u200b\"",
                "string \"a\\\"\u200b\"", "string \"a\\\"\u200b\""},
           Case{"i", "integer `-5`", "integer `-5`", "integer `-5`", "integer `-5`", "integer `-5`"},
           Case{"whole", "floating point `2.0`", "floating point `2.0`", "floating point `2.0`", "floating point `2.0`",
                "floating point `2.0`"},
           Case{"big", "floating point `100000000000000000000.0`", "floating point `100000000000000000000.0`",
                "floating point `1e+20`", "floating point `1e+20`", "floating point `1e+20`"},
           Case{"n", "floating point `NaN`", "floating point `NaN`", "floating point `NaN`", "floating point `NaN`",
                "floating point `nan`"},
           Case{"b", "boolean `true`", "boolean `true`", "boolean `true`", "boolean `true`", "boolean `true`"},
           Case{"d", "string \"1979-05-27T07:32:00Z\"", "string \"1979-05-27T07:32:00Z\"",
                "string \"1979-05-27T07:32:00Z\"", "map", "map"},
           Case{"a", "sequence", "sequence", "sequence", "sequence", "sequence"},
           Case{"t", "map", "map", "map", "map", "map"},
       }) {
    const toml::node& node = *doc.get(c.key);
    EXPECT_EQ(found_text(node, kConfig), c.config) << c.key;
    EXPECT_EQ(found_text(node, kTheme), c.theme) << c.key;
    EXPECT_EQ(found_text(node, kSchemeTree), c.scheme_tree) << c.key;
    EXPECT_EQ(found_text(node, kSchemeDocument), c.scheme_document) << c.key;
    EXPECT_EQ(found_text(node, kManifest), c.manifest) << c.key;
  }
  // The request reader's values that TOML has no form for.
  EXPECT_EQ(found_integer(uint64_t{18446744073709551615u}), "integer `18446744073709551615`");
  EXPECT_EQ(invalid_type_message(found_string("7", QuoteForm::bytes), "u64"), "invalid type: string \"7\", expected u64");
}

TEST(TomlErrorLayout, PutsTheLineAndCaretsUnderTheHeader) {
  struct Case {
    size_t line, column, width;
    const char* line_text;
    const char* want;
  };
  for (const Case& c : {
           Case{3, 5, 3, "a = \"x\"",
                "TOML parse error at line 3, column 5\n  |\n3 | a = \"x\"\n  |     ^^^\ninvalid type\n"},
           // The gutter grows with the line number; a zero width still marks one place.
           Case{12, 1, 0, "\u952e = 1",
                "TOML parse error at line 12, column 1\n   |\n12 | \u952e = 1\n   | ^\ninvalid type\n"},
           Case{1, 2, 1, "", "TOML parse error at line 1, column 2\n  |\n1 | \n  |  ^\ninvalid type\n"},
       }) {
    EXPECT_EQ(toml_error_layout(c.line, c.column, c.line_text, c.width, "invalid type"), c.want) << c.line;
  }
  constexpr std::string_view kText = "a\r\nb\n\nc";
  for (const auto& [line, want] : std::initializer_list<std::pair<size_t, std::string_view>>{
           {1, "a"}, {2, "b"}, {3, ""}, {4, "c"}, {5, ""}}) {
    EXPECT_EQ(text_line(kText, line), want) << line;
  }
}

}  // namespace
}  // namespace kavelune
