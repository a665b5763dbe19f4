// The fuzzy expansion, the word lattice, the grammar scorer and the decoder over small
// in-memory dictionaries and fixture grammar models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"
#include "kavelune/engine/pinyin/fuzzy.h"
#include "kavelune/engine/pinyin/grammar_scorer.h"
#include "kavelune/engine/pinyin/lattice.h"
#include "kavelune/engine/pinyin/viterbi.h"
#include "kavelune/engine/pinyin/pinyin_testing.h"
#include "tools/gram_writer/gram_writer.h"

namespace kavelune::engine::pinyin {
namespace {

using Strings = std::vector<std::string>;

using testing::HashScorer;
using testing::mem_dict;
using testing::Row;

const SyllableTrie& trie_decoder_test() {
  static const SyllableTrie t = build_syllable_trie();
  return t;
}

TEST(Fuzzy, SyllableVariants) {
  FuzzySwitches zh;
  zh.zh_z = true;
  FuzzySwitches an;
  an.an_ang = true;
  FuzzySwitches ian;
  ian.ian_iang = true;
  FuzzySwitches both = zh;
  both.an_ang = true;
  FuzzySwitches uan;
  uan.uan_uang = true;
  FuzzySwitches nl;
  nl.n_l = nl.r_l = true;
  struct Case {
    std::string_view syllable;
    FuzzySwitches switches;
    std::vector<FuzzyVariant> want;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"zhi", {}, {}},
           {"zhi", zh, {{"zi", 1}}},
           {"zi", zh, {{"zhi", 1}}},
           {"zh", zh, {{"z", 1}}},
           {"an", an, {{"ang", 1}}},
           {"ban", an, {{"bang", 1}}},
           {"xian", an, {}},
           {"xian", ian, {{"xiang", 1}}},
           {"zhan", both, {{"zhang", 1}, {"zan", 1}, {"zang", 2}}},
           {"yuan", uan, {}},
           {"zhuan", uan, {{"zhuang", 1}}},
           {"lu", nl, {{"nu", 1}, {"ru", 1}}},
           {"nu", nl, {{"lu", 1}}},
       }) {
    EXPECT_EQ(syllable_variants(c.syllable, c.switches), c.want) << c.syllable;
  }
}

TEST(Fuzzy, ExpansionIsCappedAtSixtyFourForms) {
  FuzzySwitches zh;
  zh.zh_z = true;
  // Every "zi" has one variant: six of them allow all 2^6 forms, seven at most 3 changes.
  const Strings six(6, "zi");
  const Strings seven(7, "zi");
  auto forms6 = expand_fuzzy(six, zh);
  EXPECT_EQ(forms6.size(), 64u);
  EXPECT_EQ(forms6[0], (FuzzyVariant{"zizizizizizi", 0}));
  EXPECT_EQ(forms6[1], (FuzzyVariant{"zizizizizizhi", 1}));
  auto forms7 = expand_fuzzy(seven, zh);
  EXPECT_EQ(forms7.size(), 64u);  // 1 + 7 + 21 + 35
  for (const auto& f : forms7) EXPECT_LE(f.cost, 3u);
  // The worst case with everything on stays within the cap.
  const Strings mixed{"zhan", "lan", "shen", "chuan", "zheng", "lin", "xian", "fan", "ran", "sheng"};
  EXPECT_LE(expand_fuzzy(mixed, FuzzySwitches::all_on()).size(), kMaxFuzzyForms);
  EXPECT_EQ(expand_fuzzy(Strings{}, zh), (std::vector<FuzzyVariant>{{"", 0}}));
}

TEST(Fuzzy, WordLookupScalesWeightsAndKeepsExactHits) {
  EXPECT_EQ(fuzzy_weight(1000, 2), 250);
  EXPECT_EQ(fuzzy_weight(1, 3), 1);
  EXPECT_EQ(fuzzy_weight(3, 1), 2);  // 1.5 rounds away from zero
  EXPECT_EQ(fuzzy_weight(1000, 0), 1000);
  const PinyinDict dict = mem_dict({{"zhi", "之", 1, 1000}, {"zhi", "资", 1, 800}, {"zi", "资", 1, 900}, {"zi", "子", 1, 700}});
  FuzzySwitches zh;
  zh.zh_z = true;
  const Strings syl{"zi"};
  EXPECT_EQ(lookup_words_fuzzy(dict, {}, "zi", syl),
            (std::vector<WordHit>{{"资", 1, 900, 2, false}, {"子", 1, 700, 3, false}}));
  EXPECT_EQ(lookup_words_fuzzy(dict, zh, "zi", syl),
            (std::vector<WordHit>{{"资", 1, 900, 2, false}, {"子", 1, 700, 3, false}, {"之", 0, 500, 0, true}}));
}

TEST(Lattice, BaseScores) {
  const double two = 3 * std::sqrt(2.0) - 3;
  struct Case {
    int32_t weight;
    std::string_view text;
    double want;
  };
  for (const auto& c : std::initializer_list<Case>{{242154693, "的", 2},
                                                   {242154693, "中", -6},
                                                   {242154693, "中国", two},
                                                   {242154693, "我的", -4},
                                                   {0, "中国", -22.998234487734905},
                                                   {-5, "中国", -22.998234487734905},
                                                   {242154693, "", -3},
                                                   {1, "中国", std::log(1 / 242154693.0) - 3},
                                                   // A function character's minor reading scores as any character.
                                                   {255, "和", std::log(255 / 242154693.0) - 6},
                                                   {1999, "们", std::log(1999 / 242154693.0) - 6},
                                                   {2000, "们", std::log(2000 / 242154693.0) + 2}}) {
    EXPECT_NEAR(word_base_score(c.weight, c.text), c.want, 1e-9) << c.text << " " << c.weight;
  }
  // 和 under huo, a thousandth of 或's weight there, no longer outscores it inside a sentence.
  const PinyinDict dict = mem_dict({{"shebei", "设备", 0b1001, 60000},
                                    {"huo", "和", 1, 255},
                                    {"huo", "或", 1, 289733},
                                    {"he", "和", 1, 1053885},
                                    {"ziyuan", "资源", 0b101, 19650}});
  for (const auto& [keys, want] : {std::pair{"shebeihuoziyuan", "设备或资源"}, {"shebeiheziyuan", "设备和资源"}}) {
    const auto graph = graph_from_input(keys, trie_decoder_test());
    const auto lattice = build_lattice(kLatticeWidth, keys, graph, dict, {}, true);
    const DecodeResult r = viterbi_decode(ScorerSlot{}, lattice, static_cast<uint32_t>(std::strlen(keys)));
    std::string text;
    for (const auto& w : r.words) text += w;
    EXPECT_EQ(text, want) << keys;
  }
  EXPECT_EQ(split_at_offsets("zhongguo", std::vector<uint32_t>{0, 5}), (Strings{"zhong", "guo"}));
  EXPECT_EQ(split_at_offsets("ab", std::vector<uint32_t>{0, 5}), Strings{});  // 0..5 runs past the end
}

