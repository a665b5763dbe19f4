/*
 * Checks the record helpers on plain values, without opening a store: splitting and joining codes,
 * the exact stored bytes, key splitting, and the abbreviation derived from a code and its mask.
 * The expected masks and bytes are written out by hand, so a change to the layout or to the bit
 * numbering shows up here even if encoding and decoding still agree with each other.
 */
#include "kavelune/store/word_record.h"

#include <gtest/gtest.h>

#include "kavelune/store/abbrev_index.h"
#include "kavelune/store/store_testing.h"

namespace kavelune::store {
namespace {

using namespace store::testing;

using namespace std::string_literals;

TEST(SyllableCode, SplitAndJoin) {
  struct Case {
    std::string spaced;
    SyllableCode want;
  };
  const std::string ten(10, 'a');
  const std::string seven = ten + " " + ten + " " + ten + " " + ten + " " + ten + " " + ten + " " + ten;
  // Seven pieces of ten bytes start at 0, 10, up to 60, so all fit in the mask; an eighth would
  // start at 70 and clear it.
  const uint64_t seven_mask = 1 | 1ull << 10 | 1ull << 20 | 1ull << 30 | 1ull << 40 | 1ull << 50 | 1ull << 60;
  const std::string offsets_0_30_64 = std::string(30, 'a') + " " + std::string(34, 'b') + " c";
  // The second piece starts at byte 63, the highest bit the mask can hold.
  const std::string last_at_63 = std::string(63, 'a') + " " + std::string(5, 'b');
  for (const Case& c : std::initializer_list<Case>{
           {"ni hao", {"nihao", 5}},
           {" ni  hao ", {"nihao", 5}},
           {"nihao", {"nihao", 0}},
           {"ni ", {"ni", 1}},
           {"", {"", 0}},
           {"   ", {"", 0}},
           {"a\tb c", {"a\tbc", 0b1001}},
           {seven, {std::string(70, 'a'), seven_mask}},
           {seven + " " + ten, {std::string(80, 'a'), 0}},
           {offsets_0_30_64, {std::string(30, 'a') + std::string(34, 'b') + "c", 0}},
           {last_at_63, {std::string(63, 'a') + std::string(5, 'b'), 1 | 1ull << 63}},
       }) {
    EXPECT_EQ(split_syllable_code(c.spaced), c.want) << c.spaced;
  }
  EXPECT_EQ(join_syllable_code("nihao", 5), "ni hao");
  EXPECT_EQ(join_syllable_code("nihao", 1), "nihao");
  EXPECT_EQ(join_syllable_code("nihao", 4), "ni hao");
  // Bit 5 equals the length of the code, where no character begins, so no trailing space appears.
  EXPECT_EQ(join_syllable_code("nihao", 1 | 1 << 5), "nihao");
  EXPECT_EQ(join_syllable_code("中国", 1 | 1 << 1), "中国");  // bit inside a character
  EXPECT_EQ(join_syllable_code("中国", 1 | 1 << 3), "中 国");
  EXPECT_EQ(join_syllable_code(split_syllable_code(" zhong  guo ren").code, split_syllable_code("zhong guo ren").syllable_mask),
            "zhong guo ren");
}

TEST(WordValue, StoredLayoutAndShortValues) {
  // Each field has a distinct pattern: -2 becomes FE FF FF FF, and the time's bytes come out in
  // reverse.
  const std::string bytes = encode_word_value(WordValue{-2, 3, 0x0102030405060708, 5});
  EXPECT_EQ(bytes, "\xFE\xFF\xFF\xFF\x03\x00\x00\x00\x08\x07\x06\x05\x04\x03\x02\x01\x05\x00\x00\x00\x00\x00\x00\x00"s);
  EXPECT_EQ(decode_word_value(bytes), (WordValue{-2, 3, 0x0102030405060708, 5}));
  EXPECT_EQ(decode_word_value(bytes.substr(0, 16)), (WordValue{-2, 3, 0x0102030405060708, 0}));
  EXPECT_FALSE(decode_word_value(bytes.substr(0, 15)));
  EXPECT_EQ(decode_word_value(bytes + "123456"), (WordValue{-2, 3, 0x0102030405060708, 5}));
}

TEST(WordKey, SplitAndFindEntry) {
  EXPECT_FALSE(split_word_key("s\0c"s));
  const std::string key = "s\0c\0w\0x"s;
  const auto parts = split_word_key(key);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->word, "w\0x"s);
  // Two entries share the word "b"; the expected 5 shows that the first one wins over 9.
  std::vector<WordEntry> entries = {{"c", "a", 0, 0, 0, 0}, {"c", "b", 0, 0, 0, 5}, {"c", "b", 0, 0, 0, 9}};
  EXPECT_EQ(find_word_entry(entries, "b"), 5u);
  EXPECT_FALSE(find_word_entry(entries, "a"));
  EXPECT_FALSE(find_word_entry({}, "a"));
}

TEST(Abbreviation, OfCodeAndMask) {
  struct Case {
    std::string_view code;
    uint64_t mask;
    std::string want;
  };
  // Mask 5 marks bytes 0 and 2 of "nihao", giving "nh". Mask 0 gives \x01 and the first character,
  // while a mask whose bits all lie past the code gives an empty string.
  for (const Case& c : std::initializer_list<Case>{
           {"nihao", 5, "nh"},
           {"zhongguo", 1 | 1 << 5, "zg"},
           {"nihao", 0, "\x01n"},
           {"nihao", uint64_t{1} << 40, ""},
           {"", 0, ""},
           {"中国", 1 << 3, "国"},
           {"中国", 0, "\x01中"},
       }) {
    EXPECT_EQ(abbreviation_of(c.code, c.mask), c.want) << c.code << " " << c.mask;
  }
}

}  // namespace
}  // namespace kavelune::store
