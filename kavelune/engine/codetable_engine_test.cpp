#include "kavelune/engine/codetable_engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "kavelune/engine/engine_testing.h"

namespace kavelune::engine {
namespace {

using testing::dict_set;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::mem_system_dict;
using testing::texts;

// "gg" is both a code of its own and the start of longer ones; 王 sits under "g" and "gggg".
std::shared_ptr<lexicon::CompositeDict> sample() {
  return dict_set({{"g", "一", 500},
                   {"gg", "五", 300},
                   {"gg", "夫", 900},
                   {"ggg", "王", 100},
                   {"ggll", "无", 800},
                   {"gggg", "五", 50},
                   {"a", "工", 100},
                   {"aa", "式", 100},
                   {"aaaa", "工", 10}});
}

CodeTableOptions options(auto&& tweak) {
  CodeTableOptions o;
  o.auto_commit_min_len = 4;
  tweak(o);
  return o;
}

TEST(CodeTableEngine, ExactFirstThenPrefixEachInBaseOrder) {
  struct Case {
    BaseSort sort;
    std::vector<std::string> want;
  };
  for (const auto& c : std::initializer_list<Case>{
           // exact: 夫 900 before 五 300; prefix: 无 800, 王 100 (五 absorbed by the exact one)
           {BaseSort::weight, {"夫", "五", "无", "王"}},
           // natural: entry order (position in the source) decides
           {BaseSort::natural, {"五", "夫", "王", "无"}},
       }) {
    CodeTableEngine engine(options([&](auto& o) { o.base_sort = c.sort; }), sample());
    auto out = engine.convert("gg", 50);
    ASSERT_TRUE(out);
    EXPECT_EQ(texts(out->candidates), c.want);
    EXPECT_EQ(out->input, "gg");
    EXPECT_FALSE(out->is_empty);
  }
}

TEST(CodeTableEngine, MergesTextsAndMarksExactMatches) {
  CodeTableEngine engine(options([](auto& o) { o.show_code_hint = false; }), sample());
  auto out = engine.convert("gg", 50);
  ASSERT_TRUE(out);
  const Candidate& wu = out->candidates[1];
  ASSERT_EQ(wu.text, "五");
  EXPECT_EQ(wu.code, "gg");
  EXPECT_THAT(wu.other_codes, ElementsAre("gggg"));
  EXPECT_TRUE(flag(wu, CandidateFlag::exact_match));
  EXPECT_FALSE(flag(out->candidates[2], CandidateFlag::exact_match));
  for (const auto& c : out->candidates) EXPECT_EQ(c.source, lexicon::CandidateSource::code_table);
}

TEST(CodeTableEngine, SaysItsAnswerListsEachTextOnce) {
  // 五 under an exact code and a longer one, and in two dictionaries; 工 in both dictionaries;
  // the answer is cut short of its whole list as well.
  auto dicts = sample();
  dicts->add(mem_system_dict("codetable-extra", {{"ggg", "五", 700}, {"gg", "工", 10}, {"gggl", "夫", 5}}, 1));
  CodeTableEngine engine(options([](auto&) {}), dicts);
  for (const size_t wanted : {size_t{50}, size_t{2}}) {
    auto out = engine.convert("gg", wanted);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->distinct_texts);
    std::vector<std::string> listed = texts(out->candidates);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end()) << wanted;
  }
}

TEST(CodeTableEngine, ExactAnswerTheCompletionsMissStillLeads) {
  // Sixty longer codes outweigh the one exact answer, so the prefix search never reaches it.
  lexicon::CodeMap map;
  map["r"].push_back({"的", 0, 0, 0});
  for (int n = 0; n < 60; ++n) {
    map[fmt::format("r{:02}", n)].push_back({fmt::format("字{}", n), 0, 1000 - n, static_cast<uint32_t>(n + 1)});
  }
  auto dicts = std::make_shared<lexicon::CompositeDict>();
  dicts->add(std::make_unique<lexicon::SystemDict>(
      "codetable-system", 0,
      lexicon::InMemory{std::make_shared<const lexicon::MemDict>(lexicon::ParsedCodeTable{std::move(map), 61})}));
  CodeTableEngine engine(options([](auto&) {}), dicts);
  auto out = engine.convert("r", 50);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->candidates.size(), 50u);
  EXPECT_EQ(out->candidates[0].text, "的");
  EXPECT_TRUE(flag(out->candidates[0], CandidateFlag::exact_match));
  for (size_t i = 1; i < out->candidates.size(); ++i) {
    EXPECT_EQ(out->candidates[i].text, fmt::format("字{}", i - 1));
    EXPECT_FALSE(flag(out->candidates[i], CandidateFlag::exact_match));
  }
}

