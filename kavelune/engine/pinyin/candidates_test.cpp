/*
 * Checks the composition text, the rules for adding and merging candidates, the final order, the
 * change from gathered to full records, and the index that looks up texts in a list. Gathered
 * records hold only views, so their texts are either literals or kept in a TextPool that lives as
 * long as the test. Several tests build on earlier steps: calls add to one list, and later
 * expectations depend on what the earlier calls left there, so the order of statements matters.
 */
#include "kavelune/engine/pinyin/candidates.h"

#include <gtest/gtest.h>

#include <climits>

#include "kavelune/engine/pinyin/query_p.h"

namespace kavelune::engine::pinyin {
namespace {

using Strings = std::vector<std::string>;

// Built on the first call and shared afterwards; the reference holds for the rest of the run.
const SyllableTrie& trie_candidates_test() {
  static const SyllableTrie t = build_syllable_trie();
  return t;
}

TEST(CompositionDisplay, SplitsAndKeepsApostrophes) {
  struct Case {
    std::string_view text;
    CompositionParts want;
  };
  // The rows reach each branch of the split: fully covered, covered with a tail, nothing covered
  // ("ixi", which becomes all tail), and empty text.
  for (const auto& c : std::initializer_list<Case>{
           {"zhongguo", {"zhong'guo", {"zhong", "guo"}, ""}},
           {"zhongg", {"zhong'g", {"zhong"}, "g"}},
           {"ixi", {"ixi", {}, "ixi"}},
           {"xi''an", {"xi''an", {"xi", "an"}, ""}},
           {"zhongg'x", {"zhong'g'x", {"zhong"}, "x"}},
           {"", {"", {}, ""}},
       }) {
    EXPECT_EQ(composition_parts(trie_candidates_test(), c.text), c.want) << c.text;
  }
  EXPECT_EQ(display_with_mask("xian", 0b101, ""), "xi'an");
  EXPECT_EQ(display_with_mask("xian", 0b101, "g"), "xi'an'g");
  EXPECT_EQ(display_with_mask("xian", 0b1, ""), "xian");
  EXPECT_EQ(display_with_mask("", 0b1, "g"), "g");
  // Bits 1 to 63 are set, giving 63 apostrophes; bytes 64 to 69 lie past the mask and get none.
  std::string code(70, 'a');
  EXPECT_EQ(display_with_mask(code, ~uint64_t{0} & ~uint64_t{1}, "").size(), 70u + 63u);
}

// Leaves the code empty, as the final order never reads it. The text serves only to tell records
// apart after sorting.
Gathered make(int32_t weight, int32_t order, PinyinFlags flags, std::string_view text = "x") {
  Gathered c;
  c.text = text;
  c.weight = weight;
  c.entry_order = order;
  set_pinyin_flags(c, flags);
  return c;
}

TEST(CandidateAssembly, WordAndGreedyRules) {
  TextPool pool;
  std::vector<Gathered> list;
  add_word_candidate("xian", list, pool, "西", "xi", 10, 0, false, false, 1, false);
  add_word_candidate("xian", list, pool, "先", "xian", 5, 1, false, false, 1, false);
  // Repeats a listed text with a higher weight; the weight of 10 checked below shows that the
  // first record stood.
  add_word_candidate("xian", list, pool, "西", "xi", 99, 2, false, false, 1, false);
  add_word_candidate("xian", list, pool, "", "xi", 99, 2, false, false, 1, false);
  // A completion is never partial, here with a code longer than the input.
  add_word_candidate("xi", list, pool, "西安", "xian", 5, 1, false, true, 1, false);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_TRUE(pinyin_flags(list[0]).is_partial);
  EXPECT_EQ(list[0].weight, 10);
  EXPECT_FALSE(pinyin_flags(list[1]).is_partial);
  EXPECT_FALSE(pinyin_flags(list[2]).is_partial);
  std::vector<Candidate> owned;
  EXPECT_EQ(to_candidate(list[0], owned).source, lexicon::CandidateSource::pinyin);

  std::vector<Gathered> greedy;
  add_greedy_candidate(6, 0, greedy, pool, "甲", "a", 1, 0, 0, false, 2, false);
  add_greedy_candidate(6, 0, greedy, pool, "甲", "ab", 1, 0, 0, false, 4, false);  // consumes more: replaces
  EXPECT_EQ(greedy[0].consumed_len, 4u);
  add_greedy_candidate(6, 0, greedy, pool, "甲", "a", 1, 0, 0, false, 2, false);
  EXPECT_EQ(greedy[0].consumed_len, 4u);
  // Puts the record in the state of one made by add_word_candidate, whose consumed_len is 0.
  greedy[0].consumed_len = 0;
  add_greedy_candidate(6, 0, greedy, pool, "甲", "abc", 1, 0, 0, false, 6, false);  // 0 is never replaced
  EXPECT_EQ(greedy[0].consumed_len, 0u);
  // 甲 already takes one of the 24 places, so only "0" to "22" get in and the last seven are
  // refused.
  for (int i = 0; i < 30; ++i) {
    add_greedy_candidate(6, 0, greedy, pool, std::to_string(i), "a", 1, 0, 0, false, 6, false);
  }
  EXPECT_EQ(greedy.size(), 24u);
  EXPECT_TRUE(pinyin_flags(greedy[1]).from_greedy_split);
  EXPECT_FALSE(pinyin_flags(greedy[1]).is_partial);
}

TEST(CandidateAssembly, SegmentAgreement) {
  const Strings segs{"xi", "an"};
  auto cand = [](std::string_view code, std::string_view text) {
    Gathered c;
    c.code = code;
    c.text = text;
    return c;
  };
  EXPECT_FALSE(agrees_with_segments(segs, cand("xian", "先")));
  EXPECT_TRUE(agrees_with_segments(segs, cand("xian", "西安")));
  EXPECT_TRUE(agrees_with_segments(segs, cand("xi", "西")));
  // "xia" runs past "xi" but stops short of "xian", so no whole number of segments matches and the
  // character count is not tested.
  EXPECT_TRUE(agrees_with_segments(segs, cand("xia", "下")));
  EXPECT_TRUE(agrees_with_segments(segs, cand("", "")));
}

TEST(PinyinOrder, SixKeysThenStable) {
  PinyinFlags greedy_partial{.from_greedy_split = true, .is_partial = true};
  PinyinFlags greedy_full{.from_greedy_split = true};
  PinyinFlags abbrev{.is_abbrev = true};
  PinyinFlags untrusted{.is_completion = true};
  PinyinFlags trusted{.is_completion = true, .completion_trusted = true};
  PinyinFlags partial{.is_partial = true};
  // The class goes before the weight: "min" has the lowest weight possible yet precedes "pa" with
  // 700, and "gp" comes last despite its 1000. "gf" leads because it is not partial and 6 beats 5.
  // "e1a" and "e1b" tie on every key, so their list order decides.
  std::vector<Gathered> list{
      make(1000, 0, greedy_partial, "gp"), make(INT32_MIN, 0, {}, "min"), make(900, 0, abbrev, "ab"),
      make(800, 0, untrusted, "un"),       make(700, 0, partial, "pa"),   make(5, 2, {}, "e2"),
      make(5, 1, {}, "e1a"),               make(5, 1, trusted, "e1b"),    make(6, 9, greedy_full, "gf"),
  };
  sort_pinyin_candidates(list);
  Strings order;
  for (const auto& c : list) order.emplace_back(c.text);
  EXPECT_EQ(order, (Strings{"gf", "e1a", "e1b", "e2", "min", "pa", "un", "ab", "gp"}));
}

TEST(GatheredRecord, FullRecordsKeepTheirOwnFieldsAndTakeTheGatheredOnes) {
  TextPool pool;
  // Views stay valid while later texts fill new blocks, a text past the block size included.
  const std::string_view first = pool.keep("甲乙");
  // Larger than a block, so it gets one of its own. The numbers after it add 18890 bytes, enough
  // to open three more while `first` must still read the same.
  const std::string long_text(20000, 'x');
  EXPECT_EQ(pool.keep(long_text), long_text);
  for (int i = 0; i < 5000; ++i) pool.keep(std::to_string(i));
  EXPECT_EQ(first, "甲乙");
  EXPECT_TRUE(pool.keep("").empty());

  Candidate user;
  user.text = "西安";
  user.code = "xian";
  // Gathered has no place for other_codes, dict_order and stamp, so they reach the result only
  // through the owned record.
  user.other_codes = {"xan"};
  user.dict_order = -3;
  user.stamp = 7;
  user.weight = 5;
  // Holds a copy, leaving `user` whole for building `want` after to_candidate has moved the owned
  // one out.
  std::vector<Candidate> owned{user};
  Gathered g = gathered_of(user, pool);
  g.owned = 0;
  g.weight = 90;
  g.consumed_len = 4;
  g.user_word = true;
  // More than the tag takes: the gathered record stores 255, and the comparison below expects the
  // full record's overload to agree.
  set_extra_syllables(g, 300);
  set_pinyin_flags(g, {.is_completion = true, .completion_trusted = true});
  const Candidate full = to_candidate(g, owned);
  Candidate want = user;
  want.weight = 90;
  want.consumed_len = 4;
  want.user_word = true;
  set_extra_syllables(want, 300);
  set_pinyin_flags(want, {.is_completion = true, .completion_trusted = true});
  EXPECT_EQ(full, want);

  // A record of its own is a pinyin word with the gathered fields and nothing else.
  g.owned = Gathered::kNotOwned;
  Candidate plain;
  plain.text = "西安";
  plain.code = "xian";
  plain.source = lexicon::CandidateSource::pinyin;
  plain.weight = 90;
  plain.consumed_len = 4;
  plain.user_word = true;
  set_extra_syllables(plain, 300);
  set_pinyin_flags(plain, {.is_completion = true, .completion_trusted = true});
  EXPECT_EQ(to_candidate(g, owned), plain);
}

TEST(TextIndex, FollowsAppendsAndIsRebuiltAfterOtherChanges) {
  std::vector<Candidate> list;
  TextIndex<Candidate> index;
  const auto add = [&](std::string text) { list.emplace_back().text = std::move(text); };
  EXPECT_FALSE(index.contains(list, "甲"));
  add("甲");
  add("乙");
  EXPECT_TRUE(index.contains(list, "甲"));
  EXPECT_FALSE(index.contains(list, "丙"));
  // Appends are picked up on the next question, past the first table size too.
  for (int i = 0; i < 100; ++i) add(std::to_string(i));
  EXPECT_TRUE(index.contains(list, "99"));
  EXPECT_TRUE(index.contains(list, "乙"));
  EXPECT_FALSE(index.contains(list, "100"));
  // A shorter list is indexed anew; a change in place needs a reset.
  list.erase(list.begin(), list.begin() + 2);
  EXPECT_FALSE(index.contains(list, "甲"));
  // After the erase the front is "0". Renaming it leaves the length as it was, so the list's size
  // gives no sign of the change.
  list.front().text = "丁";
  index.reset();
  EXPECT_TRUE(index.contains(list, "丁"));
  EXPECT_FALSE(index.contains(list, "0"));
}

TEST(TextIndex, TakesTheHashARecordCarries) {
  // Mixes records that carry a hash with one left at 0, and asks for each text both with and
  // without a hash from the caller.
  std::vector<Gathered> list(3);
  list[0].text = "甲";
  list[0].text_hash = short_text_hash("甲");
  list[1].text = "乙";  // not worked out: the index works it out
  list[2].text = "丙";
  list[2].text_hash = short_text_hash("丙");
  TextIndex<Gathered> index;
  for (const std::string_view text : {"甲", "乙", "丙"}) {
    EXPECT_TRUE(index.contains(list, text)) << text;
    EXPECT_TRUE(index.contains(list, text, short_text_hash(text))) << text;
  }
  EXPECT_FALSE(index.contains(list, "丁"));
}

}  // namespace
}  // namespace kavelune::engine::pinyin
