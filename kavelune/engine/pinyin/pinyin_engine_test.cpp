// The pinyin engine: its syllable questions, the query over small dictionaries (in memory, and a
// compiled file for the abbreviation index), double-pinyin keys, spelling, and real data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <atomic>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"

#include "kavelune/engine/pinyin/pinyin_engine.h"
#include "kavelune/engine/pinyin/query_p.h"
#include "kavelune/lexicon/codetable.h"
#include "kavelune/lexicon/qdat_writer.h"
#include "kavelune/engine/pinyin/pinyin_testing.h"
#include "tools/gram_writer/gram_writer.h"

namespace kavelune::engine::pinyin {
namespace {

using Strings = std::vector<std::string>;

using testing::compiled_dict;
using testing::mem_dict;
using testing::Row;
using testing::table_of;

const std::vector<Row>& fixture_rows() {
  static const std::vector<Row> rows{
      {"ni", "你", 1, 500},          {"ni", "泥", 1, 100},
      {"hao", "好", 1, 400},         {"nihao", "你好", 0b101, 300},
      {"nihaoma", "你好吗", 0b100101, 1000},
      {"zhong", "中", 1, 600},       {"zhong", "种", 1, 200},
      {"guo", "国", 1, 500},         {"guo", "果", 1, 300},
      {"zhongguo", "中国", 0b100001, 800},
      {"zhongguoren", "中国人", 0b100100001, 1000},
      {"zhongguorenmin", "中国人民", 0b10100100001, 1000},
      {"ren", "人", 1, 400},         {"min", "民", 1, 300},
      {"xi", "西", 1, 300},          {"an", "安", 1, 200},
      {"xian", "先", 1, 300},        {"xian", "西安", 0b101, 150},
      {"yin", "银", 1, 200},         {"hang", "行", 1, 100},
      {"xing", "行", 1, 300},        {"yinhang", "银行", 0b1001, 300},
      {"ma", "吗", 1, 300},          {"wo", "我", 1, 500},
      {"ai", "爱", 1, 400},          {"xue", "学", 1, 300},
      {"lv", "绿", 1, 300},          {"zhua", "抓", 1, 300},
  };
  return rows;
}

std::shared_ptr<PinyinEngine> engine_over(PinyinDict dict, PinyinEngineOptions options = {},
                                          std::shared_ptr<const lexicon::CompositeDict> users = nullptr,
                                          std::shared_ptr<const GrammarScorer> scorer = nullptr) {
  return make_pinyin_engine({std::move(dict), options, std::move(users), std::move(scorer), std::nullopt});
}

ConvertOutput run(const PinyinEngine& e, std::string_view input, size_t wanted = 50, bool whole = false) {
  auto out = e.convert_opts(input, wanted, whole, std::nullopt);
  EXPECT_TRUE(out);
  return *out;
}

Strings texts(const ConvertOutput& out) {
  Strings v;
  for (const auto& c : out.candidates) v.push_back(c.text);
  return v;
}

const Candidate* find(const ConvertOutput& out, std::string_view text) {
  for (const auto& c : out.candidates) {
    if (c.text == text) return &c;
  }
  return nullptr;
}

// The syllable questions rest on one greedy split (longest syllable first).
TEST(PinyinQueries, SyllableQuestions) {
  const auto e = engine_over(PinyinDict{});
  struct Case {
    std::string_view text;
    bool prefix, complete, partial;
    size_t count;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"zh", true, false, false, 0},
           {"z", false, false, false, 0},
           {"zhongg", true, false, false, 1},
           {"zhongv", false, false, false, 1},
           {"", false, false, false, 0},
           {"ai", true, true, false, 1},
           {"zhong", true, true, false, 1},
           {"zhongguo", true, true, false, 2},
           {"a", false, true, false, 1},
           {"aba", false, false, false, 2},
           {"zhong'guo", false, false, false, 1},
           {"Zhong", false, false, false, 0},
           {"xiane", true, true, true, 2},
           {"xian", true, true, false, 1},
           {"zhongguoren", true, true, false, 3},
           {"zhongx", true, false, false, 1},
           {"i", false, false, false, 0},
       }) {
    EXPECT_EQ(e->is_pinyin_prefix(c.text), c.prefix) << c.text;
    EXPECT_EQ(e->is_complete_pinyin(c.text), c.complete) << c.text;
    EXPECT_EQ(e->has_partial_syllable(c.text), c.partial) << c.text;
    EXPECT_EQ(e->syllable_count(c.text), c.count) << c.text;
  }
  const auto split = greedy_syllable_split(e->syllables(), "zhongg");
  EXPECT_EQ(split.syllables, Strings{"zhong"});
  EXPECT_EQ(split.covered, 5u);
  EXPECT_EQ(greedy_syllable_split(e->syllables(), "xianer").syllables, (Strings{"xian", "er"}));
}