struct NodeView {
  std::string text;
  uint32_t start;
  uint32_t end;
  uint64_t mask;
  double score;
};

std::vector<NodeView> nodes_at(const WordLattice& lattice, uint32_t end) {
  std::vector<NodeView> out;
  for (const auto& n : lattice.ending_at(end)) out.push_back({std::string(lattice.text(n)), n.start, n.end, n.mask, n.score});
  return out;
}

TEST(Lattice, MasksMustFitTheGraphAndAmbiguityCosts) {
  const int32_t w = 242154693;
  const PinyinDict dict = mem_dict({{"xian", "先", 0b1, w},
                                    {"xian", "西安", 0b101, w},
                                    {"xian", "坏", 0b10, w},
                                    {"xi", "西", 0b1, w},
                                    {"an", "安", 0b1, w}});
  // Free graph: 先 as one syllable, 西安 as xi+an pays for the ambiguous "an" and is scored as
  // a word of one syllable (the letters it covers), not of two characters.
  const SegmentGraph free = graph_from_input("xian", trie_decoder_test());
  const WordLattice lattice = build_lattice(kLatticeWidth, "xian", free, dict, {}, true);
  auto at4 = nodes_at(lattice, 4);
  ASSERT_EQ(at4.size(), 3u);
  EXPECT_EQ(at4[0].text, "先");
  EXPECT_NEAR(at4[0].score, -6, 1e-9);
  EXPECT_EQ(at4[1].text, "西安");
  EXPECT_NEAR(at4[1].score, -6 - kAmbiguityPenalty, 1e-9);
  EXPECT_EQ(at4[1].mask, 0b101u);
  EXPECT_EQ(at4[2].text, "安");
  EXPECT_EQ(at4[2].start, 2u);
  EXPECT_NEAR(at4[2].score, -6 - kAmbiguityPenalty, 1e-9);
  EXPECT_EQ(WordLattice::syllables(lattice.ending_at(4)[1], "xian"), (Strings{"xi", "an"}));

  // Fixed split xi'an: 0 -> 4 is no edge, so 先 cannot enter.
  const uint32_t segs[] = {2, 2};
  const WordLattice fixed = build_lattice(kLatticeWidth, "xian", chain_graph(segs), dict, {}, true);
  auto fixed4 = nodes_at(fixed, 4);
  ASSERT_EQ(fixed4.size(), 2u);
  EXPECT_EQ(fixed4[0].text, "西安");
  EXPECT_NEAR(fixed4[0].score, 3 * std::sqrt(2.0) - 3, 1e-9);  // typed apart: two syllables
  EXPECT_EQ(fixed4[1].text, "安");
}

TEST(Lattice, FuzzyNodesPayPerChangeOnce) {
  const PinyinDict dict = mem_dict({{"zhi", "之", 1, 242154693}, {"zhi", "子", 1, 242154693}, {"zi", "子", 1, 242154693}});
  FuzzySwitches zh;
  zh.zh_z = true;
  const WordLattice lattice = build_lattice(kLatticeWidth, "zi", graph_from_input("zi", trie_decoder_test()), dict, zh, true);
  auto at2 = nodes_at(lattice, 2);
  ASSERT_EQ(at2.size(), 2u);
  EXPECT_EQ(at2[0].text, "子");
  EXPECT_EQ(at2[1].text, "之");
  EXPECT_NEAR(at2[1].score, -6 - std::log(2.0), 1e-12);
  EXPECT_EQ(at2[1].mask, 1u);
}

std::vector<NodeView> all_nodes(const WordLattice& lattice) {
  std::vector<NodeView> out;
  for (uint32_t end = 0; end <= lattice.len(); ++end) {
    for (auto& n : nodes_at(lattice, end)) out.push_back(std::move(n));
  }
  return out;
}

bool operator==(const NodeView& a, const NodeView& b) {
  return a.text == b.text && a.start == b.start && a.end == b.end && a.mask == b.mask && a.score == b.score;
}

