/*
 * Pins the exact text that doubles, quoted strings, TOML datetimes, values of the wrong kind and
 * TOML parse errors are turned into. The cases sit in tables where a row gives one input and,
 * where several forms exist, the text expected from each, so a row shows where the forms part. The
 * quote and float forms checked alone in the first tests meet again in FoundForm, so a change to
 * debug_quoted or float_text can fail the found_text rows as well. The datetime and found_text
 * inputs are parsed from a small TOML document inside the test and looked up by key. The tests
 * share no state and can run in any order.
 */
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

// The general form writes digits out up to 9007199254740992 and turns to an exponent at 1e16; at
// the small end 0.0001 is still written out and -1.5e-05 is not. The short_exponent form turns at
// the same rows but drops the plus sign and the padding zero: 1e16 for 1e+16, 1e-7 for 1e-07.
TEST(FloatText, TheFormsAgreeUntilAnExponentIsDue) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* fixed;
    const char* general;
    const char* short_exponent;
    const char* toml;
    // The same as fixed without a trailing ".0" and without the sign of zero: 2.0 gives "2", and
    // -0.0 gives "0" where the other forms keep "-0.0".
    const char* plain;
  };
  for (const Case& c : {
           // The toml column takes an exponent as soon as that is shorter: 1e5 is "1e+05", five
           // characters against six for 100000, while 123456.0 stays written out. A whole number
           // without an exponent still gets ".0", so that it reads back as a float and not as an
           // integer.
           Case{2.0, "2.0", "2.0", "2.0", "2.0", "2"},
           Case{-0.0, "-0.0", "-0.0", "-0.0", "-0.0", "0"},
           Case{1500.5, "1500.5", "1500.5", "1500.5", "1500.5", "1500.5"},
           Case{0.1 + 0.2, "0.30000000000000004", "0.30000000000000004", "0.30000000000000004",
                "0.30000000000000004", "0.30000000000000004"},
           Case{9007199254740993.0, "9007199254740992.0", "9007199254740992.0", "9007199254740992.0",
                "9007199254740992.0", "9007199254740992"},
           Case{1e5, "100000.0", "100000.0", "100000.0", "1e+05", "100000"},
           Case{123456.0, "123456.0", "123456.0", "123456.0", "123456.0", "123456"},
           Case{1e16, "10000000000000000.0", "1e+16", "1e16", "1e+16", "10000000000000000"},
           Case{1e20, "100000000000000000000.0", "1e+20", "1e20", "1e+20", "100000000000000000000"},
           // Fixed writes every digit of a large double, not the shortest that reads back.
           Case{-1e23, "-99999999999999991611392.0", "-1e+23", "-1e23", "-1e+23", "-99999999999999991611392"},
           Case{1e-4, "0.0001", "0.0001", "0.0001", "1e-04", "0.0001"},
           Case{1e-7, "0.0000001", "1e-07", "1e-7", "1e-07", "0.0000001"},
           Case{-1.5e-5, "-0.000015", "-1.5e-05", "-1.5e-5", "-1.5e-05", "-0.000015"},
           Case{5e-324, nullptr, "5e-324", "5e-324", "5e-324", nullptr},
           Case{std::nan(""), "NaN", "NaN", "NaN", "nan", "NaN"},
           Case{inf, "inf", "inf", "inf", "inf", "inf"},
           Case{-inf, "-inf", "-inf", "-inf", "-inf", "-inf"},
       }) {
    // Null marks a text too long for the table, that of 5e-324; it is built and compared after the
    // loop. Without the check a null pointer would be compared as a C string.
    if (c.fixed) {
      EXPECT_EQ(float_text(c.value, FloatForm::fixed), c.fixed) << c.general;
    }
    EXPECT_EQ(float_text(c.value, FloatForm::general), c.general);
    EXPECT_EQ(float_text(c.value, FloatForm::short_exponent), c.short_exponent);
    // This form has no column of its own, since in these rows it departs from general only in the
    // case of NaN.
    EXPECT_EQ(float_text(c.value, FloatForm::general_lowercase_nan), std::isnan(c.value) ? "nan" : c.general);
    EXPECT_EQ(float_text(c.value, FloatForm::toml), c.toml) << c.general;
    if (c.plain) {
      EXPECT_EQ(float_text(c.value, FloatForm::plain), c.plain) << c.general;
    }
  }
  EXPECT_EQ(float_text(std::numeric_limits<double>::max(), FloatForm::fixed).size(), 311u);  // 309 digits and ".0"
  // The smallest double: "0." and 323 zeros before its 5.
  EXPECT_EQ(float_text(5e-324, FloatForm::fixed), "0." + std::string(323, '0') + "5");
  EXPECT_EQ(float_text(5e-324, FloatForm::plain), "0." + std::string(323, '0') + "5");
  // Negating a NaN sets its sign bit: general_lowercase_nan shows the sign, toml drops it. The
  // table holds only a NaN without the sign.
  EXPECT_EQ(float_text(-std::nan(""), FloatForm::general_lowercase_nan), "-nan");
  EXPECT_EQ(float_text(-std::nan(""), FloatForm::toml), "nan");
}