TEST(PinyinEngineRecord, MasksKindAndDefaults) {
  const auto e = engine_over(mem_dict({{"nihao", "你好", 0b101, 1}, {"nihao", "拟好", 0, 1}}));
  EXPECT_EQ(e->kind(), EngineKind::pinyin);
  EXPECT_EQ(e->syllable_mask("nihao", "你好"), 0b101u);
  EXPECT_EQ(e->syllable_mask("nihao", "拟好"), 0u);  // stored without syllables
  EXPECT_EQ(e->syllable_mask("nihao", "无"), 0u);
  EXPECT_TRUE(e->list_entries(100).empty());
  EXPECT_EQ(e->code_chars(), nullptr);
  EXPECT_EQ(e->max_code_length(), 0u);

  config::PinyinGlobalConfig cfg;
  cfg.fuzzy.zh_z = true;  // ignored while the section is disabled
  cfg.shuangpin.allow_full_pinyin = true;
  const auto plain = pinyin_engine_options(cfg);
  EXPECT_FALSE(plain.fuzzy.any());
  EXPECT_TRUE(plain.abbrev_enabled && plain.predict_tail && plain.allow_full_pinyin);
  const auto mixed = pinyin_engine_options(cfg, false);
  EXPECT_FALSE(mixed.abbrev_enabled || mixed.predict_tail || mixed.allow_full_pinyin);
  cfg.fuzzy.enabled = true;
  EXPECT_TRUE(pinyin_engine_options(cfg).fuzzy.zh_z);
}

ShuangpinLayout layout_with(std::string_view toml) {
  auto layout = parse_shuangpin_layout(toml);
  EXPECT_TRUE(layout) << layout.error().message;
  return *layout;
}

TEST(PinyinEngineRecord, CodeCharsFromLayoutKeys) {
  const auto letters_only = layout_with("[meta]\nid = \"t\"\nname = \"t\"\n[finals]\nq = [\"iu\"]\n");
  auto e = engine_over(PinyinDict{});
  e->with_layout(compile_layout(letters_only, {}));
  EXPECT_EQ(e->code_chars(), nullptr);

  const auto semicolon = layout_with("[meta]\nid = \"t\"\nname = \"t\"\n[finals]\n\";\" = [\"ing\"]\n");
  e->with_layout(compile_layout(semicolon, {}));
  ASSERT_NE(e->code_chars(), nullptr);
  EXPECT_EQ(*e->code_chars(), config::CodeCharset::resolve("a-z;", "a-z", "x"));

  const auto three =
      layout_with("[meta]\nid = \"t\"\nname = \"t\"\n[finals]\n\"-\" = [\"a\"]\n\";\" = [\"o\"]\n\"/\" = [\"e\"]\n");
  e->with_layout(compile_layout(three, {}));
  ASSERT_NE(e->code_chars(), nullptr);
  EXPECT_EQ(*e->code_chars(), config::CodeCharset::resolve("a-z/;-", "a-z", "x"));
  EXPECT_TRUE(e->code_chars()->input[static_cast<size_t>('-')]);
}

TEST(PinyinQuery, EmptyApostrophesAndCuts) {
  const auto e = engine_over(mem_dict(fixture_rows()));
  EXPECT_EQ(run(*e, ""), ConvertOutput{});
  EXPECT_FALSE(run(*e, "").is_empty);
  for (std::string_view only : {"'", "'''"}) {
    const auto out = run(*e, only);
    EXPECT_TRUE(out.candidates.empty()) << only;
    EXPECT_TRUE(out.is_empty) << only;
    EXPECT_EQ(out.input, out.preedit);
  }
  const auto none = run(*e, "nihao", 0);
  EXPECT_TRUE(none.candidates.empty());
  EXPECT_TRUE(none.is_empty);
  const auto all = run(*e, "nihao", 50);
  ASSERT_GE(all.candidates.size(), 3u);
  const auto two = run(*e, "nihao", 2);
  const Strings all_texts = texts(all);
  EXPECT_EQ(texts(two), Strings(all_texts.begin(), all_texts.begin() + 2));
}

TEST(PinyinQuery, GoldenFullPinyin) {
  const auto e = engine_over(mem_dict(fixture_rows()));
  struct Case {
    std::string_view input;
    Strings first;
    std::string display;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"nihao", {"你好", "你", "泥"}, "ni'hao"},
           {"zhongguo", {"中国", "中", "种"}, "zhong'guo"},
           {"xian", {"先", "西安"}, "xian"},
           {"xi'an", {"西安"}, "xi'an"},
           {"woai", {"我爱", "我"}, "wo'ai"},
       }) {
    const auto out = run(*e, c.input);
    const Strings got = texts(out);
    ASSERT_GE(got.size(), c.first.size()) << c.input;
    EXPECT_EQ(Strings(got.begin(), got.begin() + static_cast<ptrdiff_t>(c.first.size())), c.first) << c.input;
    EXPECT_EQ(out.input, c.display) << c.input;
    EXPECT_EQ(out.preedit, out.input);
    EXPECT_FALSE(out.is_empty);
  }
  // Typed apart, two syllables take a word of two characters, never one of one.
  const auto xi_an = run(*e, "xi'an");
  EXPECT_EQ(find(xi_an, "先"), nullptr);
  EXPECT_NE(find(xi_an, "西"), nullptr);  // the first syllable alone still converts
  // The decoder's sentence for two syllables without a dictionary word, composed.
  const auto woai = run(*e, "woai");
  const Candidate* sentence = find(woai, "我爱");
  ASSERT_NE(sentence, nullptr);
  EXPECT_TRUE(sentence->sentence && sentence->synthesized);
  EXPECT_EQ(sentence->code, "woai");
  EXPECT_EQ(sentence->syllable_mask, 0b101u);
}

PinyinEngineOptions short_completions() {
  PinyinEngineOptions o;
  o.min_syllables = 2;
  o.max_extra_syllables = 2;
  return o;
}

