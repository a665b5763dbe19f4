/*
 * Drives the selection counts of a store through recording, lookup, paging, import, merge and
 * removal, and checks the rows that come back. Where the stored bytes matter, a test closes the
 * store with `store.reset()`, reads or writes them through `RawDb` in the same directory, and may
 * then open the store again with a chosen clock. Codes may be given with or without spaces, and
 * the tests expect both forms to reach the same row.
 */
#include "kavelune/store/freq.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kavelune/store/store_testing.h"

namespace kavelune::store {
namespace {

using namespace ::testing;
using namespace store::testing;

TEST_F(StoreTest, RecordFreqStoresTheLayoutAndCounts) {
  ASSERT_TRUE(store->record_freq("wubi", "ggtt", "五"));
  store.reset();
  // Count 1 takes the first four bytes and `kTestNow` the other eight, lowest byte first; the NULs
  // in the key part scheme, code and text.
  EXPECT_EQ(RawDb(dir.path()).get("freq", "wubi\0ggtt\0五"s), "\x01\x00\x00\x00\x00\xF1\x53\x65\x00\x00\x00\x00"s);
  store = open_store(dir.path(), kTestNow + 9);
  ASSERT_TRUE(store->record_freq("wubi", "ggtt", "五"));
  ASSERT_TRUE(store->record_freq("wubi", "ggtt", "五"));
  const FreqKey keys[] = {{"wubi", "ggtt", "五"}, {"wubi", "ggtt", "无"}};
  EXPECT_THAT(*store->get_freqs(keys), ElementsAre(FreqValue{3, kTestNow + 9}, std::nullopt));
}

TEST_F(StoreTest, FreqRowsReadThroughTheLexiconInterface) {
  ASSERT_TRUE(store->record_freq("wubi", "ggtt", "五"));
  lexicon::Store& plain = *store;
  const lexicon::FreqLookup keys[] = {{"wubi", "gg tt", "五"}, {"pinyin", "ggtt", "五"}};
  EXPECT_THAT(*plain.read_freqs(keys), ElementsAre(lexicon::FreqRecord{1, kTestNow}, std::nullopt));
}

TEST_F(StoreTest, RecordFreqSaturatesAndRestartsShortValues) {
  store.reset();
  {
    RawDb raw(dir.path());
    raw.put("freq", "s\0max\0t"s, encode_freq_value({UINT32_MAX, 5}));
    // Eight bytes are fewer than the twelve of a value, so lookup gives nullopt, the scan leaves
    // the row out, and the next recording starts again at 1.
    raw.put("freq", "s\0short\0t"s, std::string(8, '\x07'));
  }
  store = open_store(dir.path(), -100);  // a clock before 1970
  const FreqKey keys[] = {{"s", "max", "t"}, {"s", "short", "t"}};
  EXPECT_THAT(*store->get_freqs(keys), ElementsAre(FreqValue{UINT32_MAX, 5}, std::nullopt));
  EXPECT_EQ(store->scan_freq("s", "", 0, 0)->rows.size(), 1u);
  ASSERT_TRUE(store->record_freq("s", "max", "t"));
  ASSERT_TRUE(store->record_freq("s", "short", "t"));
  // The clock of -100 is stored as 0, and it replaces the earlier 5: recording does not keep the
  // larger time, as a merge does.
  EXPECT_THAT(*store->get_freqs(keys), ElementsAre(FreqValue{UINT32_MAX, 0}, FreqValue{1, 0}));
}

TEST_F(StoreTest, ScanFreqPagesAndKeepsToTheScheme) {
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(store->record_freq("wubi", fmt::format("a{:02}", i), "t"));
  ASSERT_TRUE(store->record_freq("wubi", "b", "t"));
  // `wubi` is a prefix of `wubi86`, so a scan or clear that matched the bare scheme name would
  // take this row too.
  ASSERT_TRUE(store->record_freq("wubi86", "a00", "t"));
  struct Case {
    size_t offset, limit;
    std::vector<std::string> codes;
  };
  // An offset past the end gives no rows but still the total of 12, and limit 0 means no limit:
  // from offset 11 only `a11` is left.
  for (const Case& c : std::initializer_list<Case>{
           {10, 5, {"a10", "a11"}}, {20, 5, {}}, {11, 0, {"a11"}}, {0, 2, {"a00", "a01"}}}) {
    Result<FreqPage> page = store->scan_freq("wubi", "a", c.offset, c.limit);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->total, 12u);
    std::vector<std::string> codes;
    for (const FreqRow& row : page->rows) codes.push_back(row.code);
    EXPECT_EQ(codes, c.codes) << c.offset << " " << c.limit;
  }
  EXPECT_EQ(store->scan_freq("wubi", "", 0, 0)->total, 13u);
  EXPECT_EQ(store->scan_freq("wubi", "a0", 0, 0)->total, 10u);
  EXPECT_EQ(store->clear_freq("wubi"), 13u);
  EXPECT_EQ(store->clear_freq("wubi"), 0u);
  EXPECT_EQ(store->scan_freq("wubi86", "", 0, 0)->total, 1u);
}

TEST_F(StoreTest, ImportAndMergeTakeTheLargerValues) {
  const FreqRow stored{"ni hao", "你好", 5, 100};
  ASSERT_TRUE(store->merge_freq("py", std::span(&stored, 1)));
  // Count and time are compared apart: stored (5, 100) with (3, 200) gives (5, 200). The repeated
  // `zai` row counts towards the 3 that the import returns, yet does not lower the first.
  const std::vector<FreqRow> rows = {{"nihao", "你好", 3, 200}, {"zai", "在", 3, 200}, {"zai", "在", 1, -5}};
  EXPECT_EQ(store->import_freq("py", rows), 3u);
  const FreqKey keys[] = {{"py", "nihao", "你好"}, {"py", "zai", "在"}};
  EXPECT_THAT(*store->get_freqs(keys), ElementsAre(FreqValue{5, 200}, FreqValue{3, 200}));
}

// Rows written with a spaced code (a restore) must be found and removed by the spaced or the
// plain form alike; nothing may report a removal while the row stays.
TEST_F(StoreTest, FreqRowsAreDeletableWhateverFormTheyCameIn) {
  const FreqRow restored{"ni hao", "你好", 2, 10};
  ASSERT_TRUE(store->merge_freq("py", std::span(&restored, 1)));
  ASSERT_TRUE(store->record_freq("py", "zai jian", "再见"));
  Result<FreqPage> page = store->scan_freq("py", "", 0, 0);
  ASSERT_EQ(page->rows.size(), 2u);
  EXPECT_EQ(page->rows[0].code, "nihao");
  ASSERT_TRUE(store->remove_freq("py", "ni hao", "你好"));
  ASSERT_TRUE(store->remove_freq("py", "zaijian", "再见"));
  EXPECT_EQ(store->scan_freq("py", "", 0, 0)->total, 0u);

  store.reset();
  RawDb(dir.path()).put("freq", "py\0ni hao\0你好"s, encode_freq_value({1, 1}));  // an older build's restore
  store = open_store(dir.path());
  ASSERT_TRUE(store->remove_freq("py", "ni hao", "你好"));
  EXPECT_EQ(store->scan_freq("py", "", 0, 0)->total, 0u);
}

}  // namespace
}  // namespace kavelune::store
