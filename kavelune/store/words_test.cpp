// User words, temporary words and the abbreviation index they keep.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kavelune/store/store_testing.h"

namespace kavelune::store {
namespace {

using namespace ::testing;
using namespace store::testing;

// Reduces entries to "code/word" in the order returned. An error is recorded as a test failure
// before the empty list goes back, so a failed lookup cannot pass for an empty result.
std::vector<std::string> words_of(const Result<std::vector<WordEntry>>& entries) {
  std::vector<std::string> out;
  if (!entries) {
    ADD_FAILURE() << entries.error().message;
    return out;
  }
  for (const WordEntry& e : *entries) out.push_back(e.code + "/" + e.word);
  return out;
}

class WordsTest : public StoreTest {
 protected:
  // Reads the raw keys of a table by closing the store, opening the directory directly, and
  // opening the store again. The new store runs on the default test clock, so a test that opened
  // its store with a later time loses that time here.
  std::vector<std::string> abbrev_keys(std::string_view table) {
    store.reset();
    std::vector<std::string> keys = RawDb(dir.path()).keys(table);
    store = open_store(dir.path());
    return keys;
  }
  // Looks up user words of scheme "py" only; a limit of 0 returns every match.
  std::vector<std::string> by_abbrev(std::string_view abbrev, size_t limit = 0) {
    return words_of(store->lookup_by_abbrev(kUserAbbrevTable, kUserWordsTable, "py", abbrev, limit));
  }
};

// Adding a word that already exists changes only a missing mask. The second add, 50 seconds later,
// fills in mask 5 but leaves weight 1200 and the first creation time; the third cannot replace 5
// with 9.
TEST_F(WordsTest, AddKeepsTheFirstRecordAndMovesTheIndexWithTheMask) {
  ASSERT_TRUE(store->add_user_word("py", "nihao", "你好", 1200, 0));
  store.reset();
  store = open_store(dir.path(), kTestNow + 50);
  ASSERT_TRUE(store->add_user_word("py", "nihao", "你好", 800, 5));
  ASSERT_TRUE(store->add_user_word("py", "nihao", "你好", 800, 9));
  Result<std::vector<WordEntry>> words = store->lookup_user_words("py", "nihao");
  ASSERT_TRUE(words);
  ASSERT_EQ(words->size(), 1u);
  EXPECT_EQ((*words)[0], (WordEntry{"nihao", "你好", 1200, 0, static_cast<uint64_t>(kTestNow), 5}));
  // A single key proves the move: the entry filed while the mask was 0 has gone, and only the one
  // under "nh" remains.
  EXPECT_THAT(abbrev_keys("user_abbrev"), ElementsAre("py\0nh\0nihao\0你好"s));
  store.reset();
  EXPECT_EQ(RawDb(dir.path()).get("user_words", "py\0nihao\0你好"s)->size(), 24u);
}

// Words go in out of order and must come back in key order. The NUL after the code sorts below any
// letter, so the rows of "ab" precede "abc". Lookup matches the whole code, while a scan takes it
// as a prefix, with limit 0 meaning no limit.
TEST_F(WordsTest, LookupScanAndExportOrder) {
  for (auto [code, word, mask] : std::initializer_list<std::tuple<const char*, const char*, uint64_t>>{
           {"abc", "x", 0}, {"ab", "b", 0}, {"ab", "a", 0}, {"abd", "y", 0}, {"nihao", "你好", 5}}) {
    ASSERT_TRUE(store->add_user_word("py", code, word, 1, mask));
  }
  EXPECT_THAT(words_of(store->lookup_user_words("py", "ab")), ElementsAre("ab/a", "ab/b"));
  EXPECT_THAT(words_of(store->scan_user_words("py", "ab", 0)), ElementsAre("ab/a", "ab/b", "abc/x", "abd/y"));
  EXPECT_THAT(words_of(store->scan_user_words("py", "ab", 1)), ElementsAre("ab/a"));
  Result<std::vector<WordRow>> rows = store->export_user_words("py");
  ASSERT_TRUE(rows);
  // Export puts the space back from mask 5, so the row can be imported again without losing its
  // syllables.
  EXPECT_EQ(rows->back(), (WordRow{"ni hao", "你好", 1, 0}));
  EXPECT_EQ(rows->front().code, "ab");
}

TEST_F(WordsTest, ShortValuesAreNoRecord) {
  store.reset();
  // The value and its index entry are written directly, with the store closed, because adding a
  // word through the store writes a full 24-byte value.
  RawDb(dir.path()).put("user_words", "py\0ab\0x"s, std::string(10, '\0'));
  RawDb(dir.path()).put("user_abbrev", "py\0\x01"s "a\0ab\0x"s, "");
  store = open_store(dir.path());
  EXPECT_TRUE(store->lookup_user_words("py", "ab")->empty());
  EXPECT_TRUE(store->scan_user_words("py", "", 0)->empty());
  ASSERT_TRUE(store->remove_user_word("py", "ab", "x"));
  EXPECT_THAT(abbrev_keys("user_abbrev"), SizeIs(1));  // a 10-byte value leaves the index alone
  // The unreadable value does not count as an existing word, so this add creates a fresh record
  // with the current time.
  ASSERT_TRUE(store->add_user_word("py", "ab", "x", 5, 0));
  EXPECT_EQ(store->lookup_user_words("py", "ab")->at(0).created_at, static_cast<uint64_t>(kTestNow));
}

// "py2" starts with "py", so clearing by bare prefix would take its words too; the NUL that ends
// the scheme in the key keeps them apart. The clear returns 1 because "nihao" was removed before
// it.
TEST_F(WordsTest, RemoveAndClearKeepOtherSchemes) {
  ASSERT_TRUE(store->add_user_word("py", "nihao", "你好", 1, 5));
  ASSERT_TRUE(store->add_user_word("py", "a", "啊", 1, 0));
  ASSERT_TRUE(store->add_user_word("py2", "a", "阿", 1, 0));
  ASSERT_TRUE(store->remove_user_word("py", "nihao", "你好"));
  ASSERT_TRUE(store->remove_user_word("py", "nihao", "你好"));  // absent: still fine
  EXPECT_TRUE(by_abbrev("nh").empty());
  EXPECT_EQ(store->clear_user_words("py"), 1u);
  EXPECT_EQ(store->clear_user_words("py"), 0u);
  EXPECT_THAT(abbrev_keys("user_abbrev"), ElementsAre("py2\0\x01" "a\0a\0阿"s));
  EXPECT_EQ(store->lookup_user_words("py2", "a")->size(), 1u);
}

// A word with a mask is found only by its complete abbreviation: "n" does not reach "nihao", filed
// under "nh". A word without one is filed by its first character and answers to any abbreviation
// beginning with it, even "nzz".
TEST_F(WordsTest, AbbreviationLookup) {
  ASSERT_TRUE(store->add_user_word("py", "nihao", "你好", 1, 5));
  ASSERT_TRUE(store->add_user_word("py", "nihaoa", "无音节", 1, 0));
  ASSERT_TRUE(store->add_user_word("py", "hao", "好", 1, 0));
  // Bit 40 lies past the end of "xyz", so the abbreviation is empty and only the empty query finds
  // the word.
  ASSERT_TRUE(store->add_user_word("py", "xyz", "空", 1, uint64_t{1} << 40));
  EXPECT_THAT(by_abbrev("nh"), ElementsAre("nihao/你好", "nihaoa/无音节"));
  EXPECT_THAT(by_abbrev("n"), ElementsAre("nihaoa/无音节"));
  EXPECT_THAT(by_abbrev("nzz"), ElementsAre("nihaoa/无音节"));
  EXPECT_THAT(by_abbrev("nhao"), ElementsAre("nihaoa/无音节"));
  EXPECT_THAT(by_abbrev("h"), ElementsAre("hao/好"));
  EXPECT_THAT(by_abbrev(""), ElementsAre("xyz/空"));
  EXPECT_FALSE(store->lookup_by_abbrev("user_abbrev", "nope", "py", "n", 0));
}

TEST_F(WordsTest, AbbreviationLimitAndStaleEntries) {
  // Mask 1 marks only byte 0, so these five share the abbreviation "n". The word added next has no
  // mask, and its index key starts with \x01; it is still returned after them.
  for (const char* code : {"na", "nb", "nc", "nd", "ne"}) ASSERT_TRUE(store->add_user_word("py", code, code, 1, 1));
  ASSERT_TRUE(store->add_user_word("py", "nzz", "无", 1, 0));
  EXPECT_THAT(by_abbrev("n", 3), ElementsAre("na/na", "nb/nb", "nc/nc"));
  store.reset();
  // Deleting the record behind the store's back leaves its index entry pointing at nothing, and
  // the lookup must skip it. The 20-byte value below is still a record whose mask reads as 0, so
  // its old entry under "n" remains a valid hit.
  RawDb(dir.path()).del("user_words", "py\0nb\0nb"s);
  RawDb(dir.path()).put("user_words", "py\0nc\0nc"s, std::string(20, '\0'));  // no mask field
  store = open_store(dir.path());
  EXPECT_THAT(by_abbrev("n"), ElementsAre("na/na", "nc/nc", "nd/nd", "ne/ne", "nzz/无"));
}

// Import keeps the larger weight and the larger count separately: 50/3 merged with 10/9 gives
// 50/9. The counts are added, updated and unchanged, in that order. The preview must report the
// same numbers as the import that follows, which also shows that it stored nothing.
TEST_F(WordsTest, ImportMergesAndPreviewClassifies) {
  ASSERT_TRUE(store->add_user_word("py", "nihao", "你好", 100, 0));
  ASSERT_TRUE(store->import_user_words("py", std::vector<WordRow>{{"ab", "x", 50, 3}}));
  const std::vector<WordRow> rows = {
      {"ab", "x", 50, 3},        // equal: unchanged
      {"ab", "x", 10, 9},        // higher count, lower weight: updated
      {"ni hao", "你好", 1, 0},  // fills the mask: updated
      {"new", "新", 7, 1},       // added
  };
  Result<WordImportPreview> preview = store->preview_user_word_import("py", rows);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->counts, (WordImportCounts{1, 2, 1}));
  // The unchanged row gives no sample, so "ab x" comes from the second row, which updates the
  // word.
  EXPECT_THAT(preview->samples, ElementsAre("ab x", "ni hao 你好", "new 新"));
  EXPECT_EQ(store->import_user_words("py", rows), (WordImportCounts{1, 2, 1}));
  EXPECT_EQ(store->lookup_user_words("py", "ab")->at(0), (WordEntry{"ab", "x", 50, 9, uint64_t(kTestNow), 0}));
  // Filling the mask moved "nihao" to "nh"; "new" has no mask and matches through its first
  // letter.
  EXPECT_THAT(by_abbrev("nh"), ElementsAre("nihao/你好", "new/新"));