TEST(PinyinQuery, ConsumedLengthsAreTypedBytes) {
  const auto e = engine_over(mem_dict(fixture_rows()), short_completions());
  struct Case {
    std::string_view input;
    std::string_view text;
    uint64_t consumed;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"nihao", "你", 2},  {"nihao", "你好", 5},  {"nihao", "你好吗", 5},  // a completion takes it all
           {"ni'hao", "你", 3}, {"ni'hao", "你好", 6}, {"ni''hao", "你", 4},
           {"zhongguo", "中", 5},
       }) {
    const auto out = run(*e, c.input);
    const Candidate* cand = find(out, c.text);
    ASSERT_NE(cand, nullptr) << c.input << " " << c.text;
    EXPECT_EQ(cand->consumed_len, c.consumed) << c.input << " " << c.text;
  }
  // Whole input only: the first syllable's word goes, the completion stays.
  const auto whole = run(*e, "nihao", 50, true);
  EXPECT_EQ(find(whole, "你"), nullptr);
  EXPECT_NE(find(whole, "你好吗"), nullptr);
  EXPECT_NE(find(whole, "你好"), nullptr);
  // Multi-byte text never makes a candidate look shorter than the input.
  const auto whole_ni = run(*e, "ni", 50, true);
  EXPECT_NE(find(whole_ni, "你"), nullptr);
}

TEST(PinyinQuery, CompletionsAndBoosts) {
  const auto e = engine_over(mem_dict(fixture_rows()), short_completions());
  const auto out = run(*e, "zhongguo");
  const Candidate* one_more = find(out, "中国人");
  const Candidate* two_more = find(out, "中国人民");
  ASSERT_NE(one_more, nullptr);
  ASSERT_NE(two_more, nullptr);
  EXPECT_EQ(one_more->weight, 500);
  EXPECT_EQ(two_more->weight, 250);
  EXPECT_EQ(extra_syllables(*two_more), 2);
  EXPECT_TRUE(pinyin_flags(*two_more).is_completion);
  // Past the limit (2 typed + 2 extra) nothing is offered.
  EXPECT_EQ(static_cast<int>(std::popcount(two_more->syllable_mask)), 4);

  // The default minimum of four syllables keeps a two-syllable input to two-syllable words.
  const auto e4 = engine_over(mem_dict(fixture_rows()));
  EXPECT_EQ(find(run(*e4, "zhongguo"), "中国人"), nullptr);

  // A lone initial converts no syllable: one-character words get the boost.
  const auto n = run(*e, "n");
  const Candidate* ni = find(n, "你");
  ASSERT_NE(ni, nullptr);
  EXPECT_EQ(ni->weight, 10000000 + 250);
  EXPECT_EQ(n.input, "n");
  EXPECT_EQ(n.tail, "n");
  EXPECT_TRUE(n.has_tail);
}


class AbbrevQuery : public ::testing::Test {
 protected:
  kavelune::testing::TempDir dir_;
};

// The compiled file takes shortcuts the in-memory form does not (fuzzy forms stop where no code
// begins, whole-syllable lists and syllable completions are kept); every answer must stay the
// same, asked once or again. The abbreviation index exists in the file only, so it is left out.
TEST_F(AbbrevQuery, CompiledFileAnswersAsInMemory) {
  std::vector<Row> rows = fixture_rows();
  const std::vector<Row> fuzzy_rows{
      {"zong", "总", 1, 500},         {"zongguo", "宗国", 0b10001, 90},
      {"si", "四", 1, 400},           {"shi", "是", 1, 700},
      {"shisi", "十四", 0b1001, 200},  {"sishi", "四十", 0b101, 250},
      {"lan", "蓝", 1, 300},          {"nan", "南", 1, 350},
      {"lanren", "懒人", 0b1001, 120}, {"xiang", "想", 1, 500},
      {"xiangzong", "想总", 0b100001, 50}, {"zhongguoren", "种过人", 0b100100001, 30},
  };
  rows.insert(rows.end(), fuzzy_rows.begin(), fuzzy_rows.end());
  PinyinEngineOptions options;
  options.abbrev_enabled = false;
  options.fuzzy = FuzzySwitches::all_on();
  const auto file = engine_over(compiled_dict(rows, dir_.path() / "fuzzy.qdat"), options);
  const auto memory = engine_over(mem_dict(rows), options);
  const auto shown = [](const ConvertOutput& out) {
    std::string s = out.input + "|" + out.preedit + ":";
    for (const auto& c : out.candidates) {
      s += fmt::format(" {}/{}/{}/{}/{}/{}", c.text, c.code, c.weight, c.entry_order, c.syllable_mask, c.consumed_len);
    }
    return s;
  };
  for (const char* input : {"z", "zo", "zon", "zong", "zongguo", "zongguoren", "zhongguorenmin", "sishi", "shisi",
                            "sisi", "lanren", "nanlen", "xiangzong", "xianzong", "nihaoma", "lanrenzongguo",
                            "xiangzh"}) {
    const std::string expected = shown(run(*memory, input));
    EXPECT_EQ(shown(run(*file, input)), expected) << input;
    EXPECT_EQ(shown(run(*file, input)), expected) << input << " (asked again)";
  }
}

