/*
 * Exercises the quick-input format records end to end: through the store, as raw JSON, in the
 * ordering function, and through the menu and settings operations. The store tests change a kind's
 * record by method calls and then compare the exact stored text, so key order and list order
 * count. The remaining tests call the parser and the ordering function directly, with no store.
 */
#include "kavelune/store/quick_format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kavelune/store/store_testing.h"

namespace kavelune::store {
namespace {

using namespace ::testing;
using namespace store::testing;

class QuickFormatTest : public StoreTest {
 protected:
  // Closes the store before opening the same directory directly, then opens it again, so the text
  // read is what reached the disk. The result is empty when the kind has no row. The store object
  // is replaced, so a reference to the earlier one must not be kept across this call.
  std::optional<std::string> raw(std::string_view kind) {
    store.reset();
    std::optional<std::string> value = RawDb(dir.path()).get("quick_format", kind);
    store = open_store(dir.path());
    return value;
  }
};

TEST_F(QuickFormatTest, MovesAndHidesAreStoredPerKind) {
  ASSERT_TRUE(store->move_quick_format("date", "date.iso", 0));
  EXPECT_EQ(raw("date"), R"({"moved":[{"id":"date.iso","position":0}],"disabled":[]})");
  ASSERT_TRUE(store->move_quick_format("date", "date.cn", 2));
  // A second move of an id replaces its entry and brings it to the front: date.iso now has
  // position 1 and stands before date.cn.
  ASSERT_TRUE(store->move_quick_format("date", "date.iso", 1));
  ASSERT_TRUE(store->set_quick_format_disabled("date", "date.lunar", false));
  ASSERT_TRUE(store->set_quick_format_disabled("date", "date.x", false));
  // False as the last argument hides the format. Hiding date.lunar again moves it behind date.x
  // instead of adding it twice.
  ASSERT_TRUE(store->set_quick_format_disabled("date", "date.lunar", false));
  EXPECT_EQ(raw("date"),
            R"({"moved":[{"id":"date.iso","position":1},{"id":"date.cn","position":2}],"disabled":["date.x","date.lunar"]})");
  ASSERT_TRUE(store->reset_quick_format_entry("date", "date.iso"));
  ASSERT_TRUE(store->reset_quick_format_entry("date", "date.cn"));
  ASSERT_TRUE(store->set_quick_format_disabled("date", "date.x", true));
  // The row outlives its last move because date.lunar is still hidden; showing that one too
  // deletes the row.
  ASSERT_TRUE(raw("date"));
  ASSERT_TRUE(store->set_quick_format_disabled("date", "date.lunar", true));
  EXPECT_FALSE(raw("date"));
  // Showing a format that was never hidden must not leave an empty row behind.
  ASSERT_TRUE(store->set_quick_format_disabled("number", "n", true));
  EXPECT_FALSE(raw("number"));
  ASSERT_TRUE(store->move_quick_format("calc", "c", 0));
  ASSERT_TRUE(store->reset_quick_format_kind("calc"));
  ASSERT_TRUE(store->reset_quick_format_kind("calc"));
  EXPECT_FALSE(raw("calc"));
}

TEST_F(QuickFormatTest, ListingSkipsInvalidRecords) {
  store.reset();
  {
    RawDb db(dir.path());
    db.put("quick_format", "number", "[]");
    // A move without a position makes the whole record invalid, so the listing leaves this kind
    // out.
    db.put("quick_format", "date", R"({"moved":[{"id":"x"}]})");
    // The positional form is readable too: the list of moves, then the list of hidden ids.
    db.put("quick_format", "calc", R"([[["a",1]],["b"]])");
  }
  store = open_store(dir.path());
  Result<std::vector<std::pair<std::string, QuickFormatRecord>>> list = store->list_quick_formats();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0], (std::pair<std::string, QuickFormatRecord>{"calc", {{{"a", 1}}, {"b"}}}));
  EXPECT_EQ((*list)[1].first, "number");
  // A change treats the unreadable record as empty and overwrites it.
  ASSERT_TRUE(store->set_quick_format_disabled("date", "y", false));
  EXPECT_EQ(raw("date"), R"({"moved":[],"disabled":["y"]})");
}

