/*
 * Covers the phrase value codec, the hash of the system list, and the store's phrase operations on
 * a real database directory. The codec and hash tests work on plain values; the others go through
 * the `StoreTest` fixture's store, and one of them closes it to plant rows that the store itself
 * would refuse to write.
 */
#include "kavelune/store/phrases.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kavelune/base/siphash.h"
#include "kavelune/store/store_testing.h"

namespace kavelune::store {
namespace {

using namespace ::testing;
using namespace store::testing;

// A failed listing comes out as an empty list, so an error shows up as missing keys. The order is
// that of the listing.
std::vector<std::string> keys_of(const Result<std::vector<PhraseEntry>>& entries) {
  std::vector<std::string> out;
  for (const PhraseEntry& e : entries.value_or(std::vector<PhraseEntry>{})) out.push_back(e.code + "|" + e.text);
  return out;
}

TEST(PhraseValueJson, WrittenAndReadStrictly) {
  EXPECT_EQ(encode_phrase_value({100, 0, true, true, false}),
            R"({"weight":100,"position":0,"enabled":true,"is_system":true,"overrides_system":false})");
  EXPECT_EQ(encode_phrase_value({-3, -1, false, false, true}),
            R"({"weight":-3,"position":-1,"enabled":false,"is_system":false,"overrides_system":true})");
  struct Case {
    std::string_view text;
    std::optional<PhraseValue> want;
  };
  // A case wanting `nullopt` must be refused. The cases after the inner comment have the encoder's
  // shape or nearly so, and check that the quick reader and the strict one agree at the limits of
  // the range and on malformed numbers.
  for (const Case& c : std::initializer_list<Case>{
           {"{}", PhraseValue{}},
           {R"({"weight":5,"note":"x"})", PhraseValue{5}},
           {R"( [7, -2, false] )", PhraseValue{7, -2, false}},
           {R"({"weight":-2147483648})", PhraseValue{INT32_MIN}},
           {R"({"weight":5,"weight":6})", std::nullopt},
           {R"({"weight":2147483648})", std::nullopt},
           {R"({"weight":1.5})", std::nullopt},
           {R"({"weight":1e2})", std::nullopt},
           {R"({"weight":"5"})", std::nullopt},
           {R"({"weight":null})", std::nullopt},
           {R"({"enabled":1})", std::nullopt},
           {R"([1,2,true,true,true,true])", std::nullopt},
           {R"({}{})", std::nullopt},
           // The written form, which listings read without the JSON reader, by the same rules.
           {R"({"weight":2147483647,"position":-2147483648,"enabled":false,"is_system":true,"overrides_system":true})",
            PhraseValue{INT32_MAX, INT32_MIN, false, true, true}},
           {R"({"weight":-0,"position":0,"enabled":true,"is_system":false,"overrides_system":false})", PhraseValue{}},
           {R"({"weight":1,"position":2,"enabled":true,"is_system":false,"overrides_system":false} )",
            PhraseValue{1, 2}},
           {R"({"weight":2147483648,"position":0,"enabled":true,"is_system":false,"overrides_system":false})",
            std::nullopt},
           {R"({"weight":05,"position":0,"enabled":true,"is_system":false,"overrides_system":false})", std::nullopt},
           {R"({"weight":-,"position":0,"enabled":true,"is_system":false,"overrides_system":false})", std::nullopt},
           {R"({"weight":1,"position":0,"enabled":true,"is_system":false,"overrides_system":false}})", std::nullopt},
       }) {
    Result<PhraseValue> got = parse_phrase_value(c.text);
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.text;
    // Guards the dereferences when the line above has already reported a mismatch.
    if (got && c.want) {
      EXPECT_EQ(*got, *c.want) << c.text;
    }
  }
}

TEST(SystemPhraseHash, SipHash13OverCountAndItems) {
  // The published SipHash-2-4 vectors (key 00..0f) check the rounds themselves.
  std::string input;
  // Fifteen bytes, 00 to 0e, make one full 8-byte word and a 7-byte tail, so the padding of the
  // last word is covered too.
  for (int i = 0; i < 15; ++i) input.push_back(static_cast<char>(i));
  EXPECT_EQ(siphash(2, 4, 0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL, ""), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(siphash(2, 4, 0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL, input), 0xa129ca6149be45e5ULL);
  // For an empty list the input is just the count, eight zero bytes. The fixed digits pin the
  // round counts, the zero keys and the output format together.
  EXPECT_EQ(system_phrase_hash({}), "bd60acb658c79e45");
  const std::vector<SystemPhrase> list = {{"dz", "地址", 1, 0}, {"yx", "邮箱", 2, 1}};
  // The same items and the same count, so only the order can make the hashes differ.
  const std::vector<SystemPhrase> swapped = {list[1], list[0]};
  EXPECT_EQ(system_phrase_hash(list).size(), 16u);
  EXPECT_NE(system_phrase_hash(list), system_phrase_hash(swapped));
  std::vector<SystemPhrase> moved = list;
  // Position is the last field fed in for the last item, so this also shows that the end of the
  // stream counts.
  moved[1].position = 2;
  EXPECT_NE(system_phrase_hash(list), system_phrase_hash(moved));
}

TEST_F(StoreTest, PhraseRowsAndListings) {
  ASSERT_TRUE(store->put_phrase("sys", "系统", {5, 0, false, true, false}));
  ASSERT_TRUE(store->put_phrase("ab", "x", {2}));
  EXPECT_EQ(store->get_phrase("ab", "x"), PhraseValue{2});
  // The store is let go before the raw handle opens the same directory, and the inner scope closes
  // that handle before the store is opened again.
  store.reset();
  {
    RawDb raw(dir.path());
    // The `s` suffix keeps the bytes after the NUL; as a plain C string the key would end at `ab`.
    raw.put("phrases", "ab\0c\0d"s, R"({"weight":1})");
    raw.put("phrases", "nonul", "{}");
    raw.put("phrases", "bad\0v"s, R"({"weight":5,"weight":6})");
  }
  store = open_store(dir.path());
  // The planted value repeats `weight`, which the strict parser refuses, and the read answers with
  // no phrase and not with an error.
  EXPECT_EQ(*store->get_phrase("bad", "v"), std::optional<PhraseValue>());
  // Ordered by key bytes, so `c` comes before `x` under `ab`. The rows `nonul` and `bad` are left
  // out, one for its key and one for its value.
  EXPECT_THAT(keys_of(store->list_phrases()), ElementsAre("ab|c\0d"s, "ab|x", "sys|系统"));
  EXPECT_THAT(keys_of(store->list_system_phrases()), ElementsAre("sys|系统"));
  EXPECT_THAT(keys_of(store->list_enabled_phrases()), ElementsAre("ab|c\0d"s, "ab|x"));
  ASSERT_TRUE(store->remove_phrase("ab", "x"));
  ASSERT_TRUE(store->remove_phrase("ab", "absent"));
  // The one user row left is the one with a NUL in its text, so this shows that it can be removed.
  // The two undecodable rows are not counted.
  EXPECT_EQ(store->clear_user_phrases(), 1u);
  EXPECT_THAT(keys_of(store->list_phrases()), ElementsAre("sys|系统"));
}

TEST_F(StoreTest, UserPhrasePages) {
  for (const char* code : {"ab", "abc", "xy"}) ASSERT_TRUE(store->put_phrase(code, "t", {}));
  // Shares its code with a user row, so the `ab` query would find 3 and not 2 if system rows were
  // let in.
  ASSERT_TRUE(store->put_phrase("ab", "sys", {0, 0, true, true, false}));
  struct Case {
    std::optional<std::string_view> query;
    size_t offset, limit;
    size_t total, page;
  };
  // `total` counts the matches before paging: offset 5 gives an empty page but still a total of 3.
  // The `ab` query ends in an ideographic space, which has to be trimmed as well.
  for (const Case& c : std::initializer_list<Case>{
           {std::nullopt, 0, 100, 3, 3}, {"  ", 0, 100, 3, 3}, {" ab\u3000", 0, 100, 2, 2}, {"Ab", 0, 100, 0, 0},
           {std::nullopt, 5, 100, 3, 0}, {std::nullopt, 0, 0, 3, 0}, {std::nullopt, 1, 1, 3, 1}}) {
    Result<PhrasePage> page = store->list_user_phrases(c.query, c.offset, c.limit);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->total, c.total) << c.query.value_or("-");
    EXPECT_EQ(page->entries.size(), c.page) << c.query.value_or("-");
  }
}

TEST_F(StoreTest, SystemPhraseSync) {
  ASSERT_TRUE(store->put_phrase("gone", "旧", {1, 0, true, true, false}));
  ASSERT_TRUE(store->put_phrase("dz", "地址", {9, 9, false, true, false}));         // disabled system row
  ASSERT_TRUE(store->put_phrase("yx", "邮箱", {3, 3, true, false, true}));          // user override
  ASSERT_TRUE(store->put_phrase("mine", "我的", {3, 3, true, false, false}));       // user row
  const std::vector<SystemPhrase> list = {{"dz", "地址", 1, 0}, {"yx", "邮箱", 2, 1}, {"new", "新", 4, 2},
                                          {"new", "新", 5, 3}};
  // Added is the first `new`; updated are `dz` and the second `new`, which finds the row of the
  // first; removed is `gone`. The user's own `yx` is left alone and not counted.
  EXPECT_EQ(store->sync_system_phrases(list), (PhraseSyncCounts{1, 2, 1}));
  // Weight and position come from the list, but the phrase stays disabled.
  EXPECT_EQ(store->get_phrase("dz", "地址"), (PhraseValue{1, 0, false, true, false}));
  EXPECT_EQ(store->get_phrase("yx", "邮箱"), (PhraseValue{3, 3, true, false, true}));
  EXPECT_EQ(store->get_phrase("new", "新"), (PhraseValue{5, 3, true, true, false}));
  EXPECT_EQ(*store->get_phrase("gone", "旧"), std::optional<PhraseValue>());
  // An empty list removes the remaining system rows, `dz` and `new`, and neither user row.
  EXPECT_EQ(store->sync_system_phrases({}), (PhraseSyncCounts{0, 0, 2}));
  EXPECT_THAT(keys_of(store->list_phrases()), ElementsAre("mine|我的", "yx|邮箱"));

  // Two syncs have run by now, yet no hash is stored until it is set explicitly.
  EXPECT_EQ(*store->get_phrase_sys_hash(), std::optional<std::string>());
  ASSERT_TRUE(store->set_phrase_sys_hash(system_phrase_hash(list)));
  EXPECT_EQ(store->get_phrase_sys_hash(), system_phrase_hash(list));
}

}  // namespace
}  // namespace kavelune::store
