/*
 * Runs apply_shadow on short lists of one-letter texts and compares the order that results, then
 * uses the code field to tell apart two candidates with the same text.
 */
#include "kavelune/lexicon/shadow.h"

#include <gtest/gtest.h>

namespace kavelune::lexicon {
namespace {

std::vector<Candidate> list(std::initializer_list<const char*> texts_shadow_test) {
  std::vector<Candidate> out;
  for (const char* t : texts_shadow_test) {
    Candidate c;
    c.text = t;
    out.push_back(c);
  }
  return out;
}

std::vector<std::string> texts_shadow_test(const std::vector<Candidate>& candidates) {
  std::vector<std::string> out;
  for (const auto& c : candidates) out.push_back(c.text);
  return out;
}

TEST(ApplyShadow, HidesAndPins) {
  struct Case {
    const char* name;
    std::vector<std::string> deleted;
    std::vector<ShadowPin> pinned;
    std::vector<std::string> want;
  };
  // Hiding runs before pinning, so the hidden c is gone when its pin looks for it. In the last
  // case no candidate carries the identifier, so the pin is skipped and the list keeps its order
  // even though the text c is present.
  const Case cases[] = {
      {"hide every candidate with the text", {"b"}, {}, {"a", "c", "d", "e"}},
      {"hiding an absent text changes nothing", {"zz"}, {}, {"a", "b", "c", "d", "e"}},
      {"a hidden word cannot be pinned", {"c"}, {{"c", {}, 0}}, {"a", "b", "d", "e"}},
      {"pin to the first row", {}, {{"d", {}, 0}}, {"d", "a", "b", "c", "e"}},
      {"a row past the end is the last row", {}, {{"b", {}, 99}}, {"a", "c", "d", "e", "b"}},
      {"pins of one row keep their stored order", {}, {{"d", {}, 1}, {"e", {}, 1}}, {"a", "d", "e", "b", "c"}},
      {"an empty cand_id matches by text", {}, {{"c", std::string(), 0}}, {"c", "a", "b", "d", "e"}},
      {"a cand_id never falls back to the text", {}, {{"c", std::string("phrase:1:2"), 0}}, {"a", "b", "c", "d", "e"}},
  };
  for (const Case& c : cases) {
    auto candidates = list({"a", "b", "c", "d", "e"});
    apply_shadow(candidates, c.deleted, c.pinned);
    EXPECT_EQ(texts_shadow_test(candidates), c.want) << c.name;
  }
}

TEST(ApplyShadow, MatchesCandIdAndLeavesEmptyListsAlone) {
  auto candidates = list({"a", "b", "b"});
  // Only the second b gets the identifier and a code. A match by text would move the first b,
  // whose code was never set, and the check on row 0 would fail.
  candidates[2].cand_id = "quick:date:1";
  candidates[2].code = "second";
  const std::vector<ShadowPin> pins = {{"b", std::string("quick:date:1"), 0}};
  apply_shadow(candidates, {}, pins);
  EXPECT_EQ(candidates[0].code, "second");

  std::vector<Candidate> empty;
  const std::vector<std::string> hidden = {"a"};
  // With no candidates, hiding erases nothing and the pin finds no match, so no row is computed or
  // inserted.
  apply_shadow(empty, hidden, pins);
  EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace kavelune::lexicon