  std::vector<WordRow> seven;
  for (int i = 0; i < 7; ++i) seven.push_back({fmt::format("c{}", i), "w", 1, 0});
  // A repeated row tells the two calls apart. The preview compares each row with the store as it
  // stands and counts 8 added; the import finds the row it has just written and counts 7 added and
  // 1 unchanged. Samples stop at five.
  seven.push_back(seven.back());
  Result<WordImportPreview> many = store->preview_user_word_import("py", seven);
  EXPECT_EQ(many->counts.added, 8u);
  EXPECT_THAT(many->samples, SizeIs(5));
  EXPECT_EQ(store->import_user_words("py", seven), (WordImportCounts{7, 0, 1}));
}

TEST_F(WordsTest, FailingImportStoresNoRow) {
  // The overlong code comes last, so the two good rows before it are already handled when the
  // import fails, and they must be undone.
  const std::vector<WordRow> rows = {{"a", "1"}, {"b", "2"}, {std::string(600, 'c'), "3"}};
  Result<WordImportCounts> counts = store->import_user_words("py", rows);
  ASSERT_FALSE(counts);
  EXPECT_THAT(counts.error().message, HasSubstr("longer than"));
  EXPECT_TRUE(store->scan_user_words("py", "", 0)->empty());
}

// The result tells whether the word existed: true for the stored one, false for a different word
// under the same code, which is not created. A negative weight is stored as given, and count, time
// and mask stay.
TEST_F(WordsTest, SetWeightKeepsTheRestAndAddsNothing) {
  ASSERT_TRUE(store->add_user_word("py", "nihao", "你好", 1200, 5));
  EXPECT_EQ(store->set_user_word_weight("py", "nihao", "你好", -7), true);
  EXPECT_EQ(store->set_user_word_weight("py", "nihao", "拟好", 3), false);
  Result<std::vector<WordEntry>> words = store->lookup_user_words("py", "nihao");
  ASSERT_TRUE(words);
  ASSERT_EQ(words->size(), 1u);
  EXPECT_EQ((*words)[0], (WordEntry{"nihao", "你好", -7, 0, static_cast<uint64_t>(kTestNow), 5}));
}

// For a known word the merge keeps the larger weight, 50 over 20, and the larger count, 9 rather
// than the sum 10. New words get the later clock's time, and their weight is capped at 10000 with
// no lower bound at 0, so -4 stays.
TEST_F(WordsTest, MergedTemporaryWordsCapNewWeightsAndKeepStoredTimesAndMasks) {
  ASSERT_TRUE(store->learn_temp_word("py", "nihao", "你好", 50, 5));
  store.reset();
  store = open_store(dir.path(), kTestNow + 50);
  const std::vector<WordRow> rows = {{"ni hao", "你好", 20, 9}, {"wo", "我", 20000, 2}, {"ta", "他", -4, 0}};
  ASSERT_TRUE(store->merge_temp_words("py", rows));
  EXPECT_THAT(words_of(store->scan_temp_words("py", "", 0)), ElementsAre("nihao/你好", "ta/他", "wo/我"));
  auto temp = store->scan_temp_words("py", "", 0);
  ASSERT_TRUE(temp);
  EXPECT_EQ((*temp)[0], (WordEntry{"nihao", "你好", 50, 9, static_cast<uint64_t>(kTestNow), 5}));
  EXPECT_EQ((*temp)[1].weight, -4);
  EXPECT_EQ((*temp)[2], (WordEntry{"wo", "我", 10000, 2, static_cast<uint64_t>(kTestNow + 50), 0}));
  // A row the store refuses stores none of them.
  EXPECT_FALSE(store->merge_temp_words("py", std::vector<WordRow>{{"aa", "甲", 1, 1}, {"bb", "x\0y"s, 1, 1}}));
  EXPECT_THAT(words_of(store->lookup_temp_words("py", "aa")), IsEmpty());
}

// Learning returns the running count of the word. A repeat with weight 5 leaves 800 in place, and
// the first non-zero mask is kept: 5 fills the gap and 9 is ignored.
TEST_F(WordsTest, LearnTemporaryWords) {
  EXPECT_EQ(store->learn_temp_word("wubi86", "abcd", "词", 800, 0), 1u);
  EXPECT_EQ(store->learn_temp_word("wubi86", "abce", "大", 20000, 0), 1u);
  EXPECT_EQ(store->learn_temp_word("wubi86", "abcf", "负", -5, 0), 1u);
  EXPECT_EQ(store->learn_temp_word("wubi86", "abcd", "词", 5, 5), 2u);
  EXPECT_EQ(store->learn_temp_word("wubi86", "abcd", "词", 5, 9), 3u);
  EXPECT_THAT(words_of(store->lookup_temp_words("wubi86", "abcd")), ElementsAre("abcd/词"));
  const Result<std::vector<WordEntry>> all = store->scan_temp_words("wubi86", "abc", 0);
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[0], (WordEntry{"abcd", "词", 800, 3, uint64_t(kTestNow), 5}));
  EXPECT_EQ((*all)[1].weight, 10000);
  EXPECT_EQ((*all)[2].weight, -5);
  // Mask 5 files "abcd" under "ac"; the other two have no mask and match by their first letter.
  EXPECT_THAT(words_of(store->lookup_by_abbrev(kTempAbbrevTable, kTempWordsTable, "wubi86", "ac", 0)),
              ElementsAre("abcd/词", "abce/大", "abcf/负"));
  // Three keys for three words: gaining a mask replaced the old entry of "abcd" instead of adding
  // a second.
  EXPECT_THAT(abbrev_keys("temp_abbrev"), SizeIs(3));
  EXPECT_EQ(store->clear_temp_words("wubi86"), 3u);
  EXPECT_THAT(abbrev_keys("temp_abbrev"), IsEmpty());
}

