// The candidate view, paging and the preedit as the key road leaves them, over the shipped
// pinyin and Wubi schemes.
#include <gtest/gtest.h>

#include "kavelune/coordinator/coordinator_testing.h"

namespace kavelune::coordinator {
namespace {

using namespace testing;

std::unique_ptr<Typist> open_with(std::string_view active, void (*change)(config::Config&)) {
  config::Config c = shipped_config(active);
  change(c);
  return Typist::open(std::move(c));
}

TEST(CandidateView, RowsLabelsAndPages) {
  auto t = open_with("pinyin_simp", [](config::Config& c) {
    c.ui.candidate.per_page = 4;
    c.ui.candidate.index_labels = "as";
  });
  if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
  t->type("shi");
  const InputState s = t->core().input_snapshot();
  ASSERT_GE(s.candidates.size(), 9u);
  const auto v1 = t->ui().last_view();
  ASSERT_TRUE(v1);
  EXPECT_EQ(v1->rows.size(), 4u);
  EXPECT_EQ(v1->page, 1u);
  EXPECT_EQ(v1->page_count, (s.candidates.size() + 3) / 4);
  std::vector<std::string> labels;
  for (const auto& r : v1->rows) labels.push_back(r.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"a", "s", "3", "4"}));
  EXPECT_EQ(v1->rows[0].text, s.candidates[0].text);

  t->press(0x22);  // Page Down
  const auto v2 = t->ui().last_view();
  ASSERT_TRUE(v2);
  EXPECT_EQ(v2->page, 2u);
  EXPECT_EQ(v2->rows[0].text, t->core().input_snapshot().candidates[4].text);
  t->press(0x21);  // Page Up
  EXPECT_EQ(t->ui().last_view()->page, 1u);
  // Page Up on the first page is eaten and changes nothing.
  EXPECT_EQ(t->press(0x21), wire(bridge::Consumed{}));
  EXPECT_EQ(t->core().input_snapshot().page, 0u);
}

TEST(CandidateView, HighlightCrossesPageBorders) {
  auto t = open_with("pinyin_simp", [](config::Config& c) { c.ui.candidate.per_page = 2; });
  if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
  t->type("shi");
  t->press(40);  // Down: second row
  EXPECT_EQ(t->ui().last_view()->selected, 1u);
  t->press(40);  // Down past the page: first row of page 2
  auto v = t->ui().last_view();
  EXPECT_EQ(v->page, 2u);
  EXPECT_EQ(v->selected, 0u);
  t->press(38);  // Up: back to the last row of page 1
  v = t->ui().last_view();
  EXPECT_EQ(v->page, 1u);
  EXPECT_EQ(v->selected, 1u);
  // Space commits the highlighted candidate.
  const std::string second = t->core().input_snapshot().candidates[1].text;
  EXPECT_EQ(t->press(' '), commit_reply(second));
}

TEST(CandidateView, LongTextsAreCut) {
  auto t = open_with("wubi86", [](config::Config& c) { c.ui.candidate.max_chars = 1; });
  if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
  t->type("ggtt");
  EXPECT_EQ(t->ui().last_view()->rows[0].text, "五…");
}

TEST(CandidateView, HideWindowHidesEveryUpdate) {
  auto t = open_with("wubi86", [](config::Config& c) { c.ui.candidate.hide_window = true; });
  if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
  t->type("gg");
  EXPECT_FALSE(t->ui().last_view());
  EXPECT_EQ(t->ui().events().back(), "hide");
  EXPECT_FALSE(t->core().input_snapshot().candidates.empty());
}

TEST(Preedit, CapitalsSurviveTheDisplayFormAndTheCaretFollowsTheTypedLetters) {
  auto t = Typist::open(shipped_config("pinyin_simp"));
  if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
  t->type("niHao");
  InputState s = t->core().input_snapshot();
  EXPECT_EQ(s.composition, "nihao");
  EXPECT_EQ(s.raw_input, "niHao");
  std::string letters;
  for (char c : s.preedit) {
    if (c != ' ' && c != '\'') letters += c;
  }
  EXPECT_EQ(letters, "niHao") << s.preedit;
  // Left moves one letter back; the caret counts what the shown form puts before it.
  const bridge::Bytes left = t->press(37);
  s = t->core().input_snapshot();
  EXPECT_EQ(s.cursor, 4u);
  const size_t shown_before = s.preedit.rfind('o');
  EXPECT_EQ(left, wire(bridge::UpdateComposition{s.preedit, static_cast<uint32_t>(shown_before)}));
  // Home, then Delete removes the first letter.
  t->press(36);
  t->press(46);
  EXPECT_EQ(t->core().input_snapshot().composition, "ihao");
}

}  // namespace
}  // namespace kavelune::coordinator
