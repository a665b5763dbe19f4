#include "tools/gram_writer/arpa_gram.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/engine/pinyin/grammar_scorer.h"
#include "kavelune/lexicon/gram_db.h"
#include "tools/gram_writer/gram_writer.h"

namespace kavelune::tools {
namespace {

using engine::pinyin::OctagramScorer;

constexpr double kLn10 = 2.302585092994046;

// log10 values chosen so that every expected value is a short sum.
constexpr std::string_view kArpa = R"(
\data\
ngram 1=9
ngram 2=6
ngram 3=2

\1-grams:
-1.0	</s>
-2.0	我	-0.5
-2.0	是	-0.3
-3.0	中国	-0.2
-3.0	目的	-0.4
-2.0	的	-0.6
-3.0	人民	-0.1
-4.0	中国人民银行	0
-2.5	好

\2-grams:
-1.0	我 是
-2.0	是 中国	-0.1
-1.0	目的 人民
-1.5	的 人民
-2.0	中国 中国人民银行
-0.5	好 </s>

\3-grams:
-0.5	我 是 中国
-4.0	目的 是 中国

\end\
)";

struct Model {
  kavelune::testing::TempDir dir;
  std::shared_ptr<const lexicon::GramDb> db;
  std::unique_ptr<OctagramScorer> scorer;