TEST(Lattice, GrownFromAnEarlierInputItEqualsAFreshBuild) {
  const int32_t w = 24215469;
  const PinyinDict dict = mem_dict({{"zhong", "中", 1, w},         {"zhong", "种", 1, w / 2},
                                    {"zong", "总", 1, w},          {"guo", "国", 1, w},
                                    {"zhongguo", "中国", 0b100001, 4 * w}, {"ren", "人", 1, w},
                                    {"guoren", "国人", 0b1001, w}, {"zhongguoren", "中国人", 0b100100001, w},
                                    {"min", "民", 1, w},           {"renmin", "人民", 0b1001, 2 * w},
                                    {"xi", "西", 1, w},            {"an", "安", 1, w},
                                    {"xian", "先", 1, w},          {"xian", "西安", 0b101, w},
                                    {"xiang", "想", 1, w},         {"zi", "子", 1, w}});
  // Typed forward, erased, changed in the middle and replaced: each input is grown from the
  // lattice of the one before it.
  const Strings inputs{"z",      "zh",     "zho",    "zhon",   "zhong",  "zhongg", "zhonggu", "zhongguo",
                       "zhongguor", "zhongguoren", "zhongguorenmin", "zhongguo", "zhon", "zhongxian",
                       "zhongxiang", "xian", "zi", "zhongguoren"};
  for (const bool fuzzy : {false, true}) {
    for (const bool reachable : {true, false}) {
      const FuzzySwitches switches = fuzzy ? FuzzySwitches::all_on() : FuzzySwitches{};
      std::string earlier;
      WordLattice grown;
      for (const auto& input : inputs) {
        const SegmentGraph graph = graph_from_input(input, trie_decoder_test());
        const auto shared = static_cast<uint32_t>(
            std::mismatch(input.begin(), input.end(), earlier.begin(), earlier.end()).first - input.begin());
        grown = extend_lattice(std::move(grown), shared, kLatticeWidth, input, graph, dict, switches, reachable);
        const WordLattice fresh = build_lattice(kLatticeWidth, input, graph, dict, switches, reachable);
        EXPECT_EQ(grown.len(), fresh.len()) << input;
        EXPECT_TRUE(all_nodes(grown) == all_nodes(fresh))
            << input << (fuzzy ? " fuzzy" : "") << (reachable ? "" : " all starts");
        earlier = input;
      }
    }
  }

  // Nodes added at the last position come off again, texts and all.
  const std::string input = "zhongguo";
  WordLattice lattice = build_lattice(kLatticeWidth, input, graph_from_input(input, trie_decoder_test()), dict, {}, true);
  const auto before = all_nodes(lattice);
  const WordLattice::Mark mark = lattice.mark();
  lattice.stage("种果", 0, 8, 0b100001, -1);
  lattice.commit();
  EXPECT_EQ(lattice.ending_at(8).back().start, 0u);
  lattice.remove_since(mark);
  EXPECT_TRUE(all_nodes(lattice) == before);
}

TEST(Lattice, StampsChangeWithTheNodesOfTheirEnd) {
  WordLattice a(3);
  EXPECT_EQ(a.stamp(1), 0u);
  a.stage("甲", 0, 1, 1, -1);
  a.stage("乙", 1, 2, 1, -1);
  a.commit();
  const uint64_t one = a.stamp(1);
  const uint64_t two = a.stamp(2);
  EXPECT_NE(one, 0u);
  EXPECT_NE(two, 0u);
  EXPECT_EQ(a.stamp(3), 0u);
  WordLattice b = a;  // a copy holds the same nodes
  EXPECT_EQ(b.stamp(1), one);
  EXPECT_EQ(b.stamp(2), two);
  // Only the ends given or losing nodes change.
  const WordLattice::Mark mark = b.mark();
  b.stage("丙", 2, 3, 1, -1);
  b.commit();
  EXPECT_EQ(b.stamp(2), two);
  const uint64_t three = b.stamp(3);
  EXPECT_NE(three, 0u);
  b.remove_since(mark);
  EXPECT_NE(b.stamp(3), three);
  EXPECT_EQ(b.stamp(2), two);
  // The same change made to two lattices gives each a mark of its own.
  a.stage("丁", 0, 2, 1, -1);
  a.commit();
  b.stage("丁", 0, 2, 1, -1);
  b.commit();
  EXPECT_NE(a.stamp(2), two);
  EXPECT_NE(a.stamp(2), b.stamp(2));
  // Cut short, the kept ends keep their marks and the others hold nothing.
  b.truncate(1, 3);
  EXPECT_EQ(b.stamp(1), one);
  EXPECT_EQ(b.stamp(2), 0u);
}

TEST(Lattice, InitialsNeedTheAbbreviationIndex) {
  // An in-memory dictionary has no abbreviation index, so initials add nothing; the compiled
  // path is covered by the real-dictionary test.
  const PinyinDict dict = mem_dict({{"zhongguo", "中国", 0b100001, 1000}});
  WordLattice lattice = build_lattice(kLatticeWidth, "zg", graph_from_input("zg", trie_decoder_test()), dict, {}, false);
  add_initials_nodes("zg", dict, lattice);
  EXPECT_EQ(lattice.size(), 0u);
}

std::string key_of(std::string_view text) {
  std::string key;
  encode_gram_key(text, 8, key);
  return key;
}

TEST(GramKey, EncodingAndCut) {
  EXPECT_EQ(key_of("中"), "\x8E\x2D");
  EXPECT_EQ(key_of("一"), "\xE1\x8E");
  EXPECT_EQ(key_of("a"), "a");
  EXPECT_EQ(key_of(std::string_view("\0", 1)), "\xE0");
  EXPECT_EQ(key_of("é"), "\xE2\x8E\xC8");  // U+00E9 = 0001110 1001(000)
  // Three-byte forms read inline agree with the full decoder, ill-formed and cut ones included.
  for (const std::string_view text : {"\xE4\xB8\x80", "\xEF\xBF\xBD", "\xE0\xA0\x80", "\xED\x9F\xBF",
                                      "\xED\xA0\x80", "\xE4\xB8", "\xE4\x38\x80", "\xE4\xB8\xC0"}) {
    std::string key;
    std::string want;
    for (const char32_t c : decode_utf8(text)) {
      std::string one;
      append_utf8(one, c);
      want += key_of(one);
    }
    EXPECT_EQ(encode_gram_key(text, 100, key), decode_utf8(text).size());
    EXPECT_EQ(key, want);
    EXPECT_EQ(gram_text_chars(text), decode_utf8(text).size());
  }
  for (const auto& k : {key_of("é"), key_of("中"), key_of("\xF0\x9F\x98\x80")}) {
    EXPECT_EQ(gram_char_length(static_cast<uint8_t>(k[0])), k.size());
  }
  // 16 two-byte characters fill 32 bytes; a 17th and a partial 3-byte one never enter.
  std::string text;
  for (int i = 0; i < 15; ++i) text += "中";
  text += "a";
  text += "é";  // 3 bytes would reach 34
  std::string key;
  EXPECT_EQ(encode_gram_key(text, 100, key), 17u);
  EXPECT_EQ(key.size(), 31u);
  EXPECT_EQ(key.back(), 'a');
  // A one-byte character after the one that did not fit stays out too: the key has no gap.
  key.clear();
  EXPECT_EQ(encode_gram_key(text + "b", 100, key), 18u);
  EXPECT_EQ(key.size(), 31u);
  EXPECT_EQ(key.back(), 'a');
}

