// Typing through the bridge's dispatcher into the coordinator over the shipped schemes; the
// replies are compared on the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "kavelune/coordinator/coordinator_testing.h"
#include "kavelune/coordinator/core_access.h"

namespace kavelune::coordinator {
namespace {

using namespace testing;
using bridge::ClearComposition;
using bridge::Consumed;
using bridge::InsertText;
using bridge::InsertTextWithCursor;
using bridge::PassThrough;
using bridge::UpdateComposition;

#define OPEN_OR_SKIP(var, active)                                        \
  auto var = Typist::open(shipped_config(active));                       \
  if (!var) GTEST_SKIP() << engine::testing::kNoShippedData

TEST(KeyRoad, WubiCodeThenSpaceCommitsTheWord) {
  OPEN_OR_SKIP(t, "wubi86");
  EXPECT_EQ(t->type("ggt"), wire(UpdateComposition{"ggt", 3}));
  EXPECT_EQ(t->type("t"), wire(UpdateComposition{"ggtt", 4}));
  const auto view = t->ui().last_view();
  ASSERT_TRUE(view && !view->rows.empty());
  EXPECT_EQ(view->rows[0].text, "五笔");
  EXPECT_EQ(view->preedit, "ggtt");
  EXPECT_EQ(t->press(' '), commit_reply("五笔"));
  EXPECT_EQ(t->ui().events().back(), "hide");
  EXPECT_TRUE(t->core().input_snapshot().composition.empty());
  EXPECT_EQ(t->core().snapshot_commit_history(), std::vector<std::string>{"五笔"});
}

// The steps of a key only mark the view: each key that leaves candidates sends one, built from
// the state the whole road left, and a key that ends the input sends none.
TEST(KeyRoad, EachKeySendsOneViewOfTheStateItLeaves) {
  OPEN_OR_SKIP(t, "pinyin_simp");
  for (const char c : std::string_view("nihao")) {
    t->ui().clear();
    t->type(std::string(1, c));
    EXPECT_EQ(t->ui().events_of("update").size(), 1u) << c;
    const auto view = t->ui().last_view();
    ASSERT_TRUE(view) << c;
    EXPECT_EQ(view->preedit, t->core().input_snapshot().preedit) << c;
  }
  t->ui().clear();
  t->press(27);
  EXPECT_EQ(t->ui().events(), std::vector<std::string>{"hide"});
}

TEST(KeyRoad, PinyinThenSpaceCommitsTheSentence) {
  OPEN_OR_SKIP(t, "pinyin_simp");
  t->type("nihao");
  EXPECT_EQ(t->press(' '), commit_reply("你好"));
}

TEST(KeyRoad, DigitsSelectOnTheCurrentPage) {
  OPEN_OR_SKIP(t, "pinyin_simp");
  t->type("shi");
  const auto first = t->ui().last_view();
  ASSERT_TRUE(first && first->rows.size() >= 3);
  EXPECT_EQ(t->press('3'), commit_reply(first->rows[2].text));

  // On the second page "2" picks the page's second row, not the list's.
  t->type("shi");
  t->press(0x22);  // Page Down (a key-table row)
  const auto second = t->ui().last_view();
  ASSERT_TRUE(second && second->rows.size() >= 2);
  EXPECT_EQ(second->page, 2u);
  EXPECT_EQ(t->press('2'), commit_reply(second->rows[1].text));
}

// Pages down from the first page of the typed input to the list's last page; each view shown,
// with the fetch limit the state had when it was shown.
std::vector<std::pair<view::CandidateView, size_t>> page_to_the_end(Typist& t) {
  std::vector<std::pair<view::CandidateView, size_t>> shown{{*t.ui().last_view(), t.core().input_snapshot().fetch_limit}};
  for (int i = 0; i < 2000 && shown.back().first.page < shown.back().first.page_count; ++i) {
    t.press(0x22);  // Page Down
    shown.emplace_back(*t.ui().last_view(), t.core().input_snapshot().fetch_limit);
  }
  return shown;
}

// Each page shown is that of one fetch at the limit then reached (or, with `rows_kept`, of the
// final fetch), and the list at the end that of one fetch at the final limit, with the page count
// of that list.
void expect_pages_of_one_fetch(Typist& t, const std::vector<std::pair<view::CandidateView, size_t>>& shown,
                               bool rows_kept) {
  const InputState deep = t.core().input_snapshot();
  EXPECT_EQ(shown.back().first.page, shown.back().first.page_count);

  // One fetch at each limit reached, the final one last, so that the state ends as it was.
  std::map<size_t, CandidateList> fetched;
  for (const auto& [view, limit] : shown) fetched[limit];
  CoreAccess::with_input(t.core(), [&](InputState& s) {
    for (auto& [limit, list] : fetched) {
      CoreAccess::query_candidates(t.core(), s, limit);
      list = s.candidates;
    }
  });
  const CandidateList& full = fetched.at(deep.fetch_limit);
  const auto listed = [](const CandidateList& list) {
    std::vector<std::string> out;
    for (const Candidate& candidate : list) out.push_back(candidate.text + "/" + candidate.code);
    return out;
  };
  EXPECT_EQ(listed(deep.candidates), listed(full));
  const size_t per_page = shown.front().first.rows.size();
  ASSERT_GT(per_page, 0u);
  EXPECT_EQ(shown.back().first.page_count, (full.size() + per_page - 1) / per_page);
  for (const auto& [view, limit] : shown) {
    const CandidateList& answer = rows_kept ? full : fetched.at(limit);
    for (size_t r = 0; r < view.rows.size(); ++r) {
      const size_t at = (view.page - 1) * per_page + r;
      ASSERT_LT(at, answer.size());
      ASSERT_EQ(view.rows[r].text, answer[at].text) << "page " << view.page << " row " << r << " limit " << limit;
    }
  }
}

// Paging towards the end of a list that the first fetch cut short fetches more, until the table
// has no more. A code table gives fewer candidates than it was asked for even when cut, as texts
// under several codes come back as one (Wubi "y" gives 75 at 100), so the count alone cannot tell
// that more are there. Only pinyin keeps the earlier rows where they were: a code table's merge
// can move a text up once an entry read only at a larger limit lends it a shorter code, and a
// mixed list lifts pinyin into the last rows of each limit.
TEST(KeyRoad, PagingPastTheFirstFetchShowsTheAnswerOfOneLargerFetch) {
  struct Case {
    const char* scheme;
    const char* input;
    bool rows_kept;  // the pages on the way are those of the final fetch too
  };
  for (const Case& c : {Case{"wubi86", "y", false}, Case{"wubi86_pinyin", "a", false}, Case{"pinyin_simp", "yi", true}}) {
    SCOPED_TRACE(std::string(c.scheme) + " " + c.input);
    OPEN_OR_SKIP(t, c.scheme);
    t->type(c.input);
    const InputState first = t->core().input_snapshot();
    ASSERT_TRUE(first.more_available);
    const auto shown = page_to_the_end(*t);
    const InputState deep = t->core().input_snapshot();
    ASSERT_GT(deep.fetch_limit, first.fetch_limit);
    ASSERT_GT(deep.candidates.size(), first.candidates.size());
    EXPECT_FALSE(deep.more_available);
    expect_pages_of_one_fetch(*t, shown, c.rows_kept);
  }
}

// Picks texts from deep pages of `code`, sees them lifted, then pages the whole list.
void pages_through_reranked_list(Typist& t, const std::string& code) {
  // Two texts picked from deep pages, the first twice, so that each has records to go by.
  std::vector<std::pair<std::string, size_t>> picked;  // text, the page it was picked from
  for (const size_t page : {25, 25, 31}) {
    t.type(code);
    for (size_t i = 1; i < page; ++i) t.press(0x22);  // Page Down
    const auto view = t.ui().last_view();
    ASSERT_TRUE(view && view->rows.size() >= 2);
    ASSERT_EQ(view->page, page);
    picked.emplace_back(view->rows[1].text, page);
    EXPECT_EQ(t.press('2'), commit_reply(view->rows[1].text));
  }
  ASSERT_NE(picked[0].first, picked[2].first);

  t.type(code);
  const InputState first = t.core().input_snapshot();
  ASSERT_TRUE(first.more_available);
  const size_t per_page = t.ui().last_view()->rows.size();
  for (const auto& [text, page] : picked) {
    const auto at = std::find_if(first.candidates.begin(), first.candidates.end(),
                                 [&](const Candidate& c) { return c.text == text; });
    ASSERT_NE(at, first.candidates.end()) << text;
    EXPECT_LT(static_cast<size_t>(at - first.candidates.begin()), (page - 1) * per_page) << text << " was not lifted";
  }
  const auto shown = page_to_the_end(t);
  EXPECT_GT(t.core().input_snapshot().fetch_limit, first.fetch_limit);
  expect_pages_of_one_fetch(t, shown, false);
}

// Frequency records lift texts from deep in a two-letter Wubi list to its first page. Paging the
// whole list still shows, page by page, the list one fetch at the limit then reached gives, with
// the store's records applied to all of it: a record whose text the first fetch read far down is
// what a smaller first fetch would miss.
TEST(KeyRoad, PagingThroughARerankedTwoLetterListShowsTheAnswerOfOneFetch) {
  for (const char* strategy : {"step", "position"}) {
    SCOPED_TRACE(strategy);
    config::Config config = shipped_config("wubi86");
    config.schema.codetable.frequency.enabled = true;
    config.schema.codetable.frequency.strategy = strategy;
    auto t = Typist::open(config);
    if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
    pages_through_reranked_list(*t, "yf");
  }
}

TEST(KeyRoad, BackspaceEditsAndEmptiesTheComposition) {
  OPEN_OR_SKIP(t, "wubi86");
  t->type("gg");
  EXPECT_EQ(t->press(8), wire(UpdateComposition{"g", 1}));
  EXPECT_EQ(t->press(8), wire(ClearComposition{}));
  EXPECT_EQ(t->ui().events().back(), "hide");
  // Nothing composed: the key is the application's.
  EXPECT_EQ(t->press(8), wire(PassThrough{}));
}

TEST(KeyRoad, EnterCommitsTheRawInputWithItsCase) {
  OPEN_OR_SKIP(t, "pinyin_simp");
  t->type("Ni");
  EXPECT_EQ(t->core().input_snapshot().composition, "ni");
  EXPECT_EQ(t->press(13), commit_reply("Ni"));
  EXPECT_EQ(t->press(13), wire(PassThrough{}));
}

TEST(KeyRoad, EscapeClears) {
  OPEN_OR_SKIP(t, "wubi86");
  t->type("ggtt");
  EXPECT_EQ(t->press(27), wire(ClearComposition{}));
  const InputState s = t->core().input_snapshot();
  EXPECT_TRUE(s.composition.empty());
  EXPECT_TRUE(s.candidates.empty());
  EXPECT_EQ(t->press(27), wire(PassThrough{}));
}

TEST(KeyRoad, PunctuationCommitsItsChineseForm) {
  OPEN_OR_SKIP(t, "pinyin_simp");
  EXPECT_EQ(t->press(0xBC), commit_reply("，"));  // ","
  EXPECT_EQ(t->press(0xBE), commit_reply("。"));  // "."
  // With a composition the top candidate goes first, then the mark.
  t->type("nihao");
  EXPECT_EQ(t->press(0xBE), commit_reply("你好。"));
  // "(" opens the pair and puts the caret between its halves; ")" then jumps out.
  EXPECT_EQ(t->press('9', kShift), wire(InsertTextWithCursor{"（）", 1}));
  EXPECT_EQ(t->press('0', kShift), wire(bridge::MoveCursorRight{1}));
}

TEST(KeyRoad, CodeTablePunctuationWithoutPunctCommitKeepsTheComposition) {
  OPEN_OR_SKIP(t, "wubi86");
  t->type("gg");
  EXPECT_EQ(t->press(0xBC), wire(Consumed{}));
  EXPECT_EQ(t->core().input_snapshot().composition, "gg");
}

TEST(KeyRoad, ShiftTogglesEnglishAndBackWithTheStatus) {
  OPEN_OR_SKIP(t, "wubi86");
  t->send(kLShift, 0, kShift);
  const bridge::Bytes off = t->send(kLShift, 1);
  bridge::StatusUpdateData status = t->core().build_status_update();
  EXPECT_FALSE(status.chinese_mode);
  EXPECT_EQ(status.icon_label, "英");
  EXPECT_EQ(off, wire(bridge::StatusUpdate{status}));
  // In English mode letters go to the application.
  EXPECT_EQ(t->press('A'), wire(PassThrough{}));

  t->send(kLShift, 0, kShift);
  const bridge::Bytes on = t->send(kLShift, 1);
  status = t->core().build_status_update();
  EXPECT_TRUE(status.chinese_mode);
  EXPECT_EQ(status.icon_label, "五");
  EXPECT_EQ(on, wire(bridge::StatusUpdate{status}));
  EXPECT_EQ(t->ui().tips().back().text, "五笔86 。");
}

TEST(KeyRoad, ShiftWithACompositionCommitsItAsTyped) {
  OPEN_OR_SKIP(t, "wubi86");
  t->type("gg");
  t->send(kLShift, 0, kShift);
  EXPECT_EQ(t->send(kLShift, 1), wire(InsertText{"gg", std::nullopt, true, false, false}));
}

TEST(KeyRoad, CapsLockReleaseReportsItsState) {
  OPEN_OR_SKIP(t, "wubi86");
  const bridge::Bytes reply = t->send(20, 1, 0, 1);
  const auto status = t->core().build_status_update();
  EXPECT_TRUE(status.caps_lock);
  EXPECT_EQ(status.icon_label, "A");
  EXPECT_EQ(reply, wire(bridge::StatusUpdate{status}));
  // Caps Lock on in Chinese mode: letters pass through, even while composing.
  EXPECT_EQ(t->send('A', 0, 0, 1), wire(PassThrough{}));
}

TEST(KeyRoad, AFifthLetterCommitsTheFinishedCodeAndKeepsTyping) {
  config::Config c = shipped_config("wubi86");
  c.schema.codetable.top_code_commit = true;
  auto t = Typist::open(std::move(c));
  if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
  t->type("ggtt");
  EXPECT_EQ(t->type("a"), wire(bridge::CommitThenDeferComposition{"五笔", "a", 150}));
  EXPECT_EQ(t->core().input_snapshot().composition, "a");
  EXPECT_EQ(t->core().snapshot_commit_history().front(), "五笔");
}

TEST(KeyRoad, EventsOfOtherTypesPassThrough) {
  OPEN_OR_SKIP(t, "wubi86");
  EXPECT_EQ(t->send('A', 2), wire(PassThrough{}));
  EXPECT_TRUE(t->core().input_snapshot().composition.empty());
}

}  // namespace
}  // namespace kavelune::coordinator

// Each test file that shares a unity batch defines its own.
#undef OPEN_OR_SKIP
