#include "kavelune/coordinator/query_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "kavelune/base/text_hash.h"
#include "kavelune/coordinator/candidate_marks.h"

namespace kavelune::coordinator {
namespace {

using lexicon::CandidateSource;

Candidate cand(std::string text, std::string code = "", CandidateSource source = CandidateSource::code_table,
               int32_t weight = 0) {
  Candidate c;
  c.text = std::move(text);
  c.code = std::move(code);
  c.source = source;
  c.weight = weight;
  return c;
}

Candidate common(Candidate c) {
  engine::set_flag(c, engine::CandidateFlag::all_common, true);
  return c;
}

std::vector<std::string> marked_texts(const std::vector<Candidate>& list) {
  std::vector<std::string> out;
  for (const Candidate& c : list) out.push_back(has_mark(c, Mark::demoted) ? "~" + c.text : c.text);
  return out;
}

std::vector<std::string> sorted(std::vector<Candidate> list, bool base_sort = false, bool mixed = false,
                                std::string_view composition = "abcd") {
  std::stable_sort(list.begin(), list.end(), [&](const Candidate& a, const Candidate& b) {
    return query_order(a, b, base_sort, mixed, composition) < 0;
  });
  return marked_texts(list);
}

TEST(QueryOrder, KeysDecideInTheirOrder) {
  Candidate longer = cand("long", "", CandidateSource::pinyin, 1);
  Candidate shorter = cand("short", "", CandidateSource::pinyin, 100);
  shorter.consumed_len = 2;
  Candidate preferred = cand("pref", "", CandidateSource::phrase, 1);
  set_mark(preferred, Mark::preferred);
  Candidate heavy = cand("heavy", "", CandidateSource::code_table, 50);
  Candidate early = cand("early", "", CandidateSource::code_table, 50);
  early.dict_order = -3;
  Candidate partial = cand("partial", "", CandidateSource::pinyin, 500);
  engine::set_flag(partial, engine::CandidateFlag::is_partial, true);
  // Consumed input (0 = all) first, then the pinyin class keys, then preferred, weight,
  // dictionary order.
  EXPECT_EQ(sorted({shorter, heavy, partial, early, longer, preferred}),
            (std::vector<std::string>{"pref", "early", "heavy", "long", "partial", "short"}));
  // The engine's base order leaves weights out.
  EXPECT_EQ(sorted({cand("a", "", CandidateSource::code_table, 1), cand("b", "", CandidateSource::code_table, 9)}, true),
            (std::vector<std::string>{"a", "b"}));
}

TEST(QueryOrder, MixedSchemesRankSourcesBeforeWeight) {
  // An exact code-table answer ranks before pinyin and before a longer code's word.
  std::vector<Candidate> list = {cand("py", "x", CandidateSource::pinyin, 900),
                                 cand("ct-long", "abcde", CandidateSource::code_table, 800),
                                 cand("ct", "abcd", CandidateSource::code_table, 1)};
  EXPECT_EQ(sorted(list, false, true), (std::vector<std::string>{"ct", "ct-long", "py"}));
  EXPECT_EQ(sorted(list, false, false), (std::vector<std::string>{"ct", "py", "ct-long"}));
}

TEST(QueryOrder, TheCodeTablesExactCodeLeadsItsHeavierCompletions) {
  // Wubi 86's "g": 一 is the code's own character; 下 (code "ghi") weighs more. A phrase of the
  // code still comes first, a phrase completion does not.
  Candidate phrase = cand("短语", "g", CandidateSource::phrase, 1);
  set_mark(phrase, Mark::preferred);
  const std::vector<Candidate> list = {cand("下", "ghi", CandidateSource::code_table, 9000),
                                       cand("完成", "gggg", CandidateSource::phrase, 9500),
                                       cand("一", "g", CandidateSource::code_table, 10), phrase};
  for (const bool base_sort : {false, true}) {
    EXPECT_EQ(sorted(list, base_sort, false, "g")[1], "一") << base_sort;
    EXPECT_EQ(sorted(list, base_sort, false, "g")[0], "短语") << base_sort;
  }
}

// The pipeline's sort reads each candidate's keys once; it must order exactly as a stable sort
// by query_order does, every key and tie included.
TEST(QueryOrder, SortByQueryOrderMatchesTheComparison) {
  std::mt19937 rng(7);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  const CandidateSource sources[] = {CandidateSource::code_table, CandidateSource::pinyin, CandidateSource::phrase,
                                     CandidateSource::english};
  const std::string codes[] = {"ab", "abc", "x", ""};
  using F = engine::CandidateFlag;
  for (int round = 0; round < 40; ++round) {
    std::vector<Candidate> list;
    for (int i = 0; i < 60; ++i) {
      Candidate c = cand("t" + std::to_string(i), codes[pick(4)], sources[pick(4)], pick(3) * 10 - 10);
      c.consumed_len = static_cast<uint64_t>(pick(3));  // 0 = all of "abc"
      c.phrase = pick(4) == 0;
      c.dict_order = pick(3) - 2;
      c.entry_order = pick(3);
      for (F f : {F::from_greedy_split, F::is_partial, F::is_abbrev, F::is_completion, F::completion_trusted,
                  F::all_common, F::exact_match, F::is_fuzzy}) {
        engine::set_flag(c, f, pick(3) == 0);
      }
      engine::set_extra_syllables(c, static_cast<uint64_t>(pick(2)));
      if (pick(5) == 0) set_mark(c, Mark::preferred);
      list.push_back(std::move(c));
    }
    for (const bool base_sort : {false, true}) {
      for (const bool mixed : {false, true}) {
        std::vector<Candidate> fast = list;
        sort_by_query_order(fast, base_sort, mixed, "abc");
        EXPECT_EQ(marked_texts(fast), sorted(list, base_sort, mixed, "abc")) << round << base_sort << mixed;
      }
    }
  }
}

// The pipeline runs the steps over an order of positions and moves the candidates once at the
// end; the merge and the filter then see the list in the sorted order, not in the pool's.
TEST(QueryOrder, StepsOverAnOrderGiveTheListSteps) {
  std::mt19937 rng(11);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  const std::string texts[] = {"常", "罕", "僻", "见", "稀"};
  for (int round = 0; round < 30; ++round) {
    std::vector<Candidate> list;
    for (int i = 0; i < 24; ++i) {
      Candidate c = cand(texts[pick(5)], std::string(1, static_cast<char>('a' + pick(3))),
                         pick(2) ? CandidateSource::code_table : CandidateSource::pinyin, pick(4) * 10);
      c.entry_order = i;
      engine::set_flag(c, engine::CandidateFlag::all_common, pick(2) == 0);
      list.push_back(std::move(c));
    }
    for (const uint8_t mode : {1, 2}) {
      std::vector<Candidate> want = list;
      sort_by_query_order(want, false, false, "abc");
      merge_duplicate_texts(want);
      apply_scope_filter(want, true, mode, true);

      std::vector<Candidate> pool = list;
      std::vector<uint32_t> order(pool.size());
      std::iota(order.begin(), order.end(), 0u);
      std::vector<uint64_t> hashes;
      for (const Candidate& c : pool) hashes.push_back(text_hash(c.text));
      sort_by_query_order(pool, order, false, false, "abc");
      merge_duplicate_texts(pool, order, hashes);
      apply_scope_filter(pool, order, true, mode, true);
      lexicon::gather_candidates(pool, order);
      EXPECT_EQ(pool, want) << round << int(mode);
    }
  }
}

TEST(MergeDuplicateTexts, FirstOfATextStaysAndGainsTheCodesOfItsSource) {
  std::vector<Candidate> list = {cand("工", "a"), cand("式", "aa"), cand("工", "aaa"),
                                 cand("工", "gong", CandidateSource::pinyin), cand("式", "aa")};
  merge_duplicate_texts(list);
  ASSERT_EQ(marked_texts(list), (std::vector<std::string>{"工", "式"}));
  EXPECT_EQ(list[0].code, "a");
  EXPECT_EQ(list[0].other_codes, std::vector<std::string>{"aaa"});  // not the pinyin one
  EXPECT_TRUE(list[1].other_codes.empty());                         // the same code is not repeated
}

TEST(MergeDuplicateTexts, AListKnownDistinctIsOneTheMergeLeavesAsItIs) {
  // The first three candidates of every pool differ in text; what follows may meet them or each
  // other. A list called distinct must be one the merge does not change, and a list of the head
  // and a few new texts is called so.
  const std::vector<Candidate> head = {cand("工", "a"), cand("式", "aa", CandidateSource::code_table, 5),
                                       cand("花", "ab")};
  const auto phrase = [](std::string text, std::string code) {
    return cand(std::move(text), std::move(code), CandidateSource::phrase);
  };
  struct Case {
    std::vector<Candidate> tail;
    bool distinct;
  };
  const std::vector<Case> cases = {
      {{}, true},
      {{phrase("好", "a"), phrase("很", "b")}, true},
      {{phrase("工", "a")}, false},                     // meets the head, another source
      {{cand("式", "aaa")}, false},                     // meets the head, the same source: codes merge
      {{phrase("好", "a"), phrase("好", "b")}, false},  // meet each other
      {{cand("一", "g"), cand("二", "g"), cand("三", "g"), cand("四", "g"), cand("五", "g"), cand("六", "g"),
        cand("七", "g"), cand("八", "g"), cand("工", "aaaa")},
       false},  // more added than are looked at one by one
  };
  for (size_t t = 0; t < cases.size(); ++t) {
    for (const bool reversed : {false, true}) {
      std::vector<Candidate> pool = head;
      pool.insert(pool.end(), cases[t].tail.begin(), cases[t].tail.end());
      std::vector<uint32_t> order(pool.size());
      std::iota(order.begin(), order.end(), 0u);
      if (reversed) std::reverse(order.begin(), order.end());  // an added one first, as a preferred phrase
      std::vector<uint64_t> hashes;
      for (const Candidate& c : pool) hashes.push_back(quick_text_key(c.text));
      const bool distinct = texts_known_distinct(order, hashes, head.size());
      EXPECT_EQ(distinct, cases[t].distinct) << t << reversed;
      EXPECT_FALSE(texts_known_distinct(order, hashes, 0)) << "nothing known";
      std::vector<Candidate> merged = pool;
      std::vector<uint32_t> merged_order = order;
      merge_duplicate_texts(merged, merged_order, hashes);
      if (distinct) {
        EXPECT_EQ(merged_order, order) << t << reversed;
        EXPECT_EQ(merged, pool) << t << reversed;
      }
    }
  }
}

TEST(ScopeFilter, ModesAndRelaxation) {
  const std::vector<Candidate> list = {common(cand("常", "a")), cand("罕", "a"), cand("僻", "b"),
                                       [] {
                                         Candidate p = cand("短语", "b", CandidateSource::phrase);
                                         p.phrase = true;
                                         return p;
                                       }()};
  struct Case {
    uint8_t mode;
    bool relaxed;
    bool have_set;
    std::vector<std::string> want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {0, false, true, {"常", "罕", "僻", "短语"}},
           {1, false, false, {"常", "罕", "僻", "短语"}},  // no common set: nothing filtered
           {1, false, true, {"常", "短语"}},
           {1, true, true, {"常", "短语", "~罕", "~僻"}},
           // "smart": only where a common candidate of the same code and source exists; the
           // phrase shares code "b" but not the source, so 僻 stays.
           {2, false, true, {"常", "僻", "短语"}},
           {2, true, true, {"常", "僻", "短语", "~罕"}},
       }) {
    std::vector<Candidate> v = list;
    apply_scope_filter(v, c.relaxed, c.mode, c.have_set);
    EXPECT_EQ(marked_texts(v), c.want) << int(c.mode) << c.relaxed << c.have_set;
  }
}

TEST(ScopeFilter, SmartModeCountsEveryCodeOfTheCommonCandidates) {
  // 常 keeps its scope under "a" and, merged, under "c": both uncommon candidates of "c" go, the
  // one of "d" stays, and a common candidate's own other codes never remove it.
  Candidate merged = common(cand("常", "a"));
  merged.other_codes = {"c"};
  std::vector<Candidate> list = {cand("罕", "c"), merged, cand("僻", "d"), cand("稀", "c"), common(cand("见", "c"))};
  apply_scope_filter(list, true, 2, true);
  EXPECT_EQ(marked_texts(list), (std::vector<std::string>{"常", "僻", "见", "~罕", "~稀"}));
}

TEST(ScopeFilter, SmartModeGivesTheSameAnswerWhicheverSideIsLarger) {
  // Few candidates out of scope (a code table's list) and many (a pinyin list of one code, with
  // a look-alike code of another source and one no common candidate has).
  struct Case {
    std::vector<Candidate> list;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {{common(cand("常", "a")), common(cand("见", "c")), cand("罕", "c"), common(cand("好", "c")), cand("稀", "c"),
        common(cand("人", "e"))},
       {"常", "见", "好", "人", "~罕", "~稀"}},
      {{cand("罕", "ni"), common(cand("你", "ni")), cand("僻", "ni"), cand("稀", "ni", CandidateSource::pinyin),
        cand("奇", "nii"), cand("怪", "ni")},
       {"你", "稀", "奇", "~罕", "~僻", "~怪"}},
      // Few out of scope again: a code in scope is matched by its other codes too, and a code that
      // ends alike but is shorter is another code.
      {{[] {
          Candidate c = common(cand("常", "ab"));
          c.other_codes = {"abc"};
          return c;
        }(),
        common(cand("见", "abd")), common(cand("好", "ac")), cand("罕", "abc"), cand("稀", "bc"), cand("奇", "abd")},
       {"常", "见", "好", "稀", "~罕", "~奇"}},
  };
  for (const Case& c : cases) {
    std::vector<Candidate> v = c.list;
    apply_scope_filter(v, true, 2, true);
    EXPECT_EQ(marked_texts(v), c.want) << c.want.front();
  }
}

TEST(ShortCodeYield, TheCharacterThatLedAShorterCodeMovesBehindTheWords) {
  std::array<std::optional<PrefixRecord>, 3> prefixes{PrefixRecord{"g", "王"}, std::nullopt, std::nullopt};
  const std::vector<Candidate> list = {cand("王", "gg"), cand("一", "gg"), cand("五笔", "gg"), cand("夫", "gg")};
  struct Case {
    uint64_t level;
    std::string composition;
    std::vector<std::string> want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {1, "gg", {"五笔", "一", "夫", "王"}},
           {0, "gg", {"王", "一", "五笔", "夫"}},  // level 0: untouched
           {1, "g", {"王", "一", "五笔", "夫"}},   // not longer than the level
           {1, "hh", {"王", "一", "五笔", "夫"}},  // the record is not a prefix
       }) {
    std::vector<Candidate> v = list;
    short_code_yield(v, prefixes, c.composition, c.level);
    EXPECT_EQ(marked_texts(v), c.want) << c.level << " " << c.composition;
  }
  // Out-of-scope candidates stay behind the yielding character.
  std::vector<Candidate> v = list;
  set_mark(v[3], Mark::demoted);
  short_code_yield(v, prefixes, "gg", 1);
  EXPECT_EQ(marked_texts(v), (std::vector<std::string>{"五笔", "一", "王", "~夫"}));
}

}  // namespace
}  // namespace kavelune::coordinator