// A search typed on from the one before is answered from that one's list only where the list holds
// the answer: each answer is the search's own, whether the list before was full or not.
TEST_F(AbbrevQuery, CompletionSearchesAnswerAsTheSearch) {
  std::vector<Row> rows = fixture_rows();
  rows.push_back({"zhongguan", "中关", 0b1000001, 50});
  rows.push_back({"zhonggong", "中共", 0b1000001, 900});
  const PinyinDict dict = compiled_dict(rows, dir_.path() / "completions.qdat");
  const auto e = engine_over(dict);
  struct Ask {
    std::string_view prefix;
    uint32_t limit;
  };
  for (const Ask& ask : std::initializer_list<Ask>{{"zhongg", 2},
                                                   {"zhonggo", 2},  // the full list before holds none of it
                                                   {"zhongg", 2},
                                                   {"zhonggu", 2},
                                                   {"zhongguo", 2},
                                                   {"zhongguore", 2},
                                                   {"zhongguorenm", 2},  // the full list before holds one
                                                   {"zhongguorenmi", 2},
                                                   {"zhongg", 2},
                                                   {"zhonggu", 3},  // another limit
                                                   {"zhongguo", 3},
                                                   {"zhongx", 3},
                                                   {"zhongxi", 3}}) {
    EXPECT_EQ(*e->completions_of(ask.prefix, ask.limit, 9), dict.lookup_prefix(ask.prefix, ask.limit, 9))
        << ask.prefix << " " << ask.limit;
  }
  EXPECT_EQ(e->completions_of("zhongguo", 3, 1)->size(), 0u);  // another syllable limit
}

// A ü after l or n is searched under both spellings at once, and the dictionary may hold either
// (略 both ways, 掠 and 略过 as "lue" only, 忽略过 as "lve" only): a search typed on from one
// before answers what the search itself gives, into and out of such a prefix.
TEST_F(AbbrevQuery, CompletionSearchesOfTwoSpellingsAnswerAsTheSearch) {
  std::vector<Row> rows = fixture_rows();
  rows.push_back({"hulve", "忽略", 0b101, 500});
  rows.push_back({"hulue", "忽略", 0b101, 500});
  rows.push_back({"hulveguo", "忽略过", 0b100101, 90});
  rows.push_back({"hulu", "葫芦", 0b101, 300});
  rows.push_back({"lue", "掠", 1, 80});
  rows.push_back({"lueguo", "略过", 0b1001, 70});
  rows.push_back({"luedu", "略读", 0b1001, 60});
  const PinyinDict dict = compiled_dict(rows, dir_.path() / "spellings.qdat");
  const std::vector<std::vector<std::string_view>> runs{
      {"hul", "hulu", "hulue", "hulueg", "huluegu"},
      {"hulv", "hulve", "hulveg"},
      {"l", "lu", "lue", "lueg", "luegu"},
      {"lv", "lve", "lveg", "lved"},
  };
  for (const auto& run : runs) {
    const auto e = engine_over(dict);
    for (const std::string_view prefix : run) {
      EXPECT_EQ(*e->completions_of(prefix, 9, 9), dict.lookup_prefix(prefix, 9, 9)) << prefix;
    }
  }
}

// Keys typed on, erased and retyped into one engine, whose sentence decodes take over the beams
// the decodes of the keys before left (each its own, the converted part's lent to the tail, the
// last tail's to the converted part and to the long input, whose lattice of every start holds the
// same words only up to the first typed by initials), answer as an engine that decodes every key
// afresh.
TEST_F(AbbrevQuery, GrownDecodesAnswerAsFreshOnes) {
  std::vector<Row> rows = fixture_rows();
  rows.push_back({"zhongguan", "中关", 0b1000001, 50});
  rows.push_back({"guoren", "国人", 0b1001, 80});
  rows.push_back({"renmin", "人民", 0b1001, 500});
  rows.push_back({"xiang", "想", 1, 250});
  rows.push_back({"zhongxin", "中心", 0b100001, 400});
  const PinyinDict dict = compiled_dict(rows, dir_.path() / "grown.qdat");
  const auto scorer = std::make_shared<testing::HashScorer>();
  const auto shown = [](const ConvertOutput& out) {
    std::string s = out.input + "|" + out.preedit + ":";
    for (const auto& c : out.candidates) s += fmt::format(" {}/{}/{}/{}", c.text, c.code, c.weight, c.syllable_mask);
    return s;
  };
  std::vector<std::string> inputs;
  const auto type = [&](std::string_view word) {
    for (size_t n = 1; n <= word.size(); ++n) inputs.emplace_back(word.substr(0, n));
  };
  type("zhongguorenmin");
  for (size_t n = 13; n >= 5; --n) inputs.emplace_back(std::string_view("zhongguorenmin").substr(0, n));
  type("zhongxinxiang");
  type("nihaozhongguo");
  type("xiangzhongguoren");
  type("nihaozgrm");
  type("zgrmnihao");
  const auto grown = engine_over(dict, {}, nullptr, scorer);
  for (const std::string& input : inputs) {
    const auto fresh = engine_over(dict, {}, nullptr, scorer);
    EXPECT_EQ(shown(run(*grown, input)), shown(run(*fresh, input))) << input;
  }
}