// The places are an upper limit, not a fixed count: trailing zeros go, so 2.5 at 4 places stays
// "2.5". 1.005 is stored slightly below its decimal value, rounds to 1.00 at 2 places and ends as
// "1".
TEST(FloatText, RoundedKeepsAtMostItsPlaces) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    uint32_t places;
    // Owns its text because the 1e300 row builds its expectation by concatenation; a view or
    // pointer into that temporary would dangle once the list is made.
    std::string want;
  };
  // Ties depend on the path taken: 0.125 is exact in binary and goes to the even digit, "0.12",
  // while 2.5 at no places goes away from zero, "3". From 2^63 the digits are no longer the exact
  // value: 9223372036854775808 has the shortest form 9223372036854776 followed by three zeros.
  for (const Case& c : std::initializer_list<Case>{
           {1.0 / 3, 2, "0.33"}, {2.5, 4, "2.5"}, {123.456, 1, "123.5"}, {0.125, 2, "0.12"}, {1.005, 2, "1"},
           {1e-7, 15, "0.0000001"},
           // Whole numbers, and everything at no places, as integers rounded halves away from zero.
           {7, 2, "7"}, {2.5, 0, "3"}, {-2.5, 0, "-3"}, {0.5, 0, "1"}, {-0.5, 0, "-1"},
           {9007199254740993.0, 2, "9007199254740992"},
           // -0 and what rounds to it are "0".
           {-0.0, 2, "0"}, {-0.001, 2, "0"}, {-0.04, 1, "0"}, {5e-324, 2, "0"},
           // From 2^63 up: the shortest digits, padded with zeros.
           {1e20, 2, "100000000000000000000"}, {9223372036854775808.0, 0, "9223372036854776000"},
           {-1e23, 3, "-100000000000000000000000"}, {1e300, 0, "1" + std::string(300, '0')},
           {std::nan(""), 2, "NaN"}, {inf, 2, "inf"}, {-inf, 0, "-inf"}}) {
    EXPECT_EQ(float_text(c.value, FloatForm::rounded, c.places), c.want) << c.value << " " << c.places;
  }
}

TEST(DebugQuoted, EachFormEscapesItsSet) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view text;
    std::string_view bytes, bytes_coded_nul, chars, chars_ascii_controls, quotes_and_backslashes;
  };
  for (const Case& c : {
           // In the last row the decoding forms yield four U+FFFD: one for \xff, one for the
           // cut-off pair \xe6\xb1, then one each for \xc0 and \xaf, which can never form a
           // character together. The other forms pass the same bytes through unchanged.
           Case{"a\"b\\c", "\"a\\\"b\\\\c\"", "\"a\\\"b\\\\c\"", "\"a\\\"b\\\\c\"", "\"a\\\"b\\\\c\"",
                "\"a\\\"b\\\\c\""},
           Case{"\0\x01\n\r\t\x1b\x7f"sv, "\"\\0\\u{1}\\n\\r\\t\\u{1b}\\u{7f}\"", "\"\\u{0}\\u{1}\\n\\r\\t\\u{1b}\\u{7f}\"",
                "\"\\0\\u{1}\\n\\r\\t\\u{1b}\\u{7f}\"", "\"\\0\\u{1}\\n\\r\\t\\u{1b}\\u{7f}\"",
                "\"\0\x01\n\r\t\x1b\x7f\""sv},
           // A C1 control, a format character and a line separator.
           Case{"\u6c49\u0085\u200b\u2028", "\"\u6c49\u0085\u200b\u2028\"", "\"\u6c49\u0085\u200b\u2028\"",
                "\"\u6c49\\u{85}\\u{200b}\\u{2028}\"", "\"\u6c49\u0085\u200b\u2028\"", "\"\u6c49\u0085\u200b\u2028\""},
           // A stray byte, a cut-off character and an overlong slash.
           Case{"\xff\xe6\xb1!\xc0\xaf", "\"\xff\xe6\xb1!\xc0\xaf\"", "\"\xff\xe6\xb1!\xc0\xaf\"",
                "\"\ufffd\ufffd!\ufffd\ufffd\"", "\"\ufffd\ufffd!\ufffd\ufffd\"", "\"\xff\xe6\xb1!\xc0\xaf\""},
       }) {
    EXPECT_EQ(debug_quoted(c.text, QuoteForm::bytes), c.bytes) << c.bytes;
    EXPECT_EQ(debug_quoted(c.text, QuoteForm::bytes_coded_nul), c.bytes_coded_nul) << c.bytes;
    EXPECT_EQ(debug_quoted(c.text, QuoteForm::chars), c.chars) << c.bytes;
    EXPECT_EQ(debug_quoted(c.text, QuoteForm::chars_ascii_controls), c.chars_ascii_controls) << c.bytes;
    EXPECT_EQ(debug_quoted(c.text, QuoteForm::quotes_and_backslashes), c.quotes_and_backslashes) << c.bytes;
  }
}