TEST(GramKey, FirstCharPackedIsTheFirstCharactersKey) {
  const auto packed = [](std::string_view bytes) { return lexicon::pack_gram_char(bytes); };
  const auto first_key = [](std::string_view text) {
    std::string key;
    encode_gram_key(text, 1, key);
    return key;
  };
  // Every code point but the surrogates, alone and followed by more text, through the inline
  // form of U+4000..U+9FFF and the general one around it.
  for (char32_t c = 1; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 0x3FF) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string text;
    append_utf8(text, c);
    ASSERT_EQ(gram_first_char_packed(text), packed(first_key(text))) << static_cast<uint32_t>(c);
    text += "中";
    ASSERT_EQ(gram_first_char_packed(text), packed(first_key(text))) << static_cast<uint32_t>(c);
  }
  // Ill-formed and cut three-byte forms in and around that range read as the full decoder reads them.
  for (const std::string_view text : {"\xE4\xB8", "\xE4\x38\x80", "\xE4\xB8\xC0", "\xE9\xBF", "\xE3\xBF\xBF",
                                      "\xEA\x80\x80", "\xE4\x80\x80", "\xE9\xBF\xBF", "\xE4\xBF\xC0\x80"}) {
    EXPECT_EQ(gram_first_char_packed(text), packed(first_key(text)));
  }
  EXPECT_EQ(gram_first_char_packed(""), 0u);
}

class ScorerTest : public ::testing::Test {
 protected:
  // With its bounds file beside it, or not.
  std::shared_ptr<const lexicon::GramDb> model(std::vector<std::pair<std::string, int32_t>> grams,
                                               bool with_bounds = false) {
    auto files = tools::build_gram_files(std::move(grams));
    EXPECT_TRUE(files) << files.error().message;
    const auto path = dir_ / ("model" + std::to_string(++count_) + ".gram");
    EXPECT_TRUE(replace_file(path, files->model));
    if (with_bounds) {
      EXPECT_TRUE(replace_file(dir_ / ("model" + std::to_string(count_) + ".gram.bounds"), files->bounds));
    }
    auto db = lexicon::GramDb::open(path);
    EXPECT_TRUE(db) << db.error().message;
    return *db;
  }
  kavelune::testing::TempDir dir_;
  int count_ = 0;
};

TEST_F(ScorerTest, ScoresFromTheModel) {
  auto db = model({{key_of("中国"), 30000}, {key_of("国人"), 20000}, {key_of("人") + "$", 90000}, {key_of("中"), 1000}});
  const OctagramScorer scorer(db, 1.0);
  const OctagramScorer off(db, 0.0);
  EXPECT_EQ(off.score("中", "国", true), 0.0);
  EXPECT_NEAR(scorer.score("", "国", false), -8.34, 1e-12);
  EXPECT_NEAR(scorer.score("中", "国", false), 3.0 - 8.34, 1e-12);
  EXPECT_NEAR(scorer.score("你好", "吗", false), -8.34, 1e-12);
  // Suffix 国 of the context matches 国人; the whole tail 中国 does not go further.
  EXPECT_NEAR(scorer.score("中国", "人", false), 2.0 - 8.34, 1e-12);
  // End bonus for a word that fits, from the "$" after its key.
  EXPECT_NEAR(scorer.score("你", "人", true), 9.0 - 6.0 - 8.34, 1e-12);
  EXPECT_NEAR(scorer.score("你", "人", false), -8.34, 1e-12);
  // A five-character context is cut to its last three characters.
  EXPECT_NEAR(scorer.score("甲乙丙丁中", "国", false), 3.0 - 8.34, 1e-12);
  EXPECT_NEAR(scorer.score("中", "", false), -8.34, 1e-12);
}

TEST_F(ScorerTest, WeakCollocationsArePenalised) {
  // A one-character word after a context suffix of one character is a collocation of two: not
  // weak. Matching only the word's own first character from the root would be weak.
  auto db = model({{key_of("国"), 90000}});
  const OctagramScorer scorer(db, 1.0);
  // The root is no context entry (the empty suffix is not walked), so nothing matches.
  EXPECT_NEAR(scorer.score("中", "国", false), -8.34, 1e-12);
  // Four characters never get the end bonus.
  auto db2 = model({{key_of("一二三") + "$", 90000}, {key_of("一二三"), 1}});
  const OctagramScorer s2(db2, 1.0);
  EXPECT_NEAR(s2.score("你", "一二三", true), 9.0 - 6.0 - 8.34, 1e-12);
  EXPECT_NEAR(s2.score("你", "一二三四", true), -8.34, 1e-12);
}

TEST_F(ScorerTest, RepeatedPairsScoreAsTheFirstTime) {
  // Characters below U+4000 take four key bytes: contexts and words of two or three of them
  // are too long for the scorer's packed memo keys; one of them fits.
  auto db = model({{key_of("㐀㐁㐂"), 50000}, {key_of("㐁㐂"), 40000}, {key_of("中国"), 30000},
                   {key_of("㐂") + "$", 90000}, {key_of("中㐀"), 20000}, {key_of("丙") + "$", 70000}});
  const OctagramScorer scorer(db, 1.0);
  struct Case {
    std::string_view context, word;
    bool is_end;
    double want;
  };
  const std::initializer_list<Case> cases{
      {"㐀㐁", "㐂", false, 5.0}, {"㐁", "㐂", false, 4.0},   {"甲㐁", "㐂", true, 4.0},
      {"中", "国", false, 3.0},  {"中", "㐀", false, 2.0},  {"乙", "㐂", true, 3.0},
      {"中", "丙", true, 1.0},   {"㐀㐁", "㐂㐀㐁", false, 5.0}, {"乙", "㐂", false, 0.0},
  };
  for (int round = 0; round < 3; ++round) {
    for (const auto& c : cases) {
      EXPECT_NEAR(scorer.score(c.context, c.word, c.is_end), c.want - 8.34, 1e-12)
          << c.context << " " << c.word << " round " << round;
    }
  }
}