// The long-input lattice grown key by key, erased back and retyped holds, end by end and in
// order, the nodes a fresh build with every run of initials placed over it holds, whether the
// reachable starts' words are looked up or taken from the sentence lattice, fuzzy forms or not.
TEST_F(AbbrevQuery, InitialsLatticeGrownEqualsAFreshOne) {
  const PinyinDict dict = compiled_dict(fixture_rows(), dir_.path() / "initials.qdat");
  const auto nodes_of = [](const WordLattice& lattice) {
    std::string s;
    for (uint32_t end = 0; end <= lattice.len(); ++end) {
      for (const LatticeNode& n : lattice.ending_at(end)) {
        s += fmt::format("{}-{}:{}/{}/{} ", n.start, n.end, lattice.text(n), n.mask, n.score);
      }
    }
    return s;
  };
  std::vector<std::string> inputs;
  for (const std::string_view word : {"zgrmnihao", "zhongguorzgxa"}) {
    for (size_t n = 1; n <= word.size(); ++n) inputs.emplace_back(word.substr(0, n));
  }
  for (const char* input : {"zhonggu", "zgrm", "nhzgr", "zgrmnh", "zg", "zonggrxian"}) inputs.emplace_back(input);
  PinyinEngineOptions fuzzy;
  fuzzy.fuzzy.zh_z = fuzzy.fuzzy.an_ang = fuzzy.fuzzy.in_ing = true;
  for (const PinyinEngineOptions& options : {PinyinEngineOptions{}, fuzzy}) {
    for (const bool from_sentence : {false, true}) {
      const auto e = engine_over(dict, options);
      for (const std::string& input : inputs) {
        const auto graph = graph_from_input(input, e->syllables());
        WordLattice fresh = build_lattice(options.lattice_width, input, graph, dict, options.fuzzy, false);
        add_initials_nodes(input, dict, fresh);
        const WordLattice sentence = build_lattice(options.lattice_width, input, graph, dict, options.fuzzy, true);
        WordLattice grown = e->initials_lattice(input, from_sentence ? &sentence : nullptr);
        EXPECT_EQ(nodes_of(grown), nodes_of(fresh)) << input << " " << from_sentence << " " << options.fuzzy.any();
        e->keep_initials_lattice(input, std::move(grown));
      }
      // Not a lattice of the dictionary's words alone: the runs' words are in it.
      EXPECT_NE(nodes_of(e->initials_lattice("zgrm")).find("0-3:中国人/"), std::string::npos);
    }
  }
}

TEST_F(AbbrevQuery, InitialsAndMixedSearches) {
  const auto e = engine_over(compiled_dict(fixture_rows(), dir_.path() / "fixture.qdat"));
  const auto zg = run(*e, "zg");
  ASSERT_FALSE(zg.candidates.empty());
  const Candidate* cn = find(zg, "中国");
  ASSERT_NE(cn, nullptr);
  EXPECT_TRUE(pinyin_flags(*cn).is_abbrev);
  EXPECT_EQ(cn->code, "zhongguo");
  EXPECT_EQ(cn->entry_order, kAbbrevEntryOrder);
  EXPECT_EQ(cn->consumed_len, 2u);

  const auto zhongg = run(*e, "zhongg");
  const Candidate* mixed = find(zhongg, "中国");
  ASSERT_NE(mixed, nullptr);
  EXPECT_EQ(mixed->code, "zhongguo");

  // A prefix that reads as initials: "zgx" finds nothing whole, its first two letters do.
  const auto zgx = run(*e, "zgx");
  const Candidate* prefix = find(zgx, "中国");
  ASSERT_NE(prefix, nullptr);
  EXPECT_TRUE(pinyin_flags(*prefix).is_abbrev && pinyin_flags(*prefix).is_partial);
  EXPECT_EQ(prefix->consumed_len, 2u);

  // The in-memory table of whole syllables answers as the mapped file does.
  const PinyinDict plain = compiled_dict(fixture_rows(), dir_.path() / "plain.qdat");
  const PinyinDict cached = plain.with_syllable_cache();
  for (std::string_view code : {"zhong", "guo", "xian", "zhongguo", "nihao", "zh", "q", ""}) {
    EXPECT_EQ(cached.lookup_exact(code), plain.lookup_exact(code)) << code;
  }
  // Short abbreviations are kept once asked; asked again, and with other limits, they answer
  // as the file does.
  for (int round = 0; round < 2; ++round) {
    for (std::string_view abbrev : {"zg", "z", "x", "nh", "zgr", ""}) {
      for (const uint32_t limit : {1u, 10u, 64u}) {
        EXPECT_EQ(cached.lookup_abbrev(abbrev, limit), plain.lookup_abbrev(abbrev, limit)) << abbrev << " " << limit;
      }
    }
  }
  EXPECT_FALSE(cached.lookup_abbrev("zg", 10).empty());

  // Inside a mixed scheme without abbreviations none of this runs.
  PinyinEngineOptions off;
  off.abbrev_enabled = false;
  const auto quiet = engine_over(compiled_dict(fixture_rows(), dir_.path() / "quiet.qdat"), off);
  EXPECT_EQ(find(run(*quiet, "zg"), "中国"), nullptr);
}

// User words from a table: (code, text, weight, mask).
class UserTable final : public lexicon::Dictionary {
 public:
  struct Word {
    std::string code, text;
    int32_t weight;
    uint64_t mask;
  };
  explicit UserTable(std::vector<Word> words) : words_(std::move(words)) {}
  const std::string& name() const override { return name_; }
  lexicon::DictionaryKind kind() const override { return lexicon::DictionaryKind::user_words; }
  std::vector<Candidate> lookup(std::string_view code, uint32_t limit) const override { return find(code, false, limit); }
  std::vector<Candidate> lookup_prefix(std::string_view code, uint32_t limit) const override {
    return find(code, true, limit);
  }
  std::vector<Candidate> lookup_abbrev(std::string_view, uint32_t) const override { return {}; }
  bool has_longer_code(std::string_view) const override { return false; }
  bool is_enabled() const override { return true; }
  void set_enabled(bool) override {}
  int32_t order() const override { return -3; }

