// A syllable that can also be read as two (xian or xi an, jue or ju e) inside a sentence: the
// words' weights and the grammar decide the reading, not the extra character the split brings.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/engine/pinyin/gram_key.h"
#include "kavelune/engine/pinyin/pinyin_engine.h"
#include "kavelune/engine/pinyin/pinyin_testing.h"
#include "tools/gram_writer/gram_writer.h"

namespace kavelune::engine::pinyin {
namespace {

using testing::Row;

// One member of the class: the syllable as one word and as a word of its two halves.
struct Member {
  std::string_view whole_code, whole;
  std::string_view first_code, second_code, split;  // the split word's two syllables
};

constexpr Member kMembers[] = {
    {"xian", "先", "xi", "an", "西安"}, {"lie", "列", "li", "e", "力额"},     {"jie", "接", "ji", "e", "饥饿"},
    {"nian", "年", "ni", "an", "你按"}, {"lian", "连", "li", "an", "李安"},   {"jue", "绝", "ju", "e", "巨额"},
    {"qiao", "桥", "qi", "ao", "奇袄"}, {"chuan", "穿", "chu", "an", "出安"}, {"jia", "家", "ji", "a", "机阿"},
};

// The words around the member, and its two readings at `whole` and `split` weight.
std::vector<Row> sentence_rows(const Member& m, int32_t whole, int32_t split) {
  const auto halves = static_cast<uint32_t>(m.first_code.size());
  return {
      {"wo", "我", 1, 5000},
      {"men", "们", 1, 5000},
      {"women", "我们", 0b101, 8000},
      {"qu", "去", 1, 5000},
      {"le", "了", 1, 5000},
      {"zhongguo", "中国", 0b100001, 8000},
      {std::string(m.whole_code), std::string(m.whole), 1, whole},
      {fmt::format("{}{}", m.first_code, m.second_code), std::string(m.split), 1 | (uint64_t{1} << halves), split},
  };
}

std::string first_of(const PinyinEngine& e, std::string_view keys) {
  const auto out = e.convert_opts(keys, 50, false, std::nullopt);
  return out && !out->candidates.empty() ? out->candidates.front().text : std::string();
}

// Sentences of two to five words around each member: at equal weights the syllable is read
// whole; a split word far the more frequent takes the letters.
TEST(SplitSyllable, WeightsDecideInsideSentences) {
  const std::string_view frames[][2] = {{"wo", "我"}, {"womenqu", "我们去"}, {"zhongguowomenqu", "中国我们去"}};
  for (const Member& m : kMembers) {
    for (const auto& [before, before_text] : frames) {
      const std::string keys = fmt::format("{}{}le", before, m.whole_code);
      const auto equal =
          make_pinyin_engine({testing::mem_dict(sentence_rows(m, 1000, 1000)), {}, nullptr, nullptr, {}});
      EXPECT_EQ(first_of(*equal, keys), fmt::format("{}{}了", before_text, m.whole)) << keys << " at equal weights";
      const auto heavier =
          make_pinyin_engine({testing::mem_dict(sentence_rows(m, 1000, 400000)), {}, nullptr, nullptr, {}});
      EXPECT_EQ(first_of(*heavier, keys), fmt::format("{}{}了", before_text, m.split))
          << keys << " split 400 times heavier";
    }
  }
}

// A split across two words (侵袭 then 澳 for qinxiao, where xiao is one syllable): the longer
// word the split allows before it does not carry the path; at equal weights the syllable stays.
TEST(SplitSyllable, SplitsAcrossWordsPayForTheSplit) {
  struct Case {
    std::string_view keys, whole;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      {"qinxiao",
       "侵晓",
       {{"qin", "侵", 1, 1000}, {"xiao", "晓", 1, 1000}, {"qinxi", "侵袭", 0b101, 1000}, {"ao", "澳", 1, 1000}}},
      {"guanlijuan",
       "管理卷",
       {{"guanli", "管理", 0b10001, 1000},
        {"juan", "卷", 1, 1000},
        {"guanliju", "管理局", 0b1010001, 1000},
        {"an", "安", 1, 1000}}},
      {"xiaoxiaoxia",
       "小小下",
       {{"xiaoxiao", "小小", 0b10001, 1000},
        {"xia", "下", 1, 1000},
        {"xiaoxi", "消息", 0b10001, 1000},
        {"aoxia", "螯虾", 0b101, 1000}}},
  };
  for (const Case& c : cases) {
    const auto e = make_pinyin_engine({testing::mem_dict(c.rows), {}, nullptr, nullptr, {}});
    EXPECT_EQ(first_of(*e, c.keys), c.whole) << c.keys;
  }
}

// Letters that split in two places, each reading whole syllables (fang an or fan gan): the
// heavier word wins whichever it is.
TEST(SplitSyllable, TwoWholeReadingsGoByWeight) {
  struct Pair {
    std::string_view keys, a_code, a, b_code, b;
    uint64_t a_mask, b_mask;
  };
  const Pair pairs[] = {{"fangan", "fangan", "方案", "fangan", "反感", 0b10001, 0b1001},
                        {"dangan", "dangan", "档案", "dangan", "单干", 0b10001, 0b1001}};
  for (const Pair& p : pairs) {
    for (const bool a_heavier : {true, false}) {
      const std::vector<Row> rows{{"wo", "我", 1, 5000},
                                  {"le", "了", 1, 5000},
                                  {std::string(p.a_code), std::string(p.a), p.a_mask, a_heavier ? 3000 : 1000},
                                  {std::string(p.b_code), std::string(p.b), p.b_mask, a_heavier ? 1000 : 3000}};
      const auto e = make_pinyin_engine({testing::mem_dict(rows), {}, nullptr, nullptr, {}});
      const std::string keys = fmt::format("wo{}le", p.keys);
      EXPECT_EQ(first_of(*e, keys), fmt::format("我{}了", a_heavier ? p.a : p.b)) << keys;
    }
  }
}

// At equal weights the grammar model's collocation picks the split reading where it knows it.
TEST(SplitSyllable, TheModelDecidesAtEqualWeights) {
  kavelune::testing::TempDir dir;
  for (const Member& m : kMembers) {
    std::string key;
    encode_gram_key(fmt::format("去{}", m.split), 8, key);
    auto image = tools::build_gram_image({{key, 2000000}});
    ASSERT_TRUE(image);
    const auto path = dir.path() / fmt::format("{}.gram", m.whole_code);
    ASSERT_TRUE(replace_file(path, *image));
    auto db = lexicon::GramDb::open(path);
    ASSERT_TRUE(db);
    const auto e = make_pinyin_engine(
        {testing::mem_dict(sentence_rows(m, 1000, 1000)), {}, nullptr, std::make_shared<OctagramScorer>(*db, 1.0), {}});
    const std::string keys = fmt::format("women{}qu{}", m.whole_code, m.whole_code);
    // The member after 去 is the split word the model knows; the other one stays whole.
    EXPECT_EQ(first_of(*e, keys), fmt::format("我们{}去{}", m.whole, m.split)) << keys;
  }
}

}  // namespace
}  // namespace kavelune::engine::pinyin