TEST(CodeTableEngine, CutsToWantedCountAfterSorting) {
  CodeTableEngine engine(options([](auto&) {}), sample());
  auto out = engine.convert("g", 2);
  ASSERT_TRUE(out);
  EXPECT_EQ(texts(out->candidates), (std::vector<std::string>{"一", "夫"}));
}

// Each text under two codes beginning with "k", both of one weight, so that a lookup of "k" reads
// the two entries of a text one after the other and merges them into one candidate.
std::shared_ptr<lexicon::CompositeDict> doubled_codes(size_t texts) {
  lexicon::ParsedCodeTable table;
  uint32_t order = 0;
  for (size_t i = 0; i < texts; ++i) {
    const std::string text = fmt::format("字{}", i);
    const auto weight = static_cast<int32_t>(1000 - i);
    table.codes["kk"].push_back({text, 0, weight, order++});
    table.codes["kkk"].push_back({text, 0, weight, order++});
  }
  table.entry_count = order;
  auto mem = std::make_shared<const lexicon::MemDict>(std::move(table));
  auto dicts = std::make_shared<lexicon::CompositeDict>();
  dicts->add(std::make_unique<lexicon::SystemDict>("codetable-system", 0, lexicon::InMemory{mem},
                                                   lexicon::WeightNormalization{}, true));
  return dicts;
}

// An answer says whether the table had more than it read, which its length cannot tell once texts
// under several codes were merged: 50 entries read are 25 candidates.
TEST(CodeTableEngine, SaysWhetherTheAnswerWasCutAtTheLimit) {
  struct Case {
    size_t texts;
    size_t wanted;
    size_t count;
    bool cut;
  };
  for (const Case& c : {Case{40, 50, 25, true}, Case{40, 100, 40, false}, Case{40, 20, 20, true},
                        Case{25, 50, 25, true}, Case{24, 50, 24, false}}) {
    SCOPED_TRACE(fmt::format("{} texts, {} wanted", c.texts, c.wanted));
    CodeTableEngine engine(options([](auto&) {}), doubled_codes(c.texts));
    auto out = engine.convert("k", c.wanted);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->candidates.size(), c.count);
    EXPECT_EQ(out->cut_at_limit, c.cut);
  }
}

TEST(CodeTableEngine, CodeHintIsTheRestOfTheCode) {
  CodeTableEngine engine(options([](auto& o) { o.show_code_hint = true; }), sample());
  auto out = engine.convert("gg", 50);
  ASSERT_TRUE(out);
  std::vector<std::string> hints;
  for (const auto& c : out->candidates) hints.push_back(c.code_hint);
  EXPECT_EQ(hints, (std::vector<std::string>{"", "", "ll", "g"}));
}

TEST(CodeTableEngine, SingleCodeInputOffersHintsOnlyWhenNothingMatches) {
  auto single = options([](auto& o) {
    o.single_code_input = true;
    o.single_code_complete = true;
  });
  CodeTableEngine engine(single, sample());
  auto exact = engine.convert("gg", 50);
  ASSERT_TRUE(exact);
  EXPECT_EQ(texts(exact->candidates), (std::vector<std::string>{"夫", "五"}));
  EXPECT_THAT(exact->hints, IsEmpty());

  auto none = engine.convert("gl", 50);
  ASSERT_TRUE(none);
  EXPECT_THAT(none->candidates, IsEmpty());
  EXPECT_THAT(none->hints, IsEmpty());  // nothing under "gl"

  auto dicts = dict_set({{"ab", "甲", 1}, {"abc", "乙", 1}, {"abcd", "丙", 1}});
  CodeTableEngine sparse(single, dicts);
  auto hinted = sparse.convert("a", 50);
  ASSERT_TRUE(hinted);
  EXPECT_TRUE(hinted->is_empty);
  EXPECT_EQ(hinted->hints.size(), 3u);
  // at the maximum length there are no hints
  CodeTableEngine full(options([](auto& o) {
                         o.single_code_input = true;
                         o.single_code_complete = true;
                         o.max_code_length = 1;
                       }),
                       dicts);
  EXPECT_THAT(full.convert("a", 50)->hints, IsEmpty());
  EXPECT_EQ(engine.single_code_limit(), 1u);
}

