#include "kavelune/lexicon/reverse_lookup.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/lexicon/reverse_code_index.h"
#include "kavelune/lexicon/lexicon_testing.h"

namespace kavelune::lexicon {
namespace {

using testing::LogCapture;

const PinyinMap& sample_map() {
  static const PinyinMap map = PinyinMap::parse(
      "# readings\n"
      "U+4E00: yī, yí ,yì\n"
      "U+4E2D:zhōng,zhòng  # 中\r\n"
      "U+884C: xíng, háng\n"
      "U+20000: hē\n"
      "U+D800: bad\n"
      "U+110000: bad\n"
      "U+4E01 no colon\n"
      "U+4E02:\n"
      "zz: bad\n"
      "+4E86: le\n");
  return map;
}

TEST(PinyinMap, ParsesReadingsAndSkipsBadLines) {
  const PinyinMap& map = sample_map();
  EXPECT_EQ(map.character_count(), 5u);
  EXPECT_EQ(map.readings_of(U'一'), (std::vector<std::string_view>{"yī", "yí", "yì"}));
  EXPECT_EQ(map.readings_of(U'中'), (std::vector<std::string_view>{"zhōng", "zhòng"}));
  EXPECT_EQ(map.readings_of(U'\U00020000'), (std::vector<std::string_view>{"hē"}));
  EXPECT_EQ(map.readings_of(U'了'), (std::vector<std::string_view>{"le"}));
  EXPECT_TRUE(map.readings_of(U'丁').empty());
  EXPECT_TRUE(map.readings_of(0xD800).empty());
  EXPECT_TRUE(map.readings_of(U'a').empty());
  EXPECT_EQ(map.reading_at(0), "yī");
  EXPECT_EQ(map.reading_at(999), "");
  EXPECT_EQ(PinyinMap::load("/no/such/pinyin_map.txt").character_count(), 0u);
}

TEST(PinyinMap, GivesThePinyinOfTexts) {
  const PinyinMap& map = sample_map();
  for (const auto& [in, want] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"lǜ", "lv"}, {"Nǐ", "ni"}, {"ńḿ", "ńḿ"}, {"", ""}, {"ǖǘǚǜü", "vvvvv"}}) {
    EXPECT_EQ(strip_tone_marks(in), want) << in;
  }
  EXPECT_EQ(pinyin_of_text(map, "一a中B"), "yi zhong");
  EXPECT_EQ(pinyin_of_text(map, "abc"), "");
  EXPECT_EQ(pinyin_readings_of_text(map, "中行"), "zhōng xíng");
  const std::vector<std::string> two = {"zhong", "hang"};
  EXPECT_EQ(pinyin_readings_of_text(map, "中行", two), "zhōng háng");
  const std::vector<std::string> three = {"zhong", "hang", "x"};
  EXPECT_EQ(pinyin_readings_of_text(map, "中行", three), "zhōng xíng");  // count differs: ignored
  const std::vector<std::string> unmatched = {"zhong", "yi"};
  EXPECT_EQ(pinyin_readings_of_text(map, "中行", unmatched), "zhōng");
}

TEST(ChaiziDb, LoadsTheTableAndSplitsTexts) {
  kavelune::testing::TempDir dir;
  LogCapture log;
  const auto path = dir / "chaizi.txt";
  testing::write_text(path,
                      "# hand-made fixture\n"
                      "好\t女 子\tnvzi\n"
                      "明\t日 月\trime\r\n"
                      "林\t木 木\tmumu \n"
                      "林\t 木木 \tlin\n"  // the later line wins
                      "口\t\tkou\n"        // a code without components
                      "两字\tx\ty\n"
                      " 空\tx\ty\n"
                      "无\t\t\n"
                      "\n");
  ChaiziDb table;
  load_chaizi_db(table, path);
  EXPECT_EQ(log.count("拆字库加载完成"), 1u);
  EXPECT_EQ(table.size(), 4u);
  ASSERT_TRUE(table.get(U'林'));
  EXPECT_EQ(table.get(U'林')->components, "木木");
  EXPECT_EQ(table.get(U'林')->code, "lin");
  EXPECT_FALSE(table.get(U'无'));
  EXPECT_EQ(chaizi_of_text(table, "好口明x", " "), "女 子 日 月");
  EXPECT_EQ(chaizi_of_text(table, "好明", ""), "女 子日 月");
  EXPECT_EQ(chaizi_of_char(table, "口"), "kou");
  EXPECT_EQ(chaizi_of_char(table, "好明"), "");
  EXPECT_EQ(chaizi_of_char(table, "字"), "");

  load_chaizi_db(table, dir / "missing.txt");
  EXPECT_EQ(log.count("读取拆字库失败"), 1u);
  EXPECT_EQ(table.size(), 4u);  // the old content stays
}