TEST_F(ScorerTest, GridScoresAsOnePairAtATime) {
  auto db = model({{key_of("㐀㐁㐂"), 50000}, {key_of("㐁㐂"), 40000}, {key_of("中国"), 30000},
                   {key_of("㐂") + "$", 90000}, {key_of("中㐀"), 20000}, {key_of("丙") + "$", 70000},
                   {key_of("国人"), 20000}, {key_of("国"), 90000}});
  // Contexts sharing suffix nodes, an empty one; words whose keys together pass the key length
  // limit, an empty one, one too long for the end marker.
  const std::vector<std::string_view> contexts{"㐀㐁", "㐁", "甲㐁", "中", "乙", "", "中国", "你中"};
  const std::vector<std::string_view> words{"㐂", "国", "㐀", "丙", "㐂㐀㐁", "", "人", "国人民", "一二三四", "㐂"};
  for (const bool is_end : {false, true}) {
    const OctagramScorer grid_scorer(db, 0.5);
    std::vector<double> grid(contexts.size() * words.size());
    grid_scorer.score_grid(contexts, words, is_end, grid);
    const OctagramScorer one_scorer(db, 0.5);
    // Every score within the bounds, the highest from the model's largest value (90000).
    const GrammarScorer::Bounds bounds = grid_scorer.bounds();
    EXPECT_NEAR(bounds.low, 0.5 * -8.34, 1e-12);
    EXPECT_NEAR(bounds.high, 0.5 * (9.0 - 8.34), 1e-12);
    for (size_t c = 0; c < contexts.size(); ++c) {
      for (size_t w = 0; w < words.size(); ++w) {
        EXPECT_EQ(grid[c * words.size() + w], one_scorer.score(contexts[c], words[w], is_end))
            << contexts[c] << " " << words[w] << " end " << is_end;
        EXPECT_GE(grid[c * words.size() + w], bounds.low);
        EXPECT_LE(grid[c * words.size() + w], bounds.high);
      }
    }
    // Both at once: as the end, and the same pairs as not the end.
    std::vector<double> as_end(grid.size());
    std::vector<double> as_not_end(grid.size());
    grid_scorer.score_grid_end(contexts, words, as_end, as_not_end);
    std::vector<double> not_end(grid.size());
    one_scorer.score_grid(contexts, words, false, not_end);
    if (is_end) {
      EXPECT_EQ(as_end, grid);
    }
    EXPECT_EQ(as_not_end, not_end);
    const OctagramScorer against(db, -0.5);  // a negative weight turns the bounds round
    EXPECT_EQ(against.bounds().low, -bounds.high);
    EXPECT_EQ(against.bounds().high, -bounds.low);
    EXPECT_NEAR(grid[0 * words.size() + 0], 0.5 * (5.0 - 8.34), 1e-12);
    EXPECT_NEAR(grid[6 * words.size() + 6], 0.5 * (2.0 - 8.34), 1e-12);
    EXPECT_NEAR(grid[4 * words.size() + 9], 0.5 * ((is_end ? 3.0 : 0.0) - 8.34), 1e-12);
  }
}

TEST_F(ScorerTest, WordBoundsHoldEveryScoreOfTheWord) {
  // 国 follows other characters in two keys, 丙 in none but ends one, 人 follows one and ends
  // one. A key cut inside a character (中 and the first byte of 国) is read, weak, for 国 after 中.
  const std::vector<std::pair<std::string, int32_t>> grams{
      {key_of("㐀㐁㐂"), 50000}, {key_of("㐁㐂"), 40000}, {key_of("中国"), 30000},  {key_of("㐂") + "$", 90000},
      {key_of("中㐀"), 20000},   {key_of("丙") + "$", 70000}, {key_of("国人"), 20000}, {key_of("人") + "$", 150000},
      {key_of("国"), 250000},    {key_of("中"), 1000}};
  auto cut = grams;
  cut.emplace_back(key_of("中国").substr(0, key_of("中国").size() - 1), 200000);
  const std::vector<std::string_view> contexts{"㐀㐁", "㐁", "甲㐁", "中", "乙", "", "中国", "你中", "国"};
  const std::vector<std::string_view> words{"㐂", "国", "㐀", "丙", "㐂㐀㐁", "", "人", "国人民", "一二三四"};
  struct Case {
    std::vector<std::pair<std::string, int32_t>> grams;
    bool with_bounds;
    double high;  // of 㐂: from its own keys, the cut key's value, the model's largest value
  };
  for (const Case& c : {Case{grams, true, 5.0}, Case{cut, true, 20.0}, Case{grams, false, 25.0}}) {
    const auto db = model(c.grams, c.with_bounds);
    EXPECT_EQ(db->has_char_bounds(), c.with_bounds);
    const OctagramScorer scorer(db, 0.5);
    for (const bool is_end : {false, true}) {
      for (const std::string_view word : words) {
        const double high = scorer.word_high(word, is_end);
        EXPECT_LE(high, scorer.bounds().high) << word;
        for (const std::string_view context : contexts) {
          EXPECT_LE(scorer.score(context, word, is_end), high) << context << " " << word << " end " << is_end;
        }
      }
    }
    EXPECT_NEAR(scorer.word_high("㐂", false), 0.5 * (c.high - 8.34), 1e-12);
    if (c.high == 5.0) {
      EXPECT_NEAR(scorer.word_high("丙", false), 0.5 * -8.34, 1e-12);
      EXPECT_NEAR(scorer.word_high("丙", true), 0.5 * (7.0 - 6.0 - 8.34), 1e-12);
      EXPECT_NEAR(scorer.word_high("人民", true), 0.5 * (15.0 - 6.0 - 8.34), 1e-12);
    }
    // A negative weight: the bound of the whole model.
    const OctagramScorer against(db, -0.5);
    EXPECT_EQ(against.word_high("㐂", false), against.bounds().high);
  }
}

TEST_F(ScorerTest, CacheIsNotSharedBetweenScorersAtOneAddress) {
  auto first = model({{key_of("中国"), 30000}});
  auto second = model({{key_of("中国"), 10000}});
  double a = 0;
  double b = 0;
  uint64_t gen_a = 0;
  {
    auto s = std::make_unique<OctagramScorer>(first, 1.0);
    a = s->score("中", "国", false);
    gen_a = s->generation();
  }
  // A new scorer, quite possibly at the freed address, must not reuse the cached context.
  auto s = std::make_unique<OctagramScorer>(second, 1.0);
  EXPECT_NE(s->generation(), gen_a);
  b = s->score("中", "国", false);
  EXPECT_NEAR(a, 3.0 - 8.34, 1e-12);
  EXPECT_NEAR(b, 1.0 - 8.34, 1e-12);
}