TEST(CodeTableEngine, HintsAreCutToEight) {
  auto dicts = std::make_shared<lexicon::CompositeDict>();
  dicts->add(testing::mem_system_dict("codetable-system", {{"ab", "1", 9}, {"ac", "2", 8}, {"ad", "3", 7},
                                                           {"ae", "4", 6}, {"af", "5", 5}, {"ag", "6", 4},
                                                           {"ah", "7", 3}, {"ai", "8", 2}, {"aj", "9", 1}}));
  CodeTableEngine engine(options([](auto& o) {
                           o.single_code_input = true;
                           o.single_code_complete = true;
                         }),
                         dicts);
  EXPECT_EQ(engine.convert("a", 50)->hints.size(), 8u);
}

TEST(AutoCommitRule, NeedsOneUnyieldedExactCodeAndNoLongerCode) {
  auto cand = [](std::string text, std::string code, bool yielded = false) {
    Candidate c;
    c.text = std::move(text);
    c.code = std::move(code);
    set_flag(c, CandidateFlag::yielded, yielded);
    return c;
  };
  struct Case {
    const char* name;
    std::vector<Candidate> list;
    bool longer;
    size_t min_len;
    std::optional<std::string> want;
  };
  for (const auto& c : std::vector<Case>{
           {"one", {cand("工", "aaaa")}, false, 4, "工"},
           {"ambiguous", {cand("工", "aaaa"), cand("式", "aaaa")}, false, 4, std::nullopt},
           {"yielded does not count", {cand("式", "aaaa", true), cand("工", "aaaa")}, false, 4, "工"},
           {"longer code exists", {cand("工", "aaaa")}, true, 4, std::nullopt},
           {"too short", {cand("工", "aaaa")}, false, 5, std::nullopt},
           {"no exact code", {cand("工", "aaaab")}, false, 4, std::nullopt},
           {"empty", {}, false, 4, std::nullopt},
       }) {
    EXPECT_EQ(auto_commit_rule(true, c.min_len, "aaaa", c.list, c.longer), c.want) << c.name;
  }
  EXPECT_EQ(auto_commit_rule(false, 0, "aaaa", {cand("工", "aaaa")}, false), std::nullopt);
}

TEST(CodeTableEngine, AutoCommitsUniqueFullCode) {
  auto dicts = dict_set({{"aaaa", "工", 10}, {"bbbb", "子", 10}, {"bbbb", "了", 5}, {"cccc", "又", 1},
                         {"ccccx", "x", 1}});
  CodeTableEngine engine(options([](auto& o) { o.auto_commit_at_full = true; }), dicts);
  auto out = engine.convert("aaaa", 50);
  EXPECT_TRUE(out->has_auto_commit);
  EXPECT_EQ(out->auto_commit, "工");
  EXPECT_FALSE(engine.convert("bbbb", 50)->has_auto_commit);
  EXPECT_FALSE(engine.convert("cccc", 50)->has_auto_commit);
  EXPECT_EQ(engine.auto_commit_text("aaaa", out->candidates), "工");
}

TEST(CodeTableEngine, ClearAtMaxOnlyWhenNothingAndNoLongerCode) {
  auto dicts = dict_set({{"aaaa", "工", 10}, {"abcd", "x", 1}});
  CodeTableEngine engine(options([](auto& o) { o.clear_on_empty_max = true; }), dicts);
  EXPECT_TRUE(engine.convert("zzzz", 50)->clear_at_max);
  EXPECT_FALSE(engine.convert("zzz", 50)->clear_at_max);
  EXPECT_FALSE(engine.convert("aaaa", 50)->clear_at_max);
  CodeTableEngine off(options([](auto&) {}), dicts);
  EXPECT_FALSE(off.convert("zzzz", 50)->clear_at_max);
}