ReverseCodeIndex index_of(std::initializer_list<std::tuple<std::string_view, std::string_view, int32_t>> triples) {
  ReverseCodeIndex::Builder builder;
  for (const auto& [word, code, weight] : triples) builder.add(word, code, weight);
  return std::move(builder).build();
}

std::vector<std::string_view> codes_of(const ReverseCodeIndex& index, std::string_view word) {
  std::vector<std::string_view> out;
  if (const auto range = index.find(word)) {
    for (uint32_t i = range->first; i < range->second; ++i) out.push_back(index.value_at(i));
  }
  return out;
}

TEST(ReverseCodeIndex, OrdersCodesAndDropsDuplicates) {
  const auto index = index_of({{"我", "w", 5}, {"我", "w", 9}, {"我", "trnt", 7}, {"我们", "wu", 1},
                               {"我们", "trwu", 2}, {"我们", "trwa", 3}, {"人", "w", -3}});
  EXPECT_EQ(index.word_count(), 3u);
  EXPECT_EQ(codes_of(index, "我"), (std::vector<std::string_view>{"w", "trnt"}));
  EXPECT_EQ(index.key_at(1).weight, 7);  // 我: the duplicate (我, w, 9) does not count
  EXPECT_EQ(codes_of(index, "我们"), (std::vector<std::string_view>{"wu", "trwa", "trwu"}));
  EXPECT_EQ(codes_of(index, "人"), (std::vector<std::string_view>{"w"}));
  EXPECT_EQ(index.key_at(0).weight, -3);  // 人 sorts first
  EXPECT_FALSE(index.find("我们的"));
  EXPECT_FALSE(index.find(""));
  const auto prefix_only = index_of({{"中国", "k", 1}});
  EXPECT_FALSE(prefix_only.find("中"));
  const ReverseCodeIndex empty;
  EXPECT_FALSE(empty.find("我"));
  EXPECT_EQ(empty.value_at(0), "");
}

TEST(ReverseIndexAssocSource, SuggestsContinuationsByWeight) {
  auto index = std::make_shared<const ReverseCodeIndex>(
      index_of({{"中", "k", 999}, {"中国", "kl", 100}, {"中国人", "klw", 100}, {"中文", "ky", 300}, {"丰", "d", 5}}));
  std::vector<std::string> asked;
  const ReverseIndexAssocSource source("wubi86", [&](std::string_view id) {
    asked.emplace_back(id);
    return index;
  });
  EXPECT_EQ(source.suggest("中", 2), (std::vector<AssociationSuggestion>{{"中文", "文", 300, 2}, {"中国", "国", 100, 2}}));
  EXPECT_EQ(source.suggest("中", 10).size(), 3u);
  EXPECT_EQ(source.suggest("中国人", 10), (std::vector<AssociationSuggestion>{}));
  EXPECT_EQ(asked, (std::vector<std::string>{"wubi86", "wubi86", "wubi86"}));
  EXPECT_TRUE(source.suggest("中", 0).empty());
  EXPECT_TRUE(source.suggest("", 5).empty());
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_TRUE(ReverseIndexAssocSource("", [&](std::string_view) { return index; }).suggest("中", 5).empty());
  const auto empty = std::make_shared<const ReverseCodeIndex>();
  EXPECT_TRUE(ReverseIndexAssocSource("x", [&](std::string_view) { return empty; }).suggest("中", 5).empty());
}

