#include "kavelune/coordinator/preedit_cursor.h"

#include <gtest/gtest.h>

namespace kavelune::coordinator {
namespace {

struct Buffer {
  std::string text;
  size_t cursor = 0;
  std::string raw;
  PreeditCursor normal() { return {text, cursor, &raw}; }
  PreeditCursor mode() { return {text, cursor, nullptr}; }
};

TEST(PreeditCursor, RawBufferStartsAtTheFirstCharacterTypedDifferently) {
  Buffer b;
  b.normal().insert_char(U'n', U'n');
  b.normal().insert_char(U'i', U'I');
  b.normal().insert_char(U'h', U'h');
  EXPECT_EQ(b.text, "nih");
  EXPECT_EQ(b.raw, "nIh");
  EXPECT_EQ(b.cursor, 3u);

  Buffer lower;
  for (char32_t c : std::u32string_view(U"ni;3")) lower.normal().insert_char(c, c);
  EXPECT_EQ(lower.text, "ni;3");
  EXPECT_TRUE(lower.raw.empty());
}

TEST(PreeditCursor, EditsInTheMiddleKeepRawInStep) {
  Buffer b{.text = "nih", .cursor = 3, .raw = "nIh"};
  b.cursor = 1;
  b.normal().insert_char(U'a', U'A');
  EXPECT_EQ(b.text, "naih");
  EXPECT_EQ(b.raw, "nAIh");
  EXPECT_EQ(b.cursor, 2u);
  EXPECT_TRUE(b.normal().backspace());
  EXPECT_EQ(b.text, "nih");
  EXPECT_EQ(b.raw, "nIh");
  EXPECT_TRUE(b.normal().delete_forward());
  EXPECT_EQ(b.text, "nh");
  EXPECT_EQ(b.raw, "nh");
  EXPECT_EQ(b.cursor, 1u);
}

TEST(PreeditCursor, MultiByteCharactersAndEnds) {
  Buffer b{.text = "a中b", .cursor = 4};
  EXPECT_TRUE(b.mode().backspace());
  EXPECT_EQ(b.text, "ab");
  EXPECT_EQ(b.cursor, 1u);
  b.mode().insert_char(U'𠀀', U'𠀀');
  EXPECT_EQ(b.text, "a𠀀b");
  EXPECT_EQ(b.cursor, 5u);
  b.cursor = 1;
  EXPECT_TRUE(b.mode().delete_forward());
  EXPECT_EQ(b.text, "ab");
  EXPECT_EQ(b.cursor, 1u);

  b.cursor = 2;
  EXPECT_FALSE(b.mode().delete_forward()) << "delete at the end";
  EXPECT_EQ(b.text, "ab");
  b.cursor = 0;
  EXPECT_FALSE(b.mode().backspace()) << "backspace at the start";
  EXPECT_EQ(b.text, "ab");
}

// A caret left past the end by a caller that shortened the text must not reach outside it.
TEST(PreeditCursor, CaretPastTheEndIsTakenAsTheEnd) {
  Buffer b{.text = "a中", .cursor = 9};
  EXPECT_TRUE(b.mode().backspace());
  EXPECT_EQ(b.text, "a");
  EXPECT_EQ(b.cursor, 1u);
  b.cursor = 7;
  EXPECT_FALSE(b.mode().delete_forward());
  b.mode().insert_char(U'x', U'x');
  EXPECT_EQ(b.text, "ax");
  EXPECT_EQ(b.cursor, 2u);
}

TEST(StepCharRight, ByWholeCharacters) {
  size_t offset = 0;
  EXPECT_TRUE(step_char_right("中a", offset));
  EXPECT_EQ(offset, 3u);
  EXPECT_TRUE(step_char_right("中a", offset));
  EXPECT_EQ(offset, 4u);
  EXPECT_FALSE(step_char_right("中a", offset));
  EXPECT_EQ(offset, 4u);
}

TEST(PreeditCaretUtf16, FollowsTypedBytesThroughTheDisplay) {
  struct Case {
    std::string prefix, composition, display;
    size_t cursor;
    uint32_t want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"", "nihao", "ni hao", 3, 4},
           {"", "nihao", "ni'hao", 5, 6},
           {"", "nihao", "ni hao", 0, 0},
           {"", "nihao", "", 3, 0},
           {"𠀀", "nihao", "ni hao", 2, 4},     // a prefix outside the BMP counts 2
           {"你好", "ab", "ab", 1, 3},
           {"", "ab", "中文", 1, 2},            // nothing matches: the caret walks the display to its end
           {"", "ab", "a中", 2, 2},            // never inside a character
           {"", "wo", "wǒ", 1, 1},
       }) {
    EXPECT_EQ(preedit_caret_utf16(c.prefix, c.composition, c.display, c.cursor), c.want)
        << c.prefix << "|" << c.display << "|" << c.cursor;
  }
}

TEST(RetainRawSuffix, KeepsTheTypedFormOfTheRemainder) {
  struct Case {
    std::string raw, remainder, want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"xyAB", "ab", "AB"},
           {"xyzz", "ab", ""},
           {"", "ab", ""},
           {"aB", "aB", "aB"},
           {"a", "ab", ""},  // shorter than the remainder
           {"xy", "", ""},   // nothing remains
       }) {
    std::string raw = c.raw;
    retain_raw_suffix(c.remainder, raw);
    EXPECT_EQ(raw, c.want) << c.raw << " / " << c.remainder;
  }
}

}  // namespace
}  // namespace kavelune::coordinator
