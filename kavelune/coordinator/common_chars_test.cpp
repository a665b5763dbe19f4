#include "kavelune/coordinator/common_chars.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kavelune/base/file.h"
#include "kavelune/base/text_hash.h"
#include "kavelune/base/test_dir.h"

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
