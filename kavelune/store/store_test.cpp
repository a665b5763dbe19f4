/*
 * Opens stores in temporary folders, drives them through their public methods and checks the
 * results, the log lines and the bytes left in the LMDB file. A typical test writes through a
 * Store, lets go of it, and then uses RawDb to read or damage the same file before opening it
 * again. That order matters: a Store and a RawDb must not hold the file at the same time, hence
 * the inner scopes and the calls to reset(). LogCapture is created just before the open whose
 * messages a test inspects.
 */
#include "kavelune/store/store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "kavelune/store/keys.h"
#include "kavelune/store/store_testing.h"

namespace kavelune::store {
namespace {

using namespace ::testing;
using namespace store::testing;
using ::testing::HasSubstr;

// The tables whose contents are checked. In a store without any words the loops expect one key in
// meta, the schema version, and none elsewhere.
constexpr std::string_view kAllTables[] = {"user_words", "user_abbrev", "temp_words", "temp_abbrev", "freq",
                                           "shadow",     "quick_format", "phrases",   "stats_daily", "meta"};

// The two folder levels do not exist beforehand, so this also proves that opening creates them.
// The store lives in an inner scope because RawDb opens the same file further down.
TEST(StoreOpen, FirstStartCreatesTablesAndVersion) {
  kavelune::testing::TempDir dir;
  LogCapture log;
  {
    std::shared_ptr<Store> store = open_store(dir.path() / "nested" / "folder");
    ASSERT_TRUE(store);
    EXPECT_EQ(store->path(), dir.path() / "nested" / "folder" / "userdata.mdb");
    EXPECT_EQ(store->read_schema_version(), 1u);
  }
  const std::string text = log.text();
  EXPECT_THAT(text, HasSubstr("kavelune_store::store: Store opened: "));
  EXPECT_THAT(text, HasSubstr("userdata.mdb (v1)"));
  EXPECT_THAT(text, Not(HasSubstr("简拼索引补建")));
  RawDb raw(dir.path() / "nested" / "folder");
  // The version is stored as four bytes, lowest first. The s suffix is needed: without it the
  // literal would end at its first NUL and compare as one byte.
  EXPECT_EQ(raw.get("meta", "schema_version"), "\x01\x00\x00\x00"s);
  for (std::string_view table : kAllTables) EXPECT_EQ(raw.keys(table).size(), table == "meta" ? 1u : 0u) << table;
}

// A missing version and a value of the wrong length both end up as version 1 without a warning:
// the two bytes 05 00 are not read as 5. A newer version 2 is kept as it is, with a warning, and
// the store still opens.
TEST(StoreOpen, SchemaVersionOfOlderOrNewerFiles) {
  struct Case {
    std::optional<std::string> stored;
    std::string after;
    bool warns;
  };
  for (const Case& c : std::initializer_list<Case>{
           {std::nullopt, "\x01\x00\x00\x00"s, false},
           {"\x05\x00"s, "\x01\x00\x00\x00"s, false},
           {"\x02\x00\x00\x00"s, "\x02\x00\x00\x00"s, true},
       }) {
    kavelune::testing::TempDir dir;
    // The returned pointer is dropped at the end of this statement, which closes the store and
    // leaves the file free for RawDb.
    open_store(dir.path());
    {
      RawDb raw(dir.path());
      if (c.stored) {
        raw.put("meta", "schema_version", *c.stored);
      } else {
        raw.del("meta", "schema_version");
      }
    }
    LogCapture log;
    std::shared_ptr<Store> store = open_store(dir.path());
    ASSERT_TRUE(store);
    const std::string text = log.text();
    EXPECT_EQ(text.find("Store version 2 高于支持的 1（程序可能被回滚）") != std::string::npos, c.warns) << text;
    store.reset();
    EXPECT_EQ(RawDb(dir.path()).get("meta", "schema_version"), c.after);
  }
}

// A failed second open must not disturb the first holder, so the first store is written to and
// read from afterwards.
TEST(StoreOpen, SecondOpenFailsWhileTheFirstHoldsTheFile) {
  kavelune::testing::TempDir dir;
  std::shared_ptr<Store> first = open_store(dir.path());
  ASSERT_TRUE(first);
  Result<std::shared_ptr<Store>> second = Store::open(dir.path());
  ASSERT_FALSE(second);
  EXPECT_THAT(second.error().message, HasSubstr("already open"));
  EXPECT_TRUE(first->add_user_word("s", "a", "啊", 1, 0));
  EXPECT_EQ(first->lookup_user_words("s", "a")->size(), 1u);
}

// The holder lets go after 300 ms while the second open may wait up to 20 s, so a slow machine
// still has ample margin.
TEST(StoreOpen, WaitsForAPreviousHolderToLetGo) {
  kavelune::testing::TempDir dir;
  std::shared_ptr<Store> first = open_store(dir.path());
  ASSERT_TRUE(first);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    first.reset();
  });
  StoreOptions options;
  options.lock_wait = std::chrono::seconds(20);
  Result<std::shared_ptr<Store>> second = Store::open(dir.path(), std::move(options));
  // The join comes before the assertion: a failing ASSERT returns at once, and destroying a thread
  // that is still joinable ends the whole program.
  releaser.join();
  ASSERT_TRUE(second) << second.error().message;
}