TEST(CodeTableEngine, TopCodeSplitCommitsTheHeadAndKeepsTheRest) {
  auto dicts = dict_set({{"aaaa", "工", 10}, {"aaaa", "式", 1}, {"aaaab", "长", 1}});
  CodeTableEngine engine(options([](auto& o) { o.top_code_commit = true; }), dicts);
  EXPECT_EQ(engine.top_code_split("aaaac"), (std::pair<std::string, std::string>{"工", "c"}));
  EXPECT_EQ(engine.top_code_split("zzzzc"), (std::pair<std::string, std::string>{"", "c"}));
  EXPECT_EQ(engine.top_code_split("aaaab"), std::nullopt);  // a code of its own
  EXPECT_EQ(engine.top_code_split("aaaa"), std::nullopt);   // not past the longest code
  CodeTableEngine off(options([](auto&) {}), dicts);
  EXPECT_EQ(off.top_code_split("aaaac"), std::nullopt);
}

TEST(CodeTableEngine, ProbesAndDictionarySwitch) {
  auto dicts = dict_set({{"aa", "式", 1}, {"aaaa", "工", 1}});
  dicts->add(testing::mem_system_dict("codetable-extra-sym", {{"zz", "★", 1}}, 1, false));
  CodeTableEngine engine(options([](auto&) {}), dicts);
  EXPECT_TRUE(engine.has_code("aa"));
  EXPECT_FALSE(engine.has_code("aaa"));
  EXPECT_TRUE(engine.has_longer_code("aaa"));
  EXPECT_FALSE(engine.has_longer_code("aaaa"));
  EXPECT_FALSE(engine.has_code("zz"));
  EXPECT_TRUE(engine.set_dict_enabled("sym", true));
  EXPECT_TRUE(engine.has_code("zz"));
  EXPECT_FALSE(engine.set_dict_enabled("system", false));  // the main dictionary stays
  EXPECT_EQ(engine.list_entries(2).size(), 2u);
  EXPECT_EQ(engine.list_entries(2)[0].source, lexicon::CandidateSource::code_table);
  EXPECT_EQ(engine.kind(), EngineKind::code_table);
  EXPECT_EQ(engine.single_code_limit(), std::nullopt);
}

TEST(Engines, EmptyInputAndConvertOptsAgree) {
  CodeTableEngine table(options([](auto& o) { o.auto_commit_at_full = true; }), sample());
  EnglishEngine english(32, dict_set({{"hello", "hello", 5}, {"help", "help", 3}}));
  for (const Engine* e : {static_cast<const Engine*>(&table), static_cast<const Engine*>(&english)}) {
    EXPECT_EQ(*e->convert("", 50), ConvertOutput{});
    EXPECT_EQ(*e->convert_opts("gg", 50, true, false), *e->convert("gg", 50));
    EXPECT_EQ(*e->convert_opts("hel", 5, false, std::nullopt), *e->convert("hel", 5));
  }
}

TEST(EnglishEngine, MarksWordsNeverCommitsOrSplits) {
  EnglishEngine english(4, dict_set({{"help", "help", 5}, {"hel", "hel", 3}}));
  auto out = english.convert("help", 50);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->candidates.size(), 1u);
  EXPECT_EQ(out->candidates[0].source, lexicon::CandidateSource::english);
  EXPECT_FALSE(out->has_auto_commit);
  EXPECT_EQ(english.top_code_split("helpx"), std::nullopt);
  EXPECT_EQ(english.auto_commit_text("help", out->candidates), std::nullopt);
  EXPECT_EQ(english.kind(), EngineKind::english);
  EXPECT_THAT(english.list_entries(10), IsEmpty());
  EXPECT_EQ(english.max_code_length(), 4u);
  ASSERT_NE(english.code_chars(), nullptr);
  EXPECT_EQ(english.code_chars()->input, config::lowercase_letters());
}

}  // namespace
}  // namespace kavelune::engine