// Promotion adds the counts, 3 + 2 = 5, and lifts the weight to at least 1000, so 800 and 900
// become 1000 while 1200 stays. The user word's own mask wins if it has one; otherwise the
// temporary word's is taken.
TEST_F(WordsTest, PromoteMovesATemporaryWord) {
  struct Case {
    std::optional<WordValue> user;
    WordValue want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {std::nullopt, {1000, 2, uint64_t(kTestNow), 5}},
           {WordValue{1200, 3, 7, 0}, {1200, 5, 7, 5}},
           {WordValue{900, 3, 7, 9}, {1000, 5, 7, 9}},
       }) {
    ASSERT_TRUE(store->clear_user_words("py"));
    if (c.user) {
      ASSERT_TRUE(store->import_user_words("py", std::vector<WordRow>{{"nihao", "你好", c.user->weight, c.user->count}}));
    }
    if (c.user && c.user->syllable_mask) {
      // The imported code has no spaces and so carries no mask. This second add supplies it, and
      // its weight of 0 does not replace the imported weight.
      ASSERT_TRUE(store->add_user_word("py", "nihao", "你好", 0, c.user->syllable_mask));
    }
    ASSERT_TRUE(store->learn_temp_word("py", "nihao", "你好", 800, 5));
    ASSERT_TRUE(store->learn_temp_word("py", "nihao", "你好", 800, 0));
    EXPECT_EQ(store->promote_temp_word("py", "nihao", "你好"), true);
    Result<std::vector<WordEntry>> user = store->lookup_user_words("py", "nihao");
    ASSERT_EQ(user->size(), 1u);
    WordValue want = c.want;
    if (c.user) want.created_at = static_cast<uint64_t>(kTestNow);  // the import stamped it
    EXPECT_EQ((WordValue{(*user)[0].weight, (*user)[0].count, (*user)[0].created_at, (*user)[0].syllable_mask}), want);
    EXPECT_TRUE(store->lookup_temp_words("py", "nihao")->empty());
    EXPECT_THAT(abbrev_keys("temp_abbrev"), IsEmpty());
    // Mask 9 marks bytes 0 and 3 of "nihao", which gives "na" instead of "nh".
    EXPECT_THAT(abbrev_keys("user_abbrev"), ElementsAre(c.want.syllable_mask == 5 ? "py\0nh\0nihao\0你好"s
                                                                                 : "py\0na\0nihao\0你好"s));
  }
  EXPECT_EQ(store->promote_temp_word("py", "absent", "无"), false);
}

