#include "kavelune/base/utf8.h"

#include <gtest/gtest.h>

#include "kavelune/base/debug_quote.h"

namespace kavelune {
namespace {

TEST(Utf8, ValidatesWellFormedAndRejectsIllFormed) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"", true},
           {"ascii", true},
           {"中文输入", true},
           {"\xF0\x9F\x98\x80", true},  // U+1F600
           {"\xC0\xAF", false},          // overlong '/'
           {"\xE0\x80\xAF", false},      // overlong, three bytes
           {"\xED\xA0\x80", false},      // a surrogate
           {"\xF4\x90\x80\x80", false},  // past U+10FFFF
           {"\xE4\xB8", false},          // cut short
           {"\x80", false},              // stray continuation
       }) {
    EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(std::string(c.text));
  }
}

TEST(Utf8, DecodeReplacesEachMaximalBadSubpartOnce) {
  EXPECT_EQ(decode_utf8("a中"), U"a中");
  // A cut-short three-byte sequence is one replacement, the following byte stands alone.
  EXPECT_EQ(decode_utf8("\xE4\xB8" "a"), U"\uFFFD" "a");
  EXPECT_EQ(decode_utf8("\xC0\xAF"), U"\uFFFD\uFFFD");
  EXPECT_EQ(decode_utf8("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(encode_utf8(decode_utf8("\xF0\x9F\x98\x80")), "\xF0\x9F\x98\x80");
  EXPECT_EQ(encode_utf8(U"\xD800"), "\xEF\xBF\xBD");
}

TEST(Utf8, CountsAndFindsCharacterBoundaries) {
  const std::string_view text = "a中\xF0\x9F\x98\x80" "b";  // 1 + 3 + 4 + 1 bytes
  EXPECT_EQ(utf8_char_count(""), 0u);
  EXPECT_EQ(utf8_char_count(text), 4u);
  // Ill-formed sequences count as decode_utf8 repairs them; the lead-byte count does not see them.
  for (const std::string_view t : {std::string_view(text), std::string_view("\xE4\xB8" "a"),
                                   std::string_view("\xC0\xAF"), std::string_view("\x80\x80" "b")}) {
    EXPECT_EQ(utf8_code_point_count(t), decode_utf8(t).size()) << debug_quoted(t);
  }
  EXPECT_EQ(utf16_length(text), 5u);                // the emoji is a surrogate pair
  EXPECT_EQ(utf16_length("\xF0\x9F\x98" "a"), 2u);  // a cut-short sequence is one U+FFFD
  struct Case {
    size_t pos, start;
    bool boundary;
  };
  for (const auto& c : std::initializer_list<Case>{
           {0, 0, true}, {1, 1, true}, {2, 1, false}, {3, 1, false}, {4, 4, true},
           {7, 4, false}, {8, 8, true}, {9, 9, true}, {12, 12, true},  // the end, and past it
       }) {
    EXPECT_EQ(utf8_char_start(text, c.pos), c.start) << c.pos;
    EXPECT_EQ(is_utf8_boundary(text, c.pos), c.boundary) << c.pos;
  }
}

TEST(Utf8, DisplayWidthCountsConsoleColumns) {
  struct Case {
    std::string_view text;
    size_t want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"", 0},
           {"wubi86", 6},
           {"五笔86", 6},                 // ideographs two columns each
           {"ｗｕｂｉ", 8},               // full-width forms
           {"かな한글", 8},               // kana, hangul
           {"e\xcc\x81", 1},              // a combining acute accent takes none
           {"a\xe2\x80\x8b" "b", 2},       // nor a zero-width space
           {"\t", 0},                     // nor a control code
           {"\xf0\xa0\x80\x80", 2},         // an ideograph past the BMP
           {"\xff", 1},                   // an ill-formed byte shows as one U+FFFD
       }) {
    EXPECT_EQ(display_width(c.text), c.want) << c.text;
  }
}

TEST(Utf8, LowerCasesBeyondAscii) {
  EXPECT_EQ(to_lower("Wubi86"), "wubi86");
  EXPECT_EQ(to_lower("ÀÉÎ ΣΑΣ Ж"), "àéî σασ ж");
  EXPECT_EQ(to_lower("中文 ＡＢＣ"), "中文 ａｂｃ");  // full-width letters too
  EXPECT_EQ(to_lower(std::string_view("A\0B", 3)), std::string_view("a\0b", 3));
  EXPECT_EQ(to_lower("\xFF" "A"), "\xEF\xBF\xBD" "a");
}

TEST(Utf8, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trim("  \t abc \r\n"), "abc");
  EXPECT_EQ(trim("\u3000中 文\u00A0"), "中 文");
  EXPECT_EQ(trim("\u2003\u2028"), "");
  EXPECT_EQ(trim("x"), "x");
  EXPECT_EQ(trim(" \xFF "), "\xFF");  // ill-formed bytes are content, not space
}

TEST(Utf8, PathsRoundTripNonAsciiNames) {
  const std::string name = "用户数据/词库.txt";
  EXPECT_EQ(path_to_utf8(path_from_utf8(name)), path_to_utf8(std::filesystem::path(u8"用户数据/词库.txt")));
  EXPECT_EQ(path_to_utf8(path_from_utf8(name).filename()), "词库.txt");
}

}  // namespace
}  // namespace kavelune