const int32_t kW = 242154693;

PinyinDict small_dict() {
  return mem_dict({{"zhongguo", "中国", 0b100001, kW / 10000},
                   {"zhong", "中", 1, kW / 5},
                   {"zhong", "种", 1, kW / 6},
                   {"guo", "国", 1, kW / 5},
                   {"guo", "果", 1, kW / 4},
                   {"ren", "人", 1, kW / 5},
                   {"guoren", "国人", 0b1001, kW / 50},
                   {"zhongguoren", "中国人", 0b100100001, kW / 100}});
}

DecodeResult decode(std::string_view input, const PinyinDict& dict, const ScorerSlot& slot) {
  const auto graph = graph_from_input(input, trie_decoder_test());
  const auto lattice = build_lattice(kLatticeWidth, input, graph, dict, {}, true);
  return viterbi_decode(slot, lattice, static_cast<uint32_t>(input.size()));
}

TEST_F(ScorerTest, GoldenDecodes) {
  const PinyinDict dict = small_dict();
  const ScorerSlot plain;
  ScorerSlot grammar;
  grammar.scorer = std::make_shared<OctagramScorer>(
      model({{key_of("中国"), 40000}, {key_of("国人"), 30000}, {key_of("种果"), 200000}, {key_of("人") + "$", 20000}}), 1.0);
  struct Case {
    std::string_view input;
    const ScorerSlot* slot;
    Strings want;
    uint64_t mask;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"zhongguoren", &plain, {"中国人"}, 0b100100001},
           {"zhongguo", &plain, {"中国"}, 0b100001},
           {"zhongguo", &grammar, {"种", "果"}, 0b100001},
           {"guoren", &plain, {"国人"}, 0b1001},
       }) {
    const DecodeResult r = decode(c.input, dict, *c.slot);
    EXPECT_EQ(r.words, c.want) << c.input;
    EXPECT_EQ(r.mask, c.mask) << c.input;
    EXPECT_TRUE(std::isfinite(r.score)) << c.input;
  }
  EXPECT_EQ(decode("", dict, plain), (DecodeResult{{}, 0, 0}));
}