TEST(QuickFormatRecordJson, RefusedForms) {
  for (std::string_view text : {R"({"moved":[],"moved":[]})", R"({"moved":[{"id":"a","position":-1}]})",
                                R"({"moved":[{"id":"a","position":1,"id":"b"}]})", R"({"moved":[["a"]]})",
                                R"({"disabled":[1]})", R"([[],[],[]])", R"({} 1)"}) {
    EXPECT_FALSE(parse_quick_format_record(text)) << text;
  }
  EXPECT_TRUE(parse_quick_format_record(R"({"moved":[{"id":"a","position":3,"x":null}],"other":{}})"));
}

TEST(OrderQuickFormats, AppliesHidesThenMovesOldestFirst) {
  struct Case {
    std::vector<std::string> ids;
    QuickFormatRecord record;
    std::vector<std::string> want;
  };
  // Moves run from the back of the list. In the first case B goes to 0, giving B, C, A, and then A
  // goes to 0, giving A, B, C. Position 99 lands at the end, and moves of a hidden or unknown id
  // have no effect.
  for (const Case& c : std::initializer_list<Case>{
           {{"B", "C", "A"}, {{{"A", 0}, {"B", 0}}, {}}, {"A", "B", "C"}},
           {{"A", "B", "C", "D"}, {{{"A", 99}}, {}}, {"B", "C", "D", "A"}},
           {{"A", "B", "C"}, {{{"B", 0}, {"gone", 0}}, {"B"}}, {"A", "C"}},
       }) {
    EXPECT_EQ(order_quick_formats(c.ids, c.record), c.want);
  }
}

TEST_F(QuickFormatTest, MenuOperationsAndSettingsEdits) {
  ASSERT_TRUE(run_quick_format_op(*store, "date", "a", 0, QuickFormatOp::MoveUp));
  // Moving up from 0 stays at 0, while moving down from 3 stores 4 with no check against the list
  // length; ordering clamps it later.
  ASSERT_TRUE(run_quick_format_op(*store, "date", "b", 3, QuickFormatOp::MoveDown));
  ASSERT_TRUE(run_quick_format_op(*store, "date", "c", 3, QuickFormatOp::Disable));
  EXPECT_EQ(raw("date"), R"({"moved":[{"id":"b","position":4},{"id":"a","position":0}],"disabled":["c"]})");
  ASSERT_TRUE(run_quick_format_op(*store, "date", "c", 3, QuickFormatOp::ResetKind));
  EXPECT_FALSE(raw("date"));

  int reloads = 0;
  auto reload = [&] { ++reloads; };
  Result<void> unknown = apply_quick_format_op(store.get(), "Date", "x", {QuickFormatEdit::ResetKind{}}, reload);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "未知的快捷输入类别: Date");
  Result<void> no_store = apply_quick_format_op(nullptr, "date", "x", {QuickFormatEdit::ResetKind{}}, reload);
  ASSERT_FALSE(no_store);
  EXPECT_EQ(no_store.error().message, "无持久化存储");
  EXPECT_EQ(reloads, 0);
  ASSERT_TRUE(apply_quick_format_op(store.get(), "number", "n.a", {QuickFormatEdit::Move{2}}, reload));
  ASSERT_TRUE(apply_quick_format_op(store.get(), "number", "n.a", {QuickFormatEdit::SetEnabled{false}}, reload));
  EXPECT_EQ(raw("number"), R"({"moved":[{"id":"n.a","position":2}],"disabled":["n.a"]})");
  ASSERT_TRUE(apply_quick_format_op(store.get(), "number", "n.a", {QuickFormatEdit::ResetEntry{}}, reload));
  EXPECT_FALSE(raw("number"));
  // Only the three successful edits count; the two refused calls above left the counter at 0.
  EXPECT_EQ(reloads, 3);
  EXPECT_EQ(quick_kind_from_name("year_month"), 2);
  EXPECT_EQ(quick_kind_from_name(" date"), kNoQuickKind);
}

}  // namespace
}  // namespace kavelune::store
