#include "kavelune/engine/word_encoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>

#include "kavelune/base/test_dir.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/engine_testing.h"
#include "kavelune/lexicon/lexicon_testing.h"

namespace kavelune::engine {
namespace {

namespace fs = std::filesystem;
using lexicon::testing::LogCapture;
using lexicon::testing::write_text;
using ::testing::ElementsAre;
using E = WordEncodeError;

TEST(ParseFormula, PairsOfCharacterAndCodeLetter) {
  EXPECT_EQ(parse_formula("AaAbBaBb"), (std::vector<FormulaStep>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
  EXPECT_EQ(parse_formula("YzZa"), (std::vector<FormulaStep>{{24, 25}, {-1, 0}}));
  for (std::string_view bad : {"", "Aab", "aA", "A1", "A\xC3\xA9", "AaB", "Aa ", "\xEF\xBC\xA1" "a"}) {
    EXPECT_EQ(parse_formula(bad), std::nullopt) << bad;
  }
}

TEST(CollectSingleCharCode, LongestWithinTheLimitThenHeaviestThenSmallest) {
  struct Entry {
    std::string_view code, text;
    int32_t weight;
  };
  struct Case {
    size_t limit;
    std::vector<Entry> entries;
    std::string want;  // the code of 甲; empty: no row
  };
  for (const Case& c : std::vector<Case>{
           {4, {{"a", "甲", 1}, {"ab", "甲", 9}, {"abcd", "甲", 1}, {"abcde", "甲", 99}}, "abcd"},
           {4, {{"abcd", "甲", 5}, {"abce", "甲", 5}, {"abcc", "甲", 5}}, "abcc"},
           {4, {{"abcc", "甲", 5}, {"abcd", "甲", 6}}, "abcd"},
           {0, {{"abcd", "甲", 5}, {"abcdefgh", "甲", 1}}, "abcdefgh"},
           {4, {{"abcd", "甲乙", 5}, {"", "甲", 5}, {"a", "", 1}}, ""},
       }) {
    SingleCharTable table;
    for (const Entry& e : c.entries) collect_single_char_code(e.code, e.text, e.weight, c.limit, table);
    const auto row = table.find(U'甲');
    EXPECT_EQ(row == table.end() ? "" : row->second.code, c.want) << c.want;
    EXPECT_LE(table.size(), 1u);
  }
}

scheme::EncoderRule equal(uint64_t n, std::string formula) { return {.length_equal = n, .formula = std::move(formula)}; }
scheme::EncoderRule range(std::vector<uint64_t> r, std::string formula) {
  return {.length_in_range = std::move(r), .formula = std::move(formula)};
}

const SingleCharTable kTable{{U'甲', {"abcd", 1}}, {U'乙', {"efgh", 1}}, {U'丙', {"ijkl", 1}}, {U'丁', {"mnop", 1}},
                             {U'戊', {"qrst", 1}}, {U'己', {"ab", 1}},   {U'𠀀', {"xyzw", 1}}};

TEST(EncodeWithRules, FormulasAndEveryErrorText) {
  struct Case {
    std::vector<scheme::EncoderRule> rules;
    std::string_view word;
    std::string want;  // the code, or the error's message
  };
  const std::vector<scheme::EncoderRule> wubi{equal(2, "AaAbBaBb"), equal(3, "AaBaCaCb"), range({4, 9}, "AaBaCaZa")};
  for (const Case& c : std::vector<Case>{
           {wubi, "甲乙", "abef"},
           {wubi, "甲乙丙", "aeij"},
           {wubi, "甲乙丙丁戊", "aeiq"},  // Z is the last character
           {wubi, "甲乙丙丁", "aeim"},
           {wubi, "𠀀甲", "xyab"},  // a character outside the basic plane is one character
           {{equal(2, "AaZb")}, "甲甲", "ab"},
           // An equality rule wins over a range rule before it; odd ranges never match.
           {{range({2, 9}, "AaBa"), equal(3, "AbBbCb")}, "甲乙丙", "bfj"},
           {{range({2, 9}, "AaBa"), equal(3, "AbBbCb")}, "甲乙丙丁", "ae"},
           {{range({2}, "AaBa"), range({2, 3, 4}, "AaBa")}, "甲乙", "词长 2 无匹配的编码规则"},
           {{equal(0, "AaBa")}, "甲乙", "词长 2 无匹配的编码规则"},
           {wubi, "甲", "词少于 2 字，无词组编码"},
           {{}, "甲", "词少于 2 字，无词组编码"},  // before the rules are looked at
           {{}, "", "词少于 2 字，无词组编码"},
           {{}, "甲乙", "方案未配置 [[encoder.rules]]"},
           {{equal(2, "AaCa")}, "甲乙", "公式引用第 3 字，超出词长 2"},
           {{equal(2, "AaAc")}, "己乙", "「己」的全码 ab 只有 2 位，公式需要第 3 位"},
           {{equal(2, "AaBa")}, "甲庚", "码表中查不到「庚」的编码"},
           {{equal(2, "Aab")}, "甲乙", "编码公式非法: Aab"},
           {{equal(2, "aA")}, "甲乙", "编码公式非法: aA"},
           {{equal(2, "A1")}, "甲乙", "编码公式非法: A1"},
           {{equal(2, "A字")}, "甲乙", "编码公式非法: A字"},
           {{equal(2, "")}, "甲乙", "编码公式非法: "},
       }) {
    const auto got = encode_with_rules(c.rules, kTable, c.word);
    EXPECT_EQ(got ? *got : got.error().message(), c.want) << c.word;
  }
  EXPECT_EQ(encode_with_rules(wubi, {}, "甲乙").error(), E{E::CharNotInTable{U'甲'}});
  EXPECT_EQ(encode_with_rules(std::vector{equal(2, "AaAc")}, kTable, "己乙").error(), (E{E::CodeTooShort{U'己', "ab", 2}}));
  EXPECT_EQ(encode_with_rules(std::vector{equal(2, "AaCa")}, kTable, "甲乙").error(), (E{E::CharBeyondWord{2, 2}}));
}

TEST(SingleCharTableSlot, OneSchemeAtATime) {
  SingleCharTableSlot slot;
  std::atomic<int> builds{0};
  const auto build = [&] {
    ++builds;
    return std::make_shared<const SingleCharTable>();
  };
  const auto a = slot.get("a", build);
  EXPECT_EQ(slot.get("a", build), a);
  slot.get("b", build);
  EXPECT_NE(slot.get("a", build), a);  // alternating rebuilds
  EXPECT_EQ(builds.load(), 3);

  // A table whose build began before a clear is not kept after it.
  std::promise<void> started, release;
  auto stale = std::async(std::launch::async, [&] {
    return slot.get("c", [&] {
      started.set_value();
      release.get_future().wait();
      return build();
    });
  });
  started.get_future().wait();
  slot.clear();
  release.set_value();
  EXPECT_NE(stale.get(), nullptr);
  slot.get("c", build);
  EXPECT_EQ(builds.load(), 5);
}

std::string dict_file_word_encoding_test(std::string_view body) { return "---\nname: t\nversion: \"1\"\n...\n" + std::string(body); }

constexpr std::string_view kRules =
    "\n[[encoder.rules]]\nlength_equal = 2\nformula = \"AaAbBaBb\"\n"
    "\n[[encoder.rules]]\nlength_in_range = [3, 9]\nformula = \"AaBaCaZa\"\n";

// A fake pinyin engine that spells only 中国.
class Speller final : public Engine {
 public:
  Result<ConvertOutput> convert(std::string_view, size_t) const override { return ConvertOutput{}; }
  EngineKind kind() const override { return EngineKind::pinyin; }
  std::optional<std::string> spell(std::string_view text) const override {
    if (text == "中国") return "zhong guo";
    return std::nullopt;
  }
};

struct FixtureWordEncodingTest {
  kavelune::testing::TempDir dir;
  fs::path resource = dir / "res";
  EngineSettings settings;
  std::shared_mutex map_lock;
  lexicon::PinyinMap map = lexicon::PinyinMap::parse("U+4E2D: zhōng, zhòng\nU+6587: wén\n");
  FixtureWordEncodingTest() {
    fs::create_directories(resource / "schemas");
    write_text(resource / "schemas" / "w.dict.yaml",
               dict_file_word_encoding_test("甲\ta\t9\n甲\tabcd\t1\n甲\tabcde\t1\n乙\tefgh\t1\n丙\tijkl\t1\n甲乙\tabef\t1\n"));
    write_scheme("w", "[engine]\ntype = \"codetable\"\n\n[engine.codetable]\nmax_code_length = 4\n", kRules);
    write_scheme("plain", "[engine]\ntype = \"codetable\"\n", "");
    write_scheme("py", "[engine]\ntype = \"Pinyin\"\n", "");
    settings.active = "w";
    settings.available = {"w"};
    settings.user_data_dir = dir / "user";
    settings.cache_dir = dir / "cache";
  }
  void write_scheme(std::string_view id, std::string_view engine, std::string_view rules) {
    write_text(resource / "schemas" / (std::string(id) + ".schema.toml"),
               fmt::format("[schema]\nid = \"{0}\"\nname = \"{0}\"\n\n{1}\n[[dictionaries]]\nid = \"main\"\n"
                           "path = \"w.dict.yaml\"\ndefault = true\n{2}",
                           id, engine, rules));
  }
  GuardedPinyinMap pinyin() { return {map_lock, map}; }
};

TEST(EngineManagerEncodeWord, RulesFromTheFileCodesFromTheCachedTable) {
  FixtureWordEncodingTest f;
  LogCapture log;
  EngineManager m(f.settings, f.resource, nullptr);
  EXPECT_EQ(m.encode_word("w", "甲乙"), "abef");
  EXPECT_EQ(m.encode_word("w", "甲乙丙"), "aeii");  // Z: the last character again
  EXPECT_EQ(m.encode_word("w", "乙丁").error().message(), "码表中查不到「丁」的编码");
  EXPECT_EQ(m.single_char_table("w")->at(U'甲').code, "abcd");  // the five-letter code is past the limit
  EXPECT_EQ(log.count("Built single-char full-code table: w (3 chars, cap=4)"), 1u);

  // The rules are read again on every call.
  f.write_scheme("w", "[engine]\ntype = \"codetable\"\n", "");
  EXPECT_EQ(m.encode_word("w", "甲乙").error(), E{E::NoRules{}});

  EXPECT_EQ(m.encode_word("plain", "甲乙").error(), E{E::NoRules{}});
  EXPECT_EQ(m.encode_word("missing", "甲乙").error(), E{E::NoRules{}});
  EXPECT_EQ(m.encode_word("missing", "甲").error(), E{E::TooShort{}});
  EXPECT_TRUE(m.single_char_table("missing")->empty());
  EXPECT_EQ(log.count("Built single-char full-code table: missing"), 0u);
}

TEST(EncodeWords, CodeTableWordsAndTheirFailures) {
  FixtureWordEncodingTest f;
  LogCapture log;
  EngineManager m(f.settings, f.resource, nullptr);
  EXPECT_TRUE(encode_words(m, f.pinyin(), "w", {}).empty());
  const std::vector<std::string> words{"甲乙", "甲", "乙甲", "甲乙丙", "丙乙", "甲丁", "乙丙", "丙丙丙丙", "乙乙", "x"};
  EXPECT_THAT(encode_words(m, f.pinyin(), "w", words),
              ElementsAre("abef", "", "efab", "aeii", "ijef", "", "efij", "iiii", "efef", ""));
  EXPECT_EQ(log.count("encode_words(w): 3/10 个词取不到码"), 1u);
  EXPECT_EQ(log.count("Built single-char full-code table: w"), 1u);
}

TEST(EncodeWords, PinyinSchemesSpellThenFallBackOnTheMap) {
  FixtureWordEncodingTest f;
  // pinyin by its dictionary type alone, as the builder decides
  write_text(f.resource / "schemas" / "bydict.schema.toml",
             "[schema]\nid = \"bydict\"\nname = \"b\"\n\n[engine]\ntype = \"\"\n\n[[dictionaries]]\nid = \"main\"\n"
             "path = \"w.dict.yaml\"\ntype = \"rime_pinyin\"\ndefault = true\n");
  const std::vector<std::string> words{"中国", "中文", "丁", "中x文"};
  for (std::string_view id : {"py", "bydict"}) {
    {
      BuildHooks hooks;
      hooks.pinyin = [](const BuildInputs&, const scheme::Schema&) { return std::make_shared<Speller>(); };
      EngineManager m(f.settings, f.resource, nullptr, hooks);
      EXPECT_THAT(encode_words(m, f.pinyin(), id, words), ElementsAre("zhong guo", "zhong wen", "", "zhong wen"))
          << id;
    }
    {
      EngineManager m(f.settings, f.resource, nullptr);  // the engine cannot be built
      EXPECT_THAT(encode_words(m, f.pinyin(), id, words), ElementsAre("zhong", "zhong wen", "", "zhong wen")) << id;
    }
  }
}

TEST(EngineManagerEncodeWord, ShippedWubi86OverTheRealTable) {
  kavelune::testing::TempDir dir;
  if (!engine::testing::shipped_resources(dir.path(), {"wubi86.dict.yaml"})) GTEST_SKIP() << engine::testing::kNoShippedData;
  EngineSettings settings;
  settings.cache_dir = dir / "cache";
  EngineManager m(settings, dir.path(), nullptr);
  // The codes the table itself lists for these words.
  for (const auto& [word, code] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"中国", "khlg"}, {"计算机", "ytsm"}, {"中华人民共和国", "kwwl"}}) {
    EXPECT_EQ(m.encode_word("wubi86", word), code) << word;
  }
}

}  // namespace
}  // namespace kavelune::engine