// With threshold 3 the first two calls only count; the third reaches it and moves the word,
// carrying all three uses over as the user word's count.
TEST_F(WordsTest, LearningAndPromotionInOneTransaction) {
  EXPECT_EQ(store->learn_and_promote_temp_word("py", "women", "我们", 800, 5, 3), (TempLearning{1, false}));
  EXPECT_EQ(store->learn_and_promote_temp_word("py", "women", "我们", 800, 5, 3), (TempLearning{2, false}));
  EXPECT_EQ(store->learn_and_promote_temp_word("py", "women", "我们", 800, 5, 3), (TempLearning{3, true}));
  EXPECT_TRUE(store->lookup_temp_words("py", "women")->empty());
  ASSERT_EQ(store->lookup_user_words("py", "women")->size(), 1u);
  EXPECT_EQ(store->lookup_user_words("py", "women")->at(0).count, 3u);
  // A threshold of 0 never promotes.
  EXPECT_EQ(store->learn_and_promote_temp_word("py", "dajia", "大家", 800, 5, 0), (TempLearning{1, false}));
  EXPECT_EQ(store->learn_and_promote_temp_word("py", "dajia", "大家", 800, 5, 0), (TempLearning{2, false}));
}

TEST_F(WordsTest, AShortTemporaryRecordIsDamagedAndLearnedAfresh) {
  store.reset();
  // 12 of its 16 bytes: not a count to go on from.
  RawDb(dir.path()).put("temp_words", "py\0ab\0x"s, std::string("\x20\x03\0\0\x09\0\0\0\0\0\0\0", 12));
  store = open_store(dir.path());
  EXPECT_TRUE(store->lookup_temp_words("py", "ab")->empty());
  // The damaged bytes hold a count of 9, so a result of 10 would mean that they had been read.
  EXPECT_EQ(store->learn_temp_word("py", "ab", "x", 800, 0), 1u);
  EXPECT_EQ(store->lookup_temp_words("py", "ab")->at(0).weight, 800);
}

