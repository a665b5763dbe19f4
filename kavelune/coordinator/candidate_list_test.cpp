#include "kavelune/coordinator/candidate_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavelune::coordinator {
namespace {

using lexicon::Candidate;

Candidate named(std::string text) {
  Candidate c;
  c.text = std::move(text);
  return c;
}

std::vector<std::string> listed_texts(const CandidateList& list) {
  std::vector<std::string> out;
  for (const Candidate& c : list) out.push_back(c.text);
  return out;
}

// A query's list: the engine's answer with some candidates dropped and the rest reordered.
CandidateList queried() {
  return CandidateList({named("a"), named("dropped"), named("b"), named("c"), named("gone")}, {3, 0, 2});
}

TEST(CandidateList, ReadsAsTheListedCandidatesInListOrder) {
  CandidateList list = queried();
  EXPECT_EQ(listed_texts(list), (std::vector<std::string>{"c", "a", "b"}));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].text, "a");
  EXPECT_EQ(list.front().text, "c");
  EXPECT_EQ(list.back().text, "b");
  EXPECT_THROW((void)list.at(3), std::out_of_range);  // "dropped" and "gone" are not listed
  const auto b = std::find_if(list.begin(), list.end(), [](const Candidate& c) { return c.text == "b"; });
  EXPECT_EQ(b - list.begin(), 2);
  list[0].code = "x";  // a candidate is changed where it stands
  EXPECT_EQ(list.front().code, "x");
}

TEST(CandidateList, GrowsAndLaysOutAroundUnlistedCandidates) {
  struct Case {
    const char* name;
    void (*change)(CandidateList&);
    std::vector<std::string> want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"push_back", [](CandidateList& l) { l.push_back(named("d")); }, {"c", "a", "b", "d"}},
           {"insert first", [](CandidateList& l) { l.insert(l.begin(), named("z")); }, {"z", "c", "a", "b"}},
           {"insert inside", [](CandidateList& l) { l.insert(l.begin() + 2, named("m")); }, {"c", "a", "m", "b"}},
           {"clear", [](CandidateList& l) { l.clear(); }, {}},
       }) {
    CandidateList list = queried();
    c.change(list);
    EXPECT_EQ(listed_texts(list), c.want) << c.name;
    // What reads a vector sees the list alone, in its order, and the list reads the same after.
    std::vector<std::string> laid_out;
    for (const Candidate& x : list.contiguous()) laid_out.push_back(x.text);
    EXPECT_EQ(laid_out, c.want) << c.name;
    EXPECT_EQ(listed_texts(list), c.want) << c.name;
    std::vector<std::string> taken;
    for (const Candidate& x : std::move(list).take()) taken.push_back(x.text);
    EXPECT_EQ(taken, c.want) << c.name;
    EXPECT_TRUE(list.empty()) << c.name;  // NOLINT(bugprone-use-after-move): take() leaves it empty
  }
  // Lists compare by what they list, not by how their candidates lie.
  EXPECT_EQ(queried(), CandidateList({named("c"), named("a"), named("b")}));
  EXPECT_FALSE(queried() == CandidateList({named("a"), named("b"), named("c")}));
}

}  // namespace
}  // namespace kavelune::coordinator