 private:
  std::vector<Candidate> find(std::string_view code, bool prefix, uint32_t limit) const {
    std::vector<Candidate> out;
    for (const auto& w : words_) {
      if (prefix ? !w.code.starts_with(code) || w.code == code : w.code != code) continue;
      Candidate c;
      c.text = w.text;
      c.code = w.code;
      c.weight = w.weight;
      c.syllable_mask = w.mask;
      c.user_word = true;
      c.prefix_match = prefix;
      out.push_back(std::move(c));
    }
    lexicon::sort_and_limit(out, limit);
    return out;
  }
  std::string name_ = "user:pinyin";
  std::vector<Word> words_;
};

TEST(PinyinQuery, UserWordsMergeByText) {
  auto users = std::make_shared<lexicon::CompositeDict>();
  users->add(std::make_unique<UserTable>(std::vector<UserTable::Word>{
      {"nihao", "你好", 5000, 0b101},
      {"nihao", "拟好", 10, 0b101},
      {"nihaoya", "你好呀", 9000, 0b100101},
  }));
  const auto e = engine_over(mem_dict(fixture_rows()), short_completions(), users);
  const auto out = run(*e, "nihao");
  size_t count = 0;
  for (const auto& c : out.candidates) count += c.text == "你好";
  EXPECT_EQ(count, 1u);
  const Candidate* hello = find(out, "你好");
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(hello->weight, 5000);
  EXPECT_TRUE(hello->user_word);
  const Candidate* own = find(out, "拟好");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->source, lexicon::CandidateSource::pinyin);
  // A user completion close to the input is trusted and held below the best exact word.
  const Candidate* ya = find(out, "你好呀");
  ASSERT_NE(ya, nullptr);
  EXPECT_TRUE(pinyin_flags(*ya).is_completion && pinyin_flags(*ya).completion_trusted);
  EXPECT_EQ(ya->weight, 300 - 1);  // the cap: the heaviest exact word before the user words
  EXPECT_EQ(texts(out).front(), "你好");
  EXPECT_EQ(ya->consumed_len, 5u);
}

TEST(PinyinQuery, InitialBoostSaturates) {
  // A user word under the lone initial itself is no completion, so it keeps its full weight.
  auto users = std::make_shared<lexicon::CompositeDict>();
  users->add(std::make_unique<UserTable>(std::vector<UserTable::Word>{{"n", "嗯", 2137483648, 0}}));
  const auto e = engine_over(mem_dict({{"ni", "你", 1, 500}}), {}, users);
  const auto out = run(*e, "n");
  const Candidate* en = find(out, "嗯");
  ASSERT_NE(en, nullptr);
  EXPECT_EQ(en->weight, 2147483647);
  EXPECT_EQ(texts(out).front(), "嗯");
}

std::string gram_key(std::string_view text) {
  std::string key;
  encode_gram_key(text, 8, key);
  return key;
}

TEST(PinyinQuery, SentencesStayBelowExactWords) {
  kavelune::testing::TempDir dir;
  auto image = tools::build_gram_image({{gram_key("种果"), 2000000}});
  ASSERT_TRUE(image);
  const auto path = dir.path() / "fixture.gram";
  ASSERT_TRUE(replace_file(path, *image));
  auto db = lexicon::GramDb::open(path);
  ASSERT_TRUE(db);
  const auto e = engine_over(mem_dict(fixture_rows()), {}, nullptr, std::make_shared<OctagramScorer>(*db, 1.0));
  const auto out = run(*e, "zhongguo");
  ASSERT_GE(out.candidates.size(), 2u);
  EXPECT_EQ(out.candidates[0].text, "中国");
  EXPECT_EQ(out.candidates[1].text, "种果");
  EXPECT_TRUE(out.candidates[1].sentence && out.candidates[1].adjusted);
  EXPECT_EQ(out.candidates[1].weight, 800 - 1);

  PinyinEngineOptions plain;
  plain.smart_compose = false;
  const auto words_only = engine_over(mem_dict(fixture_rows()), plain);
  for (const auto& c : run(*words_only, "woai").candidates) EXPECT_FALSE(c.sentence) << c.text;
}

TEST(PinyinQuery, TailPredictionWaitsForStrongCompletions) {
  // "woh": one syllable and an unfinished one; the decoder guesses 好 for the tail.
  std::vector<Row> rows{{"wo", "我", 1, 500}, {"hao", "好", 1, 400}, {"hen", "很", 1, 300}};
  const auto e = engine_over(mem_dict(rows));
  const auto out = run(*e, "woh");
  ASSERT_FALSE(out.candidates.empty());
  const Candidate& guess = out.candidates[0];
  EXPECT_EQ(guess.text, "我好");
  EXPECT_TRUE(guess.sentence && guess.synthesized);
  EXPECT_EQ(guess.code, "woh");
  EXPECT_EQ(guess.consumed_len, 3u);

  // A completion one syllable longer of weight 2500 or more keeps the guess out.
  rows.push_back({"wohen", "我很", 0b101, 6000});  // halved to 3000 for its extra syllable
  const auto strong = run(*engine_over(mem_dict(rows)), "woh");
  EXPECT_EQ(find(strong, "我好"), nullptr);
  ASSERT_FALSE(strong.candidates.empty());
  EXPECT_EQ(strong.candidates[0].text, "我很");

  // No prediction when the caller switches it off.
  const auto off = e->convert_opts("woh", 50, false, false);
  ASSERT_TRUE(off);
  EXPECT_EQ(find(*off, "我好"), nullptr);
}

