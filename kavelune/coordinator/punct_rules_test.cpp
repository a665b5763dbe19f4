#include "kavelune/coordinator/punct_rules.h"

#include <gtest/gtest.h>

namespace kavelune::coordinator {
namespace {

using namespace std::chrono_literals;

TEST(KeepsAsciiAfterDigit, FollowsSmartListAndSwitch) {
  struct Case {
    bool on;
    std::string list;
    char32_t previous, key;
    bool want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {true, "", U'3', U',', true},
           {true, "", U'3', U'.', true},
           {true, "", U'a', U',', false},
           {true, "", U'3', U';', false},
           {true, "", U'３', U',', false},  // only ASCII digits count
           {true, ":", U'3', U':', true},
           {true, ":", U'3', U',', false},
           {true, ".,:", U'0', U':', true},
           {false, ".,:", U'9', U'.', false},
       }) {
    config::PunctConfig punct;
    punct.smart_after_digit = c.on;
    punct.smart_list = c.list;
    EXPECT_EQ(keeps_ascii_after_digit(punct, c.key, c.previous), c.want)
        << c.list << " " << static_cast<uint32_t>(c.previous) << " " << static_cast<uint32_t>(c.key);
  }
}

TEST(DefaultChinesePunct, TheTwentyKeysAndNothingElse) {
  const std::string keys = "!$(),.:;<>?[\\]^_`{}~";
  const char* want[] = {"！", "￥", "（", "）", "，", "。", "：", "；", "《", "》",
                        "？", "【", "、", "】", "……", "——", "·", "｛", "｝", "～"};
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(default_chinese_punct(keys[i]), want[i]) << keys[i];
  for (char32_t c = 0x20; c < 0x7F; ++c) {
    if (keys.find(static_cast<char>(c)) == std::string::npos) {
      EXPECT_EQ(default_chinese_punct(c), std::nullopt) << char(c);
    }
  }
  EXPECT_EQ(default_chinese_punct(U'，'), std::nullopt);
}

TEST(LookupPunctOutput, ColumnsQuotesAndFallbacks) {
  config::PunctConfig punct;
  punct.custom_mappings = {{".", {"．", "", "。", "."}},
                           {"\"1", {"「", "", "", ""}},
                           {"\"2", {"」"}},
                           {"'1", {"『"}},
                           {"'2", {"』"}},
                           {"、", {"x"}}};
  const QuoteState opening;
  EXPECT_EQ(lookup_punct_output(opening, punct, U'.', 0), std::nullopt) << "off unless custom_enabled";
  punct.custom_enabled = true;
  EXPECT_EQ(lookup_punct_output(opening, punct, U'.', 0), "．");
  EXPECT_EQ(lookup_punct_output(opening, punct, U'.', 1), std::nullopt) << "empty text falls back";
  EXPECT_EQ(lookup_punct_output(opening, punct, U'.', 2), "。");
  EXPECT_EQ(lookup_punct_output(opening, punct, U'.', 3), ".");
  EXPECT_EQ(lookup_punct_output(opening, punct, U'.', 4), std::nullopt) << "beyond the list";
  EXPECT_EQ(lookup_punct_output(opening, punct, U',', 0), std::nullopt) << "unmapped key";
  EXPECT_EQ(lookup_punct_output(opening, punct, U'、', 0), "x") << "a key beyond ASCII by its own text";
  EXPECT_EQ(lookup_punct_output(opening, punct, U'"', 0), "「");
  EXPECT_EQ(lookup_punct_output(opening, punct, U'\'', 0), "『");
  QuoteState closing;
  closing.flip(U'"');
  EXPECT_EQ(lookup_punct_output(closing, punct, U'"', 0), "」");
  EXPECT_EQ(lookup_punct_output(closing, punct, U'\'', 0), "『") << "each quote has its own flag";
  closing.flip(U'\'');
  EXPECT_EQ(lookup_punct_output(closing, punct, U'\'', 0), "』");
  closing.flip(U'x');
  EXPECT_EQ(closing, (QuoteState{false, false}));
  punct.custom_mappings.clear();
  EXPECT_EQ(lookup_punct_output(opening, punct, U'.', 0), std::nullopt);
}

TEST(TextChars, ContainsAndIs) {
  EXPECT_TRUE(text_contains_char("a，b", U'，'));
  EXPECT_FALSE(text_contains_char("", U'a'));
  EXPECT_TRUE(text_is_char("𠀀", 0x20000));
  EXPECT_FALSE(text_is_char("𠀀a", 0x20000));
  EXPECT_FALSE(text_is_char("", 0));
}

TEST(PairStack, StaleAfterWholeSecondsOfTtl) {
  const PairStack::Clock::time_point t0{100s};
  PairStack pairs;
  EXPECT_FALSE(pairs.is_stale(5, t0)) << "no rows";
  pairs.push("（", "）", 1, t0);
  pairs.owner = 42;
  EXPECT_FALSE(pairs.is_stale(5, t0 + 4900ms));
  EXPECT_TRUE(pairs.is_stale(5, t0 + 5s));
  EXPECT_FALSE(pairs.is_stale(0, t0 + 1000s)) << "ttl 0 never expires";
  EXPECT_FALSE(pairs.is_stale(5, t0 - 10s)) << "a stamp in the future counts as no time";
  pairs.stamp = t0 + 4s;  // the key road refreshes the stamp after every key
  EXPECT_FALSE(pairs.is_stale(5, t0 + 8s));
  pairs.clear();
  EXPECT_FALSE(pairs.is_stale(5, t0 + 1000s));
  EXPECT_TRUE(pairs.rows.empty());
  EXPECT_EQ(pairs.owner, 0u);
  EXPECT_EQ(pairs.stamp, std::nullopt);
}

}  // namespace
}  // namespace kavelune::coordinator