// A regular file stands where the folder should be. Store::open reports this as an error with a
// message, open_store_at_startup as a null pointer.
TEST(StoreOpen, UnusableFolderFailsWithMessage) {
  kavelune::testing::TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  Result<std::shared_ptr<Store>> store = Store::open(dir.path() / "file");
  ASSERT_FALSE(store);
  EXPECT_FALSE(store.error().message.empty());
  EXPECT_EQ(open_store_at_startup(dir.path() / "file"), nullptr);
}

TEST(StoreOpen, RebuildsAMissingAbbreviationIndex) {
  kavelune::testing::TempDir dir;
  {
    std::shared_ptr<Store> store = open_store(dir.path());
    // Mask 5 is binary 101, so bits 0 and 2 mark the syllable starts n and h of nihao, which gives
    // the abbreviation nh. The mask below has bits 0 and 5 set, giving zg for zhongguo.
    ASSERT_TRUE(store->add_user_word("py", "nihao", "你好", 1, 5));
    ASSERT_TRUE(store->learn_temp_word("py", "zhongguo", "中国", 800, 0b100001));
  }
  {
    RawDb raw(dir.path());
    raw.drop("user_abbrev");
    raw.drop("temp_abbrev");
    raw.put("user_words", "py\0bad"s, std::string(24, '\0'));  // one NUL only: skipped
    raw.put("user_words", "py\0short\0x"s, std::string(10, '\0'));  // no record: skipped
  }
  LogCapture log;
  std::shared_ptr<Store> store = open_store(dir.path());
  // Four word rows are present, but the two planted ones cannot be used, so the rebuild reports 2.
  EXPECT_THAT(log.text(), HasSubstr("简拼索引补建完成：2 条"));
  EXPECT_EQ(store->lookup_by_abbrev(kUserAbbrevTable, kUserWordsTable, "py", "nh", 0)->size(), 1u);
  EXPECT_EQ(store->lookup_by_abbrev(kTempAbbrevTable, kTempWordsTable, "py", "zg", 0)->size(), 1u);
}

// Only user_abbrev is emptied. The zg entry left in temp_abbrev is enough to prevent a rebuild, so
// the lookup of nh finds nothing.
TEST(StoreOpen, NoRebuildWhenEitherIndexHoldsEntries) {
  kavelune::testing::TempDir dir;
  {
    std::shared_ptr<Store> store = open_store(dir.path());
    ASSERT_TRUE(store->add_user_word("py", "nihao", "你好", 1, 5));
    ASSERT_TRUE(store->learn_temp_word("py", "zhongguo", "中国", 800, 0b100001));
  }
  RawDb(dir.path()).drop("user_abbrev");
  LogCapture log;
  std::shared_ptr<Store> store = open_store(dir.path());
  EXPECT_THAT(log.text(), Not(HasSubstr("简拼索引补建")));
  EXPECT_TRUE(store->lookup_by_abbrev(kUserAbbrevTable, kUserWordsTable, "py", "nh", 0)->empty());
}

TEST(StoreKeys, SplitAndJoin) {
  EXPECT_EQ(join_key({"a", "b", "c"}), "a\0b\0c"s);
  // An empty last part leaves a trailing separator. The prefix scans build on this to match a
  // scheme as a whole.
  EXPECT_EQ(join_key({"py", {}}), "py\0"s);
  const std::string key = "s\0c\0w\0x"s;
  const auto three = split_key<3>(key);
  ASSERT_TRUE(three);
  // Splitting stops once three parts are found, so a later NUL stays in the last part.
  EXPECT_EQ((*three)[2], "w\0x"s);
  EXPECT_FALSE(split_key<3>("s\0c"s));
}