// The mapped form answers every question as the built index did.
TEST(ReverseCodeIndexFile, MappedAnswersAsBuilt) {
  kavelune::testing::TempDir dir;
  const auto built = std::make_shared<const ReverseCodeIndex>(index_of(
      {{"我", "w", 5}, {"我", "trnt", 7}, {"我们", "wu", 1}, {"我们", "trwu", 2}, {"人", "w", -3}, {"中国", "khlg", 9}}));
  ASSERT_TRUE(write_reverse_index(*built, dir / "i.hints", 42));
  auto opened = ReverseCodeIndex::open_mapped(dir / "i.hints", 42);
  ASSERT_TRUE(opened) << opened.error().message;
  const auto mapped = std::make_shared<const ReverseCodeIndex>(std::move(*opened));
  EXPECT_TRUE(mapped->is_mapped());
  ASSERT_EQ(mapped->word_count(), built->word_count());
  for (size_t k = 0; k < built->word_count(); ++k) {
    EXPECT_EQ(mapped->word_of(mapped->key_at(k)), built->word_of(built->key_at(k)));
    EXPECT_EQ(mapped->key_at(k).weight, built->key_at(k).weight);
  }
  for (std::string_view word : {"我", "我们", "人", "中国", "中", "我们的", ""}) {
    EXPECT_EQ(codes_of(*mapped, word), codes_of(*built, word)) << word;
  }
  const auto source = [](std::shared_ptr<const ReverseCodeIndex> index) {
    return ReverseIndexAssocSource("s", [index](std::string_view) { return index; }).suggest("我", 5);
  };
  EXPECT_EQ(source(mapped), source(built));
  ASSERT_TRUE(write_reverse_index(ReverseCodeIndex(), dir / "empty.hints", 1));
  auto empty = ReverseCodeIndex::open_mapped(dir / "empty.hints", 1);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->find("我"));
  EXPECT_EQ(empty->value_at(0), "");
}

// A file for another dictionary or of the wrong shape is refused; records that point outside
// their pools or slots that never end a probe give no codes, never a read outside the file.
TEST(ReverseCodeIndexFile, RefusesOtherFilesAndSurvivesDamage) {
  kavelune::testing::TempDir dir;
  const ReverseCodeIndex built = index_of({{"我", "w", 5}, {"人", "r", 3}});
  ASSERT_TRUE(write_reverse_index(built, dir / "i.hints", 7));
  const std::string good = read_file(dir / "i.hints").value();
  const auto patched = [&](size_t at, std::string_view bytes) {
    std::string out = good;
    out.replace(at, bytes.size(), bytes);
    return out;
  };
  const auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  struct Refused {
    std::string_view name;
    std::string bytes;
    uint64_t stamp;
  };
  for (const Refused& c : std::initializer_list<Refused>{{"another stamp", good, 8},
                                                         {"another magic", patched(0, "KvHintIndex/2"), 7},
                                                         {"short", good.substr(0, good.size() - 1), 7},
                                                         {"longer", good + "x", 7},
                                                         {"header only", good.substr(0, 40), 7},
                                                         {"slots not a power of two", patched(28, u32(3)), 7}}) {
    ASSERT_TRUE(replace_file(dir / "bad.hints", c.bytes));
    EXPECT_FALSE(ReverseCodeIndex::open_mapped(dir / "bad.hints", c.stamp)) << c.name;
  }
  // Keys at 48 (two of 16 bytes), then four slots, then two code ends.
  const size_t slots = 48 + 32, code_ends = slots + 16;
  for (const auto& [name, bytes] : std::initializer_list<std::pair<std::string_view, std::string>>{
           {"key end past its pool", patched(48 + 4, u32(1000))},
           {"codes end past the codes", patched(48 + 8, u32(1000))},
           {"code end past its pool", patched(code_ends, u32(1000))},
           {"every slot taken by a key past the end", patched(slots, u32(9) + u32(9) + u32(9) + u32(9))}}) {
    ASSERT_TRUE(replace_file(dir / "bad.hints", bytes));
    auto opened = ReverseCodeIndex::open_mapped(dir / "bad.hints", 7);
    ASSERT_TRUE(opened) << name;
    for (std::string_view word : {"我", "人", "无"}) {
      if (const auto range = opened->find(word)) {
        for (uint32_t i = range->first; i < range->second; ++i) (void)opened->value_at(i);
      }
    }
    (void)ReverseIndexAssocSource("s", [&](std::string_view) {
      return std::shared_ptr<const ReverseCodeIndex>(std::shared_ptr<void>(), &*opened);
    }).suggest("我", 5);
  }
}

}  // namespace
}  // namespace kavelune::lexicon