TEST(DebugQuoted, EscapesBytesOrCharacters) {
  // A zero-width space (a format character) and a stray byte tell the two forms apart.
  using namespace std::string_view_literals;
  // The sv suffix keeps the length of the literal; built from a plain C string, the view would end
  // at the embedded NUL and the bytes after it would go untested.
  constexpr std::string_view kText = "a\"\\\n\0\x7f\u6c49\u200b\xff"sv;
  // With no form given, the result is that of QuoteForm::bytes: the zero-width space and the stray
  // byte pass through.
  EXPECT_EQ(debug_quoted(kText), "\"a\\\"\\\\\\n\\0\\u{7f}\u6c49\u200b\xff\""sv);
  EXPECT_EQ(debug_quoted(kText, QuoteForm::chars), "\"a\\\"\\\\\\n\\0\\u{7f}\u6c49\\u{200b}\ufffd\""sv);
}

// The quote that needs escaping is the one that encloses: ' gets a backslash here and " does not,
// the reverse of debug_quoted. A lone \xff is passed through as it is, not replaced by U+FFFD.
TEST(DebugQuoted, OneCharacterInSingleQuotes) {
  struct Case {
    char c;
    std::string_view quoted;
  };
  for (const Case& c : {
           Case{'a', "'a'"}, Case{' ', "' '"}, Case{'\'', "'\\''"}, Case{'"', "'\"'"}, Case{'\\', "'\\\\'"},
           Case{'\t', "'\\t'"}, Case{'\n', "'\\n'"}, Case{'\r', "'\\r'"}, Case{'\0', "'\\0'"},
           Case{'\x01', "'\\u{1}'"}, Case{'\x7f', "'\\u{7f}'"}, Case{'\xff', "'\xff'"},
       }) {
    EXPECT_EQ(debug_quoted_char(c.c), c.quoted) << c.quoted;
  }
}

// The text is normalized, not copied from the source: 07:32:00.500 loses its trailing zeros and
// becomes 07:32:00.5. A zero offset is written as Z, and a datetime without an offset gets none.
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
    // The result of get is dereferenced unchecked, so a key added to this list must also be in the
    // document above.
    EXPECT_TRUE(is_toml_datetime(*doc.get(key))) << key;
    EXPECT_EQ(datetime_text(*doc.get(key)), want);
  }
  EXPECT_FALSE(is_toml_datetime(*doc.get("n")));
  // A value of another kind gives an empty text and no error, so callers have to ask
  // is_toml_datetime first if they need to tell the two apart.
  EXPECT_EQ(datetime_text(*doc.get("n")), "");
}

// Every reader's words for a value of the wrong kind, as its messages have always shown them.
TEST(FoundText, EachReaderWordsTheValueItsWay) {
  // The raw string leaves the escapes to the TOML parser, so the value of s holds a real quote and
  // a real zero-width space, the character on which the quote forms differ.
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
  // The last member decides how a datetime is worded: true gives its text as a string, false calls
  // it a "map". Only row d depends on it, and it is all that separates kSchemeTree from
  // kSchemeDocument.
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
  // Each setting has a row that shows it: s the quote form (only config escapes the zero-width
  // space), big the fixed against the general float form, n the lower-case NaN of the manifest, d
  // the datetime flag.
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
  // The kind and the quotes stay in the message, so a number given as text is not mistaken for the
  // integer `7`.
  EXPECT_EQ(invalid_type_message(found_string("7", QuoteForm::bytes), "u64"), "invalid type: string \"7\", expected u64");
}

// The gutter is as wide as the digits of the line number plus one space, and the carets start
// column - 1 places into the line: column 5 with width 3 puts four spaces and then ^^^ below the
// text.
TEST(TomlErrorLayout, PutsTheLineAndCaretsUnderTheHeader) {
  struct Case {
    size_t line, column, width;
    const char* line_text;
    const char* want;
  };
  for (const Case& c : {
           // In the last row the column lies past the end of an empty line; the caret is still
           // placed by the column and not pulled back to the text.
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
