#include "kavelune/coordinator/common_chars.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/base/text_hash.h"
#include "kavelune/lexicon/lexicon_testing.h"
#include "kavelune/lexicon/system_dict.h"

namespace kavelune::coordinator {
namespace {

TEST(CommonChars, LoadsLinesOfCharacters) {
  kavelune::testing::TempDir dir;
  const auto path = dir / "common_chars.txt";
  ASSERT_TRUE(replace_file(path, "# 常用字\r\n  的 一  \r\n\n是a,𠀀\n#不\n\u3000了\u3000\n"));
  const CommonChars set = CommonChars::load(path);
  EXPECT_EQ(set.size(), 5u);  // 的 一 是 𠀀 了
  struct Case {
    std::string text;
    bool want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"的 一", true},
           {"的一是了", true},
           {"𠀀", true},        // extension B
           {"的不", false},      // 不 sits on a comment line
           {"abc 123", true},    // nothing Chinese to test
           {"", false},
           {"的\uE000", false},  // private use is never covered
           {"\U000F0001", false},
           {"的，", true},       // punctuation is not Chinese script
           {"⺀", false},        // a radical must be listed like any character
           {"\xE9\xBE\x98", false},  // 龘 written out: unlisted
           {"的\xED\xA0\x80", true},  // a surrogate's bytes are no character
           {"的\xE4\xB8", true},       // a cut-off character is no character
           {"\xE4\xB8\xE4\xB8\x80", true},  // ... nor does it hide the 一 after it
       }) {
    EXPECT_EQ(set.covers(c.text), c.want) << c.text;
  }
}

TEST(CommonChars, EmptySetCoversOnlyTextWithoutChineseCharacters) {
  kavelune::testing::TempDir dir;
  const CommonChars missing = CommonChars::load(dir / "nothing.txt");
  EXPECT_TRUE(missing.empty());
  EXPECT_TRUE(missing.covers("abc"));
  EXPECT_FALSE(missing.covers("的"));
  EXPECT_FALSE(missing.covers(""));

  ASSERT_TRUE(replace_file(dir / "bad.txt", "的\xff\n"));
  EXPECT_TRUE(CommonChars::load(dir / "bad.txt").empty()) << "not UTF-8";
}

TEST(CommonChars, RememberedAnswersAreTheSetsOwn) {
  CommonChars set = CommonChars::from_text("的\n一\n是\n");
  // Every length class of the remembered texts, the same text asked again, and texts too long
  // to keep.
  const std::vector<std::string> texts = {"的", "不", "的一", "的不", "的一是", "一是不", "的一是的一",
                                          "的一是的一不", "abc", "的的的的的的的的", "的的的的的的的不"};
  for (int round = 0; round < 2; ++round) {
    auto remembered = set.remembered();
    for (const std::string& t : texts) EXPECT_EQ(remembered.covers(t, text_hash(t)), set.covers(t)) << t << round;
  }
  {
    // Two texts that meet in one slot under one hash each keep their own answer.
    auto remembered = set.remembered();
    EXPECT_TRUE(remembered.covers("的一", 42));
    EXPECT_FALSE(remembered.covers("的不", 42));
    EXPECT_TRUE(remembered.covers("的一", 42));
  }
  // A new set forgets what the old one answered.
  set = CommonChars::from_text("不\n");
  auto remembered = set.remembered();
  EXPECT_FALSE(remembered.covers("的", text_hash("的")));
  EXPECT_TRUE(remembered.covers("不", text_hash("不")));
}

TEST(CommonChars, AnswerCarriedFromTheCodeTableIsTheSetsOwn) {
  const CommonChars set = CommonChars::from_text("的\n一\n是\n");
  // Common, rare and mixed texts of one and several characters, one without Chinese, and one
  // past the bytes a mark covers (answered by the set each time).
  const std::vector<std::string> texts = {"的", "不", "的一", "的不", "不了", "一是的", "ab", "的一是的一是"};
  std::initializer_list<lexicon::testing::Row> rows = {{"a", "的"},   {"a", "不"},          {"b", "的一"},
                                                       {"b", "的不"}, {"c", "不了"},        {"c", "一是的"},
                                                       {"d", "ab"},   {"e", "的一是的一是"}};
  auto table =
      std::make_shared<const lexicon::MemDict>(lexicon::ParsedCodeTable{lexicon::testing::code_map(rows), rows.size()});
  lexicon::SystemDict dict("d", 0, lexicon::InMemory{table});
  dict.mark_texts(*set.table_test());
  const std::vector<lexicon::Candidate> found = dict.lookup_prefix("", 100);
  ASSERT_EQ(found.size(), texts.size());
  const CommonChars other = CommonChars::from_text("不\n了\n");
  for (const lexicon::Candidate& c : found) {
    const uint64_t hash = quick_text_key(c.text);
    EXPECT_EQ(c.text_mark != 0, c.text.size() <= lexicon::kMarkedTextBytes) << c.text;
    auto remembered = set.remembered();
    EXPECT_EQ(set.covers_candidate(c, hash, remembered), set.covers(c.text)) << c.text;
    // Another set (another file loaded) does not read this set's answers.
    auto theirs = other.remembered();
    EXPECT_EQ(other.covers_candidate(c, hash, theirs), other.covers(c.text)) << c.text;
    // A text from elsewhere, and a table's text changed after the lookup.
    lexicon::Candidate elsewhere;
    elsewhere.text = c.text;
    EXPECT_EQ(set.covers_candidate(elsewhere, hash, remembered), set.covers(c.text)) << c.text;
    lexicon::Candidate changed = c;
    changed.text = c.text == "不" ? "的" : "不";
    EXPECT_EQ(set.covers_candidate(changed, quick_text_key(changed.text), remembered), set.covers(changed.text))
        << c.text;
  }
  // A copy answers as its original and reads the original's marks.
  const CommonChars copy = set;
  auto remembered = copy.remembered();
  EXPECT_EQ(copy.serial(), set.serial());
  EXPECT_NE(other.serial(), set.serial());
  for (const lexicon::Candidate& c : found) {
    EXPECT_EQ(copy.covers_candidate(c, quick_text_key(c.text), remembered), set.covers(c.text)) << c.text;
  }
}

TEST(CommonChars, ShippedListLoads) {
  const char* root = std::getenv("KV_TEST_DATA");
  if (!root) GTEST_SKIP() << "KV_TEST_DATA is not set";
  const CommonChars set = CommonChars::load(std::filesystem::path(root) / "data/schemas/common_chars.txt");
  EXPECT_EQ(set.size(), 6763u);
  EXPECT_TRUE(set.covers("中华人民共和国"));
  EXPECT_FALSE(set.covers("㐀"));
  EXPECT_FALSE(set.covers("龘"));
}

}  // namespace
}  // namespace kavelune::coordinator