TEST(PinyinQuery, SharedAcrossThreads) {
  const auto e = engine_over(mem_dict(fixture_rows()));
  const std::vector<std::string_view> inputs{"nihao", "zhongguo", "xi'an", "n", "zhongg", "woai"};
  std::vector<Strings> want;
  for (auto input : inputs) want.push_back(texts(run(*e, input)));
  const auto spelled = e->spell("中国");
  ASSERT_EQ(spelled, "zhong guo");
  // The reading table of this one is first built by the threads themselves.
  const auto fresh = engine_over(mem_dict(fixture_rows()));
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        for (size_t i = 0; i < inputs.size(); ++i) {
          if (texts(*e->convert(inputs[i], 50)) != want[i]) ++mismatches;
        }
        if (fresh->spell("中国") != spelled) ++mismatches;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
}

constexpr std::string_view kLayout = R"(
[meta]
id = "fixture"
name = "fixture"
[initials]
v = "zh"
i = "ch"
u = "sh"
[finals]
e = ["e"]
t = ["ue", "ve"]
i = ["i"]
o = ["uo", "o"]
a = ["a"]
s = ["iong", "ong"]
h = ["ang"]
x = ["ia", "ua"]
v = ["ui", "v"]
c = ["ao"]
d = ["ai"]
[zero_initials]
a = ["a", "ai", "an", "ang", "ao"]
e = ["e", "ei", "en", "eng", "er"]
)";

TEST(ShuangpinDecode, KeysToSyllables) {
  FuzzySwitches zh;
  zh.zh_z = true;
  struct Case {
    std::string_view keys;
    bool fuzzy;
    std::string plain;
    Strings segments;
    std::string display;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"vsgo", false, "zhongguo", {"zhong", "guo"}, "vs'go"},
           {"xt", false, "xue", {"xue"}, "xt"},
           {"lv", false, "lv", {"lv"}, "lv"},
           {"lt", false, "lve", {"lve"}, "lt"},  // the key's "ue" and "ve" are one syllable after l
           {"ntdd", false, "nvedai", {"nve", "dai"}, "nt'dd"},
           {"aa", false, "a", {"a"}, "aa"},
           {"ah", false, "ang", {"ang"}, "ah"},
           {"vsg", false, "zhongg", {"zhong"}, "vs'g"},
           {"bxvs", false, "bxzhong", {}, "bx'vs"},
           {"vsbxgo", false, "zhongbxguo", {"zhong"}, "vs'bx'go"},
           {"zx", false, "zx", {}, "zx"},
           {"zx", true, "zhua", {"zhua"}, "zx"},
           {"", false, "", {}, ""},
       }) {
    const auto layout = compile_layout(layout_with(kLayout), c.fuzzy ? zh : FuzzySwitches{});
    const DecodedKeys d = decode_keys(layout, c.keys);
    EXPECT_EQ(d.plain, c.plain) << c.keys;
    EXPECT_EQ(leading_segments(d), c.segments) << c.keys;
    EXPECT_EQ(key_display(d, c.keys), c.display) << c.keys;
    EXPECT_EQ(d.key_of.size(), d.plain.size()) << c.keys;
  }
  const auto layout = compile_layout(layout_with(kLayout), {});
  const DecodedKeys d = decode_keys(layout, "vsgo");
  EXPECT_EQ(d.key_of, (std::vector<size_t>{0, 0, 1, 1, 1, 2, 3, 3}));
  EXPECT_EQ(decoded_start_mask(d), 0b100001u);
  EXPECT_EQ(keys_for_pinyin_length(d, 5), 2u);
  EXPECT_EQ(keys_for_pinyin_length(d, 8), 4u);
  EXPECT_EQ(decoded_start_mask(decode_keys(layout, "bxvs")), 0b101u);
}

TEST(ShuangpinQuery, DecodesAndFilters) {
  PinyinEngineOptions o;
  auto e = make_pinyin_engine({mem_dict(fixture_rows()), o, nullptr, nullptr,
                               compile_layout(layout_with(kLayout), {})});
  for (std::string_view input : {"vsgo", "VS'go"}) {
    const auto out = run(*e, input);
    ASSERT_FALSE(out.candidates.empty()) << input;
    EXPECT_EQ(out.candidates[0].text, "中国") << input;
    EXPECT_EQ(out.candidates[0].consumed_len, 4u) << input;
    EXPECT_EQ(out.preedit, "vs'go");
    EXPECT_EQ(out.plain_input, "zhongguo");
    EXPECT_EQ(out.segments, (Strings{"zhong", "guo"}));
  }
  const auto first = run(*e, "vs");
  const Candidate* zhong = find(first, "中");
  ASSERT_NE(zhong, nullptr);
  EXPECT_EQ(zhong->consumed_len, 2u);
  // An odd last key: not complete, no plain input.
  const auto odd = run(*e, "vsg");
  EXPECT_TRUE(odd.plain_input.empty());
  EXPECT_EQ(odd.preedit, "vs'g");
  const auto only = run(*e, "''");
  EXPECT_TRUE(only.candidates.empty());
  EXPECT_TRUE(only.is_empty);
}

TEST(ShuangpinQuery, FullPinyinReadingOfTheKeys) {
  PinyinEngineOptions o;
  o.allow_full_pinyin = true;
  auto e = make_pinyin_engine({mem_dict(fixture_rows()), o, nullptr, nullptr,
                               compile_layout(layout_with(kLayout), {})});
  const auto out = run(*e, "nihao");
  const Candidate* hello = find(out, "你好");
  ASSERT_NE(hello, nullptr);
  EXPECT_TRUE(pinyin_flags(*hello).from_greedy_split);
  EXPECT_EQ(hello->consumed_len, 5u);
  EXPECT_EQ(out.preedit_greedy, "ni'hao");
  o.allow_full_pinyin = false;
  auto off = make_pinyin_engine({mem_dict(fixture_rows()), o, nullptr, nullptr,
                                 compile_layout(layout_with(kLayout), {})});
  for (const auto& c : run(*off, "nihao").candidates) EXPECT_FALSE(pinyin_flags(c).from_greedy_split) << c.text;
}