  explicit Model(const CollocationOptions& options, std::string_view arpa = kArpa) {
    auto model = parse_arpa(arpa);
    EXPECT_TRUE(model) << model.error().message;
    auto image = build_gram_image(collocation_entries(*model, options));
    EXPECT_TRUE(image) << image.error().message;
    EXPECT_TRUE(replace_file(dir / "lm.gram", *image));
    auto opened = lexicon::GramDb::open(dir / "lm.gram");
    EXPECT_TRUE(opened) << opened.error().message;
    db = *opened;
    scorer = std::make_unique<OctagramScorer>(db, 1.0);
  }
  // The value the scorer found: its result with weight 1, less the per-word penalty.
  double value(std::string_view context, std::string_view word, bool is_end = false) const {
    return scorer->score(context, word, is_end) + OctagramScorer::base_penalty;
  }
};

TEST(ArpaGram, ValuesAreTheContextRatioOverTheBackOff) {
  const Model m({});
  struct Case {
    std::string_view name, context, word;
    double expected;
  };
  // One word ends in the suffix: ln(P(w | h) / (bow(h) P(w))).
  const double wo_shi = kLn10 * (-1.0 + 0.5 + 2.0);
  // Two words end in 的: 目的 (P 10^-3, bow 10^-0.4) and 的 (P 10^-2, bow 10^-0.6), both seen
  // before 人民; the suffix's ratio averages them by how often they occur. After 目的 the
  // two-character suffix, which only 目的 ends in, is the better match.
  const double pi_mudi = 1e-3 / (1e-3 + 1e-2), pi_de = 1e-2 / (1e-3 + 1e-2);
  const double b_de = pi_mudi * std::pow(10, -0.4) + pi_de * std::pow(10, -0.6);
  const double gain = pi_mudi * (std::pow(10, -1.0 + 3) - std::pow(10, -0.4)) +
                      pi_de * (std::pow(10, -1.5 + 3) - std::pow(10, -0.6));
  const double de_renmin = std::log(1 + gain / b_de);
  for (const auto& c : std::initializer_list<Case>{
           {"bigram", "我", "是", wo_shi},
           {"bigram after a longer context", "你我", "是", wo_shi},
           {"two-character suffix, one word", "目的", "人民", kLn10 * (-1.0 + 0.4 + 3.0)},
           {"one-character suffix, averaged", "好的", "人民", de_renmin},
           // The trigram reaches into the word before the last and beats the bigram 是 中国.
           {"trigram", "我是", "中国", kLn10 * (-0.5 + 0.3 + 3.0)},
           {"bigram where the trigram is lower", "目的是", "中国", kLn10 * (-2.0 + 0.3 + 3.0)},
           // A word of more than three characters is keyed by its first three.
           {"long word", "中国", "中国人民银行", kLn10 * (-2.0 + 0.2 + 4.0)},
           {"unseen pair", "我", "人民", 0},
           {"unknown context", "他", "是", 0},
       }) {
    EXPECT_NEAR(m.value(c.context, c.word), c.expected, 1e-4) << c.name;
  }
}

TEST(ArpaGram, ScaleOffsetAndLimits) {
  CollocationOptions options;
  options.scale = 2;
  options.offset = 1.5;
  options.min_value = 2.0;  // keeps 我 是 (about 3.45), drops 好 </s> (about 1.15)
  options.trigrams = false;
  const Model m(options);
  EXPECT_NEAR(m.value("我", "是"), 2 * kLn10 * 1.5 + 1.5, 1e-4);
  EXPECT_NEAR(m.value("我是", "中国"), 2 * kLn10 * (-2.0 + 0.3 + 3.0) + 1.5, 1e-4);  // no trigram
  EXPECT_NEAR(m.value("我", "好", true), 0, 1e-9);
}

TEST(ArpaGram, RelativeEntropyPruningWeighsEachEntryByItsEventsAndWhatItAddsToItsFallback) {
  // What each entry would cost the model, P(context, word) times its value less the best of the
  // entries read beside it:
  //   我 是        10^-3 × ln 10^1.5                       about 3.5e-3
  //   的 人民      10^-3 × 2.91e-3 × 143 × ln 143          about 2.1e-3
  //   好 $         10^-2.5 × 10^-0.5 × ln 10^0.5           about 1.2e-3
  //   我是 中国    10^-3 × 10^-0.5 × (ln 10^2.8 − ln 10^1.3) about 1.1e-3 (falls to 是 中国)
  //   是 中国      10^-3 × 10^-2.3 × 10^1.3 × ln 10^1.3      about 3.0e-4
  //   目的 人民    10^-4 × (ln 10^2.4 − ln 143)            about 5.6e-5 (falls to 的 人民)
  //   国 中国人    10^-5 × ln 10^2.2                       about 5.1e-5
  const double de_renmin = Model({}).value("好的", "人民");
  struct Case {
    double min_loss;
    std::string_view context, word;
    bool is_end;
    double expected;
  };
  for (const auto& c : std::initializer_list<Case>{
           {1e-4, "我", "是", false, kLn10 * 1.5},
           {1e-4, "好的", "人民", false, de_renmin},
           {1e-4, "目的", "人民", false, de_renmin},
           {1e-4, "我是", "中国", false, kLn10 * 2.8},
           {1e-4, "中国", "中国人民银行", false, 0},
           {1e-4, "我", "好", true, kLn10 * 0.5},
           {1.5e-3, "我", "是", false, kLn10 * 1.5},
           {1.5e-3, "好的", "人民", false, de_renmin},
           {1.5e-3, "我是", "中国", false, 0},  // 是 中国 (about 3e-4) goes too
           {1.5e-3, "我", "好", true, 0},
       }) {
    CollocationOptions options;
    options.min_loss = c.min_loss;
    EXPECT_NEAR(Model(options).value(c.context, c.word, c.is_end), c.expected, 1e-4)
        << c.min_loss << " " << c.context << " " << c.word;
  }
}

TEST(ArpaGram, SentenceEndOnTheScorersScale) {
  const Model m({});
  // 好 </s>: ln(P(</s> | 好) / (bow(好) P(</s>))) with bow 1; stored 6 higher, so that the rear
  // penalty brings it back.
  EXPECT_NEAR(m.value("我", "好", true), kLn10 * (-0.5 + 1.0), 1e-4);
  EXPECT_NEAR(m.value("我", "好", false), 0, 1e-9);
}

TEST(ArpaGram, WordListWeightedByUnigrams) {
  const auto model = parse_arpa(kArpa);
  ASSERT_TRUE(model);
  const std::string dict = word_list_dictionary(*model, "中国 zhong'guo\n的\tde\t-0.1\n他们 ta'men\n", "libime_sc");
  EXPECT_TRUE(dict.starts_with("# Generated")) << dict;
  // 10^-3 × 242154693 and 10^(-2 - 0.1) × 242154693 (rounded); 他们 is not in the model.
  EXPECT_TRUE(dict.ends_with("name: libime_sc\nversion: \"1\"\ncolumns: [text, code, weight]\n...\n"
                             "中国\tzhong guo\t242155\n的\tde\t1923503\n"))
      << dict;
}

TEST(ArpaGram, RefusesMalformedModels) {
  struct Case {
    std::string_view name, text, error;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"no unigrams", "\\data\\\nngram 1=0\n\\end\\\n", "no unigrams"},
           {"unknown word", "\\1-grams:\n-1\t我\n\\2-grams:\n-1\t我 他\n", "line 4: 他 is not a unigram"},
           {"twice", "\\1-grams:\n-1\t我\n-2\t我\n", "line 3: 我 listed twice"},
           {"bad number", "\\1-grams:\n-x\t我\n", "line 2: bad number"},
           {"too few words", "\\1-grams:\n-1\t我\n\\2-grams:\n-1\t我\n", "line 4: expected 2 words"},
           {"unknown section", "\\4-gram:\n", "line 1: unknown section \\4-gram:"},
       }) {
    const auto model = parse_arpa(c.text);
    ASSERT_FALSE(model) << c.name;
    EXPECT_EQ(model.error().message, c.error) << c.name;
  }
}

}  // namespace
}  // namespace kavelune::tools