TEST_F(WordsTest, EvictionTrimsTheLowestWeightsOnOneCallIn64) {
  const int weights[] = {800, 5, 800, 5, 900};
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(store->learn_temp_word("wubi", fmt::format("c{}", i), "w", weights[i], 0));
  ASSERT_TRUE(store->learn_temp_word("wubi86", "c0", "w", 1, 0));
  std::atomic<uint64_t> calls{0};
  // A limit of 0 switches eviction off before the call is counted, so the counter stays at 0.
  EXPECT_EQ(evict_temp_words(calls, 0, *store, "wubi"), 0u);
  EXPECT_EQ(calls, 0u);
  for (int i = 0; i < 63; ++i) EXPECT_EQ(evict_temp_words(calls, 3, *store, "wubi"), 0u);
  // The 64th counted call trims to 3 words and drops "c1" and "c3", which have the lowest weight.
  EXPECT_EQ(evict_temp_words(calls, 3, *store, "wubi"), 2u);
  EXPECT_THAT(words_of(store->scan_temp_words("wubi", "", 0)), ElementsAre("c0/w", "c2/w", "c4/w"));
  // Three index entries remain for "wubi" and one for "wubi86", whose word survives despite its
  // weight of 1 because trimming is confined to one scheme.
  EXPECT_THAT(abbrev_keys("temp_abbrev"), SizeIs(4));
  EXPECT_EQ(store->lookup_temp_words("wubi86", "c0")->size(), 1u);

  ASSERT_TRUE(store->clear_temp_words("wubi"));
  // With equal weights the lowest codes go first, here "c0" and "c1". A second trim finds the
  // scheme at its limit and removes nothing.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(store->learn_temp_word("wubi", fmt::format("c{}", i), "w", 800, 0));
  EXPECT_EQ(store->trim_temp_words("wubi", 3), 2u);
  EXPECT_THAT(words_of(store->scan_temp_words("wubi", "", 0)), ElementsAre("c2/w", "c3/w", "c4/w"));
  EXPECT_EQ(store->trim_temp_words("wubi", 3), 0u);
}

}  // namespace
}  // namespace kavelune::store