// Drops the value and keeps the error, so that calls with different result types fit into one
// table of cases.
template <typename T>
Result<void> outcome(const Result<T>& result) {
  if (!result) return std::unexpected(result.error());
  return {};
}

// NUL separates the parts of a key, so a part containing one could be read back as a different
// key. The import case has a good first row and a bad second one, and the final check shows that
// the good row was not written either.
TEST_F(StoreTest, NulInsideAKeyPartIsRefused) {
  const std::string nul = "a\0b"s;
  const std::vector<std::pair<std::string, Result<void>>> calls = {
      {"add scheme", store->add_user_word(nul, "c", "w", 1, 0)},
      {"add code", store->add_user_word("s", nul, "w", 1, 0)},
      {"add word", store->add_user_word("s", "c", nul, 1, 0)},
      {"learn", outcome(store->learn_temp_word("s", "c", nul, 1, 0))},
      {"freq", store->record_freq("s", nul, "t")},
      {"pin", store->pin_candidate(nul, "c", "w", std::nullopt, 0)},
      {"phrase code", store->put_phrase(nul, "t", {})},
      {"phrase text", store->put_phrase("c", nul, {})},
      {"quick kind", store->move_quick_format(nul, "id", 0)},
      {"lookup", outcome(store->lookup_user_words("s", nul))},
      {"import", outcome(store->import_user_words("s", std::vector<WordRow>{{"ok", "w"}, {"c", nul}}))},
  };
  for (const auto& [name, result] : calls) {
    ASSERT_FALSE(result) << name;
    EXPECT_THAT(result.error().message, HasSubstr("NUL")) << name;
  }
  store.reset();
  RawDb raw(dir.path());
  for (std::string_view table : kAllTables) EXPECT_EQ(raw.keys(table).size(), table == "meta" ? 1u : 0u) << table;
}

// The scan prefix is py followed by NUL, which neither the longer scheme py2 nor the shorter p can
// match.
TEST_F(StoreTest, PrefixScanStopsAtTheNextScheme) {
  ASSERT_TRUE(store->add_user_word("py", "a", "啊", 1, 0));
  ASSERT_TRUE(store->add_user_word("py2", "a", "阿", 1, 0));
  ASSERT_TRUE(store->add_user_word("p", "a", "吖", 1, 0));
  Result<std::vector<WordEntry>> words = store->scan_user_words("py", "", 0);
  ASSERT_TRUE(words);
  ASSERT_EQ(words->size(), 1u);
  EXPECT_EQ((*words)[0].word, "啊");
}

TEST_F(StoreTest, ReadersKeepANulInTheLastPartAndSkipShortKeys) {
  store.reset();
  {
    RawDb raw(dir.path());
    raw.put("user_words", "s\0c\0w\0x"s, std::string(24, '\0'));
    raw.put("user_words", "s\0cw"s, std::string(24, '\0'));
  }
  store = open_store(dir.path());
  Result<std::vector<WordEntry>> words = store->scan_user_words("s", "", 0);
  ASSERT_TRUE(words);
  ASSERT_EQ(words->size(), 1u);
  EXPECT_EQ((*words)[0].word, "w\0x"s);
}

TEST(StoreMap, GrowsWhenATransactionFillsIt) {
  kavelune::testing::TempDir dir;
  StoreOptions options;
  // A map of 1 MiB is too small for 20000 words and their index entries, so the import has to
  // enlarge it on the way.
  options.initial_map_size = 1 << 20;
  Result<std::shared_ptr<Store>> store = Store::open(dir.path(), std::move(options));
  ASSERT_TRUE(store);
  std::vector<WordRow> rows;
  for (int i = 0; i < 20000; ++i) rows.push_back(WordRow{fmt::format("code{:05} x", i), fmt::format("词{}", i), i, 0});
  Result<WordImportCounts> counts = (*store)->import_user_words("s", rows);
  ASSERT_TRUE(counts) << counts.error().message;
  EXPECT_EQ(counts->added, 20000u);
  EXPECT_EQ((*store)->scan_user_words("s", "", 0)->size(), 20000u);
  // One more write shows that the store stays usable after the map has grown.
  ASSERT_TRUE((*store)->record_freq("s", "code1", "词1"));
}

}  // namespace
}  // namespace kavelune::store