TEST(Viterbi, UncoveredEndGivesBestPartialPath) {
  const PinyinDict dict = small_dict();
  for (bool with_grammar : {false, true}) {
    ScorerSlot slot;
    if (with_grammar) slot.scorer = std::make_shared<OctagramScorer>(nullptr, 1.0);
    const auto graph = graph_from_input("zhongx", trie_decoder_test());
    const auto lattice = build_lattice(kLatticeWidth, "zhongx", graph, dict, {}, true);
    const DecodeResult r = viterbi_decode(slot, lattice, 6);
    EXPECT_EQ(r.score, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(r.words, (Strings{"中"}));
  }
}

// Scores every (context, word) with a fixed table, so the beam rules can be checked directly.
struct TableScorer : GrammarScorer {
  mutable std::vector<std::tuple<std::string, std::string, bool>> calls;
  double score(std::string_view context, std::string_view word, bool is_end) const override {
    calls.emplace_back(std::string(context), std::string(word), is_end);
    return 0;
  }
};

TEST(Viterbi, BeamKeepsOneStatePerLastWordAndMarksTheEnd) {
  WordLattice lattice(2);
  lattice.stage("甲", 0, 1, 1, -1);
  lattice.stage("乙", 0, 1, 1, -1);  // equal total: the earlier state stays first
  lattice.stage("丙", 1, 2, 1, -2);
  lattice.stage("甲丙", 0, 2, 0b11, -3);  // equal to 甲+丙: kept as another last word
  lattice.commit();
  auto scorer = std::make_shared<TableScorer>();
  ScorerSlot slot;
  slot.scorer = scorer;
  const DecodeResult r = viterbi_decode(slot, lattice, 2);
  EXPECT_EQ(r.words, (Strings{"甲", "丙"}));
  EXPECT_EQ(r.mask, 0b11u);
  EXPECT_DOUBLE_EQ(r.score, -3);
  ASSERT_EQ(scorer->calls.size(), 5u);
  EXPECT_EQ(scorer->calls[0], std::make_tuple(std::string(), std::string("甲"), false));
  EXPECT_EQ(scorer->calls[2], std::make_tuple(std::string("甲"), std::string("丙"), true));
  EXPECT_EQ(scorer->calls[3], std::make_tuple(std::string("乙"), std::string("丙"), true));
  EXPECT_EQ(slot.stats->decodes.load(), 1u);
}

TEST(Viterbi, LongInputsCarryNoMaskAndStatsResetEveryFifty) {
  std::string input;
  for (int i = 0; i < 33; ++i) input += "ba";  // 66 bytes
  const PinyinDict dict = mem_dict({{"ba", "八", 1, 1000}});
  const auto lattice = build_lattice(kLatticeWidth, input, graph_from_input(input, trie_decoder_test()), dict, {}, true);
  ScorerSlot slot;
  slot.scorer = std::make_shared<TableScorer>();
  const ScorerSlot plain;
  EXPECT_EQ(viterbi_decode(plain, lattice, 66).mask, 0u);
  EXPECT_EQ(viterbi_decode(slot, lattice, 66).words.size(), 33u);
  for (int i = 1; i < 49; ++i) viterbi_decode(slot, lattice, 66);
  EXPECT_EQ(slot.stats->decodes.load(), 49u);
  viterbi_decode(slot, lattice, 66);
  EXPECT_EQ(slot.stats->decodes.load(), 0u);
  EXPECT_EQ(slot.stats->total_queries.load(), 0u);
  EXPECT_EQ(plain.stats->decodes.load(), 0u);
}

// -1 for every pair but two: 诗 to start with, and 机 after 诗, score 0. Counts its calls.
struct PairScorer : GrammarScorer {
  mutable size_t calls = 0;
  double score(std::string_view context, std::string_view word, bool) const override {
    ++calls;
    if (context.empty()) return word == "诗" ? 0.0 : -1.0;
    return context.ends_with("诗") && word == "机" ? 0.0 : -1.0;
  }
};
struct BoundedPairScorer : PairScorer {
  Bounds bounds() const override { return {-1.0, 0.0}; }
};
// Also knows that only 诗 and 机 ever score above -1.
struct WordBoundedPairScorer : BoundedPairScorer {
  double word_high(std::string_view word, bool) const override { return word == "诗" || word == "机" ? 0.0 : -1.0; }
};

TEST(Viterbi, PairsThatCannotReachAFullBeamAreNotScored) {
  // More homophones than the beam holds: eight a little apart, so that 诗, the eighth, enters
  // the beam on its score and wins with 机 after it; four far below, which no score can bring
  // into a full beam.
  const int32_t w = 24215469;
  std::vector<testing::Row> entries;
  const std::vector<std::string> shi{"事", "市", "时", "使", "式", "试", "湿", "诗", "世", "室", "士", "师"};
  for (size_t i = 0; i < shi.size(); ++i) {
    entries.push_back({"shi", shi[i], 1, i < 8 ? static_cast<int32_t>(w * std::pow(0.9, i)) : w / 1000});
  }
  const std::vector<std::string> ji{"及", "机", "级", "几", "记", "基", "技", "集", "即", "季"};
  for (size_t i = 0; i < ji.size(); ++i) entries.push_back({"ji", ji[i], 1, i < 2 ? w : w / 1000});
  const PinyinDict dict = mem_dict(entries);
  auto plain = std::make_shared<PairScorer>();
  auto bounded = std::make_shared<BoundedPairScorer>();
  auto word_bounded = std::make_shared<WordBoundedPairScorer>();
  ScorerSlot all;
  all.scorer = plain;
  ScorerSlot pruned;
  pruned.scorer = bounded;
  ScorerSlot word_pruned;
  word_pruned.scorer = word_bounded;
  // Every run of the two syllables up to six long, decoded afresh and with a memo.
  std::vector<std::string> inputs;
  for (size_t length = 1; length <= 6; ++length) {
    for (uint32_t bits = 0; bits < (1u << length); ++bits) {
      std::string input;
      for (size_t k = 0; k < length; ++k) input += (bits >> k) & 1 ? "ji" : "shi";
      inputs.push_back(std::move(input));
    }
  }
  DecodeMemo memo;
  DecodeMemo word_memo;
  size_t fewer = 0;
  size_t fewer_by_word = 0;
  for (const std::string& input : inputs) {
    const auto lattice = build_lattice(kLatticeWidth, input, graph_from_input(input, trie_decoder_test()), dict, {}, true);
    const auto n = static_cast<uint32_t>(input.size());
    plain->calls = 0;
    bounded->calls = 0;
    word_bounded->calls = 0;
    const DecodeResult want = viterbi_decode(all, lattice, n);
    EXPECT_EQ(viterbi_decode(pruned, lattice, n), want) << input;
    EXPECT_EQ(viterbi_decode(word_pruned, lattice, n), want) << input;
    EXPECT_LE(bounded->calls, plain->calls) << input;
    EXPECT_LE(word_bounded->calls, bounded->calls) << input;
    fewer += bounded->calls < plain->calls;
    fewer_by_word += word_bounded->calls < bounded->calls;
    EXPECT_EQ(viterbi_decode(pruned, lattice, n, &memo), want) << input;
    EXPECT_EQ(viterbi_decode(word_pruned, lattice, n, &word_memo), want) << input;
    if (input == "shiji") {
      EXPECT_EQ(want.words, (Strings{"诗", "机"}));
    }
  }
  EXPECT_GT(fewer, inputs.size() / 2);
  EXPECT_GT(fewer_by_word, 0u);
}

TEST(Viterbi, FloorCountsTextsPastRepeatsOfTheBest) {
  // Sixteen nodes of one text lead the position, then five more texts, 诗, the seventh, which
  // wins with 机 after it, and two far below. The floor is the seventh text's, however many
  // repeats come before it: one taken from the seventh node would leave 诗 out.
  WordLattice lattice(2);
  for (int i = 0; i < 16; ++i) lattice.stage("甲", 0, 1, 1, -1.0 - 0.001 * i);
  const std::vector<std::string> others{"乙", "丙", "丁", "戊", "己"};
  for (size_t i = 0; i < others.size(); ++i) lattice.stage(others[i], 0, 1, 1, -2.0 - 0.1 * static_cast<double>(i));
  lattice.stage("诗", 0, 1, 1, -2.6);
  lattice.stage("子", 0, 1, 1, -30);
  lattice.stage("丑", 0, 1, 1, -31);
  lattice.stage("机", 1, 2, 1, -1);
  lattice.commit();
  auto plain = std::make_shared<PairScorer>();
  auto bounded = std::make_shared<BoundedPairScorer>();
  ScorerSlot all;
  all.scorer = plain;
  ScorerSlot pruned;
  pruned.scorer = bounded;
  const DecodeResult want = viterbi_decode(all, lattice, 2);
  EXPECT_EQ(want.words, (Strings{"诗", "机"}));
  EXPECT_EQ(viterbi_decode(pruned, lattice, 2), want);
  EXPECT_LT(bounded->calls, plain->calls);
}

TEST(Viterbi, MemoGivesWhatAFreshDecodeGives) {
  const int32_t w = 24215469;
  const PinyinDict dict = mem_dict({{"zhong", "中", 1, w},         {"zhong", "种", 1, w / 2},
                                    {"guo", "国", 1, w},           {"guo", "果", 1, w / 3},
                                    {"zhongguo", "中国", 0b100001, 4 * w}, {"ren", "人", 1, w},
                                    {"guoren", "国人", 0b1001, w}, {"min", "民", 1, w},
                                    {"renmin", "人民", 0b1001, 2 * w}, {"xi", "西", 1, w},
                                    {"an", "安", 1, w},            {"xian", "先", 1, w},
                                    {"xian", "西安", 0b101, w},    {"xiang", "想", 1, w}});
  auto scorer = std::make_shared<HashScorer>();
  ScorerSlot slot;
  slot.scorer = scorer;
  // Typed on, erased, changed in the middle and retyped, and a decode short of the lattice's
  // end (the converted part before an unfinished syllable).
  struct Step {
    std::string input;
    uint32_t n;
  };
  const std::vector<Step> steps{{"zhong", 5},      {"zhongg", 5},        {"zhonggu", 7},     {"zhongguo", 8},
                                {"zhongguoren", 11}, {"zhongguorenmin", 14}, {"zhongguo", 8},  {"zhongxian", 9},
                                {"zhongxiang", 10}, {"xian", 4},          {"zhongguorenmin", 14}};
  DecodeMemo memo;
  size_t with_memo = 0;
  size_t fresh_calls = 0;
  for (const auto& step : steps) {
    const auto lattice = build_lattice(kLatticeWidth, step.input, graph_from_input(step.input, trie_decoder_test()), dict, {}, true);
    scorer->calls = 0;
    const DecodeResult fresh = viterbi_decode(slot, lattice, step.n);
    fresh_calls += scorer->calls;
    scorer->calls = 0;
    const DecodeResult kept = viterbi_decode(slot, lattice, step.n, &memo);
    with_memo += scorer->calls;
    EXPECT_EQ(kept, fresh) << step.input << " " << step.n;
    EXPECT_EQ(memo.kept(), step.n) << step.input;
  }
  EXPECT_LT(with_memo, fresh_calls);

  // Decoded again to the same end over the same nodes, the kept end beam stands: no score is
  // asked for. A node ending there that changed, or another end, is scored again.
  const auto again = build_lattice(kLatticeWidth, "zhongguo", graph_from_input("zhongguo", trie_decoder_test()), dict, {}, true);
  const DecodeResult first = viterbi_decode(slot, again, 8, &memo);
  scorer->calls = 0;
  EXPECT_EQ(viterbi_decode(slot, again, 8, &memo), first);
  EXPECT_EQ(scorer->calls, 0u);
  EXPECT_EQ(viterbi_decode(slot, again, 5, &memo), viterbi_decode(slot, again, 5));
  for (const double end_score : {-1.0, -2.0}) {
    WordLattice small(2);
    small.stage("甲", 0, 1, 1, -1);
    small.stage("乙", 1, 2, 1, end_score);
    small.commit();
    EXPECT_EQ(viterbi_decode(slot, small, 2, &memo), viterbi_decode(slot, small, 2)) << end_score;
  }

  // A seed decoded to an earlier end over the same nodes lends its beams and stays as it was; a
  // seed over other nodes lends nothing.
  const auto whole = build_lattice(kLatticeWidth, "zhongguoren", graph_from_input("zhongguoren", trie_decoder_test()), dict, {}, true);
  for (const auto* lattice_seen : {&whole, &again}) {
    DecodeMemo tail;
    scorer->calls = 0;
    const DecodeResult fresh_whole = viterbi_decode(slot, whole, 11);
    const size_t alone = scorer->calls;
    DecodeMemo lender;
    viterbi_decode(slot, *lattice_seen, 8, &lender);
    scorer->calls = 0;
    EXPECT_EQ(viterbi_decode(slot, whole, 11, &tail, &lender), fresh_whole);
    if (lattice_seen == &whole) { EXPECT_LT(scorer->calls, alone); }
    EXPECT_EQ(viterbi_decode(slot, *lattice_seen, 8, &lender), viterbi_decode(slot, *lattice_seen, 8));
    EXPECT_EQ(viterbi_decode(slot, whole, 11, &tail), fresh_whole);
  }

  // The scores as not the end kept with the end beam are taken when the next decode passes that
  // end over the same nodes, and only then: another word in a node's place there is scored anew.
  for (const bool other : {false, true}) {
    DecodeMemo passed;
    const auto before = build_lattice(kLatticeWidth, "zhongguo", graph_from_input("zhongguo", trie_decoder_test()), dict, {}, true);
    viterbi_decode(slot, before, 8, &passed);
    const PinyinDict after_dict =
        other ? mem_dict({{"zhong", "中", 1, w}, {"zhong", "种", 1, w / 2}, {"guo", "国", 1, w}, {"guo", "果", 1, w / 3},
                          {"zhongguo", "钟国", 0b100001, 4 * w}, {"ren", "人", 1, w}, {"guoren", "国人", 0b1001, w}})
              : dict;
    const auto after = build_lattice(kLatticeWidth, "zhongguoren", graph_from_input("zhongguoren", trie_decoder_test()), after_dict, {}, true);
    scorer->calls = 0;
    const DecodeResult fresh_after = viterbi_decode(slot, after, 11);
    const size_t alone = scorer->calls;
    scorer->calls = 0;
    EXPECT_EQ(viterbi_decode(slot, after, 11, &passed), fresh_after) << other;
    EXPECT_LT(scorer->calls, alone) << other;
  }

  // The same letters with another score early on: nothing after the change is taken over.
  const std::string input = "zhongguoren";
  const auto lattice = build_lattice(kLatticeWidth, input, graph_from_input(input, trie_decoder_test()), dict, {}, true);
  ASSERT_EQ(viterbi_decode(slot, lattice, 11, &memo), viterbi_decode(slot, lattice, 11));
  const PinyinDict reweighted = mem_dict({{"zhong", "中", 1, w / 9},  {"zhong", "种", 1, w * 4},
                                          {"guo", "国", 1, w},        {"zhongguo", "中国", 0b100001, w / 8},
                                          {"ren", "人", 1, w},        {"guoren", "国人", 0b1001, w}});
  const auto changed = build_lattice(kLatticeWidth, input, graph_from_input(input, trie_decoder_test()), reweighted, {}, true);
  const DecodeResult fresh = viterbi_decode(slot, changed, 11);
  EXPECT_NE(fresh.score, viterbi_decode(slot, lattice, 11).score);
  EXPECT_EQ(viterbi_decode(slot, changed, 11, &memo), fresh);
}
}  // namespace
}  // namespace kavelune::engine::pinyin
