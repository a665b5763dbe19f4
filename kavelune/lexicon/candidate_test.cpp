#include "kavelune/lexicon/candidate.h"

#include <gtest/gtest.h>

namespace kavelune::lexicon {
namespace {

TEST(Candidate, AddCodeSkipsEmptyOwnAndListedCodes) {
  Candidate c;
  c.code = "ab";
  for (const char* code : {"", "ab", "abc", "abc", "abd", ""}) c.add_code(code);
  EXPECT_EQ(c.other_codes, (std::vector<std::string>{"abc", "abd"}));
}

Candidate make(int32_t weight, int32_t dict_order, int32_t entry_order, std::string code, uint64_t consumed,
               std::string text) {
  Candidate c;
  c.weight = weight;
  c.dict_order = dict_order;
  c.entry_order = entry_order;
  c.code = std::move(code);
  c.consumed_len = consumed;
  c.text = std::move(text);
  return c;
}

TEST(CandidateOrder, ComparesKeysInTurn) {
  struct Case {
    Candidate first, second;  // `first` must sort strictly before `second`
    const char* why;
  };
  const Case cases[] = {
      {make(0, 0, 0, "a", 0, "x"), make(-1, 0, 0, "a", 0, "x"), "weight 0 before -1"},
      {make(5, -3, 9, "z", 0, "x"), make(5, -2, 0, "a", 0, "x"), "user words before temporary words"},
      {make(5, -2, 9, "z", 0, "x"), make(5, 0, 0, "a", 0, "x"), "temporary words before a system order"},
      {make(5, 1, 2, "z", 0, "x"), make(5, 1, 3, "a", 0, "x"), "entry order"},
      {make(5, 1, 2, "ab", 0, "x"), make(5, 1, 2, "abc", 0, "a"), "a prefix code first"},
      {make(5, 1, 2, "ab", 4, "z"), make(5, 1, 2, "ab", 2, "a"), "longer consumed_len first"},
      {make(5, 1, 2, "ab", 4, "a"), make(5, 1, 2, "ab", 4, "b"), "text last"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(candidate_order(c.first, c.second) < 0) << c.why;
    EXPECT_TRUE(candidate_order(c.second, c.first) > 0) << c.why;
  }
  EXPECT_TRUE(candidate_order(make(1, 1, 1, "a", 1, "x"), make(1, 1, 1, "a", 1, "x")) == 0);
}

TEST(SortCandidates, IsStableAndAgreesAcrossListSizes) {
  // Long lists take the merge sort, short ones the insertion sort: both must give one order.
  for (size_t n : {5u, 20u, 21u, 60u}) {
    std::vector<Candidate> list;
    for (size_t i = 0; i < n; ++i) {
      Candidate c = make(static_cast<int32_t>(i % 3), 0, 0, "a", 0, "same");
      c.aux_text = std::to_string(i);  // not a sort key: shows stability
      list.push_back(c);
    }
    sort_candidates(list);
    for (size_t i = 1; i < n; ++i) {
      ASSERT_GE(list[i - 1].weight, list[i].weight);
      if (list[i - 1].weight == list[i].weight) {
        EXPECT_LT(std::stoul(list[i - 1].aux_text), std::stoul(list[i].aux_text)) << n;
      }
    }
  }
}

TEST(StableSortCandidates, MatchesStableSortOnEveryShape) {
  // Sorted, reversed, one long cycle and a mix of short ones: each candidate must land where a
  // plain stable sort puts it, none lost or doubled.
  const std::vector<std::vector<int32_t>> shapes = {
      {1, 2, 3, 4}, {4, 3, 2, 1}, {2, 3, 4, 1}, {2, 1, 4, 3, 3, 1}, {5, 5, 1, 5, 1, 9, 0, 9}};
  const auto less = [](const Candidate& a, const Candidate& b) { return a.weight < b.weight; };
  for (const auto& weights : shapes) {
    std::vector<Candidate> list;
    for (size_t i = 0; i < weights.size(); ++i) list.push_back(make(weights[i], 0, 0, "a", 0, std::to_string(i)));
    std::vector<Candidate> want = list;
    std::stable_sort(want.begin(), want.end(), less);
    stable_sort_candidates(list, less);
    const auto texts = [](const std::vector<Candidate>& l) {
      std::vector<std::string> out;
      for (const Candidate& c : l) out.push_back(c.text);
      return out;
    };
    EXPECT_EQ(texts(list), texts(want)) << ::testing::PrintToString(weights);
  }
}

TEST(GatherCandidates, PutsEachKeptCandidateInItsPlace) {
  // Kept in order with gaps (a filter), a cycle, chains that start at a dropped place or end at
  // a source past the kept run, both at once, nothing: every kept candidate whole, none twice.
  const std::vector<std::vector<uint32_t>> orders = {
      {0, 1, 2, 3, 4, 5}, {0, 1, 2}, {1, 3, 4}, {2, 0, 1, 3, 4, 5}, {5, 0, 4}, {3, 4, 5, 0}, {4, 0, 1, 5, 2}, {}};
  for (const auto& order : orders) {
    std::vector<Candidate> list;
    for (int32_t i = 0; i < 6; ++i) {
      list.push_back(make(i, 0, 0, "code" + std::to_string(i), 0, "text" + std::to_string(i)));
      list.back().other_codes = {"other" + std::to_string(i)};
    }
    std::vector<Candidate> want;
    for (const uint32_t p : order) want.push_back(list[p]);
    gather_candidates(list, order);
    EXPECT_EQ(list, want) << ::testing::PrintToString(order);
  }
}

TEST(Candidate, CopySharesNothing) {
  Candidate a;
  a.text = "词";
  a.other_codes = {"x"};
  a.output_text = "詞";
  a.segments = {{"词", 1}};
  a.cand_id = "phrase:1";
  Candidate b = a;
  EXPECT_EQ(b, a);
  b.cand_id = "phrase:2";
  b.text += "语";
  b.other_codes.push_back("y");
  *b.output_text = "changed";
  b.segments[0].first = "z";
  EXPECT_EQ(a.text, "词");
  EXPECT_EQ(a.other_codes, std::vector<std::string>{"x"});
  EXPECT_EQ(a.output_text, "詞");
  EXPECT_EQ(a.segments[0].first, "词");
  EXPECT_EQ(a.cand_id, "phrase:1");
  b.cand_id = "";
  EXPECT_TRUE(b.cand_id.empty());
  const Candidate moved = std::move(a);
  EXPECT_EQ(moved.cand_id, "phrase:1");
}

}  // namespace
}  // namespace kavelune::lexicon