TEST(Spell, WordsThenCharacters) {
  const auto e = engine_over(mem_dict({
      {"zhong", "中", 1, 600}, {"guo", "国", 1, 500}, {"zhongguo", "中国", 0b100001, 800},
      {"ni", "你", 1, 500},    {"hao", "好", 1, 400}, {"nihao", "你好", 0b101, 300},
      {"yin", "银", 1, 200},   {"hang", "行", 1, 100}, {"xing", "行", 1, 300},
      {"yinhang", "银行", 0b1001, 300}, {"a", "阿", 1, 100}, {"e", "阿", 1, 100},
      {"hao", "好好", 0, 1},
  }));
  struct Case {
    std::string_view text;
    std::optional<std::string> want;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"", std::nullopt},
           {"中国", "zhong guo"},
           {"行", "xing"},
           {"银行", "yin hang"},  // the word's reading, not 行's main one
           {"你好中国", "ni hao zhong guo"},
           {"中行", "zhong xing"},
           {"阿", "a"},  // equal weights: the earlier syllable of the table
           {"你A", std::nullopt},
           {"好好", "hao hao"},  // listed under one syllable only: per character
       }) {
    EXPECT_EQ(e->spell(c.text), c.want) << c.text;
  }
}

TEST(Spell, PrefersMoreCoveredCharactersThenFewerWords) {
  // 甲乙 and 丙丁 are words, and so is 乙丙: the outer pair covers four characters.
  const auto dict = mem_dict({{"jia", "甲", 1, 1}, {"yi", "乙", 1, 1}, {"bing", "丙", 1, 1}, {"ding", "丁", 1, 1},
                              {"jiayi", "甲乙", 0b1001, 1}, {"bingding", "丙丁", 0b10001, 1},
                              {"yibing", "乙丙", 0b101, 1}});
  const auto table = build_char_reading_table(dict);
  EXPECT_EQ(spell_text(dict, table, "甲乙丙丁"), "jia yi bing ding");
  EXPECT_EQ(table.primary.size(), 4u);
  // More than 64 combinations are never tried as one word.
  std::vector<Row> many;
  const std::vector<std::string> syl{"a", "ai", "an", "ang", "ao", "ba", "bai", "ban"};
  for (const auto& s : syl) many.push_back({s, "字", 1, 1});
  many.push_back({"aaa", "字字字", 0b111, 1});
  many.push_back({"aa", "字字", 0b11, 1});
  const auto big = mem_dict(many);
  const auto big_table = build_char_reading_table(big);
  EXPECT_EQ(word_reading(big, big_table, U"字字", "字字"), "a a");
  EXPECT_EQ(word_reading(big, big_table, U"字字字", "字字字"), std::nullopt);  // 8^3 > 64
}

// Real data: the pinyin dictionary of the rime-data packages, parsed into memory.
class RealPinyin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::filesystem::path path = "/usr/share/rime-data/pinyin_simp.dict.yaml";
    if (!std::filesystem::exists(path)) return;
    auto table = lexicon::load_codetable(path, true);
    ASSERT_TRUE(table) << table.error().message;
    dict_ = new PinyinDict(std::make_shared<const MemDict>(std::move(*table)));
  }
  static void TearDownTestSuite() {
    delete dict_;
    dict_ = nullptr;
  }
  void SetUp() override {
    if (!dict_) GTEST_SKIP() << "pinyin_simp.dict.yaml is not installed";
  }
  static PinyinDict* dict_;
};
PinyinDict* RealPinyin::dict_ = nullptr;

TEST_F(RealPinyin, FullAndDoublePinyin) {
  const auto e = engine_over(*dict_);
  struct Case {
    std::string_view input;
    std::string_view first;
  };
  for (const auto& c : std::initializer_list<Case>{{"nihao", "你好"}, {"zhongguo", "中国"}}) {
    const auto out = run(*e, c.input);
    ASSERT_FALSE(out.candidates.empty()) << c.input;
    EXPECT_EQ(out.candidates[0].text, c.first) << c.input;
  }
  EXPECT_EQ(e->spell("中国"), "zhong guo");

  const char* root = std::getenv("KV_TEST_DATA");
  if (!root) GTEST_SKIP() << "KV_TEST_DATA is not set";
  const auto xiaohe = std::filesystem::path(root) / "data" / "schemas" / "shuangpin" / "xiaohe.toml";
  auto layout = load_shuangpin_layout(xiaohe);
  ASSERT_TRUE(layout) << layout.error().message;
  auto dp = make_pinyin_engine({*dict_, {}, nullptr, nullptr, compile_layout(*layout, {})});
  const auto out = run(*dp, "vsgo");
  ASSERT_FALSE(out.candidates.empty());
  EXPECT_EQ(out.candidates[0].text, "中国");
  EXPECT_EQ(out.plain_input, "zhongguo");
  const auto hello = run(*dp, "nihc");
  ASSERT_FALSE(hello.candidates.empty());
  EXPECT_EQ(hello.candidates[0].text, "你好");
}

}  // namespace
}  // namespace kavelune::engine::pinyin
