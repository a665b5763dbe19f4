/*
 * Checks the shadow records through the store, as raw JSON text and through has_pin. Store tests
 * pin, hide and reset candidates under the scheme wb, then read the result either as a parsed
 * record or as the exact bytes on disk. Damaged rows are planted by writing to the database while
 * the store is closed. The JSON tests need no store and cover accepted spellings, refused ones and
 * the error text.
 */
#include "kavelune/store/shadow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "kavelune/store/store_testing.h"

namespace kavelune::store {
namespace {

using namespace ::testing;
using namespace store::testing;

class ShadowTest : public StoreTest {
 protected:
  // The store is closed while the database is read directly and opened again afterwards, so the
  // value is the one that persisted.
  std::optional<std::string> raw(std::string_view code) {
    store.reset();
    std::optional<std::string> value = RawDb(dir.path()).get("shadow", join("wb", code));
    store = open_store(dir.path());
    return value;
  }
  // The separator is added as a char. As the string literal "\0" it would count as an empty string
  // and add nothing.
  static std::string join(std::string_view a, std::string_view b) { return std::string(a) + '\0' + std::string(b); }
  // Records a test failure when there is no record and returns an empty one, so the caller's
  // comparison can still run without dereferencing an empty result.
  ShadowRecord get(std::string_view code) {
    Result<std::optional<ShadowRecord>> r = store->get_shadow("wb", code);
    EXPECT_TRUE(r && *r);
    return r && *r ? **r : ShadowRecord{};
  }
};

TEST_F(ShadowTest, PinAndHideWriteCompactJson) {
  ASSERT_TRUE(store->pin_candidate("wb", "a", "工", std::nullopt, 2));
  EXPECT_EQ(raw("a"), R"({"pinned":[{"word":"工","position":2}],"deleted":[]})");
  // An empty id is not the same as no id: it is stored as "cand_id":"", while the pin of 工 has no
  // such key.
  ASSERT_TRUE(store->pin_candidate("wb", "a", "式", "", 0));
  ASSERT_TRUE(store->hide_candidate("wb", "a", "戈"));
  EXPECT_EQ(raw("a"),
            R"({"pinned":[{"word":"式","cand_id":"","position":0},{"word":"工","position":2}],"deleted":["戈"]})");
}

TEST_F(ShadowTest, OnePinPerCandidate) {
  ASSERT_TRUE(store->pin_candidate("wb", "a", "A", "7", 0));
  // Equal ids mean the same candidate even when the words differ, so B takes the place of A.
  ASSERT_TRUE(store->pin_candidate("wb", "a", "B", "7", 1));
  EXPECT_THAT(get("a").pinned, ElementsAre(ShadowPin{"B", "7", 1}));
  ASSERT_TRUE(store->pin_candidate("wb", "b", "A", std::nullopt, 0));
  // When one side has no id, the word decides, so this pin replaces the one without an id.
  ASSERT_TRUE(store->pin_candidate("wb", "b", "A", "7", 3));
  EXPECT_THAT(get("b").pinned, ElementsAre(ShadowPin{"A", "7", 3}));
}

TEST_F(ShadowTest, PinUnhidesAndHideUnpins) {
  ASSERT_TRUE(store->hide_candidate("wb", "a", "X"));
  ASSERT_TRUE(store->hide_candidate("wb", "a", "X"));
  EXPECT_THAT(get("a").deleted, ElementsAre("X"));
  ASSERT_TRUE(store->pin_candidate("wb", "a", "X", std::nullopt, 1));
  EXPECT_EQ(get("a"), (ShadowRecord{{{"X", std::nullopt, 1}}, {}}));
  ASSERT_TRUE(store->pin_candidate("wb", "a", "Y", "id", 1));
  // Two different ids under one word are separate candidates, so both Y pins exist until the hide
  // removes them together.
  ASSERT_TRUE(store->pin_candidate("wb", "a", "Y", "other", 2));
  ASSERT_TRUE(store->hide_candidate("wb", "a", "Y"));
  EXPECT_EQ(get("a"), (ShadowRecord{{{"X", std::nullopt, 1}}, {"Y"}}));
}

TEST_F(ShadowTest, ResetDeletesAnEmptiedRow) {
  ASSERT_TRUE(store->pin_candidate("wb", "a", "X", std::nullopt, 1));
  ASSERT_TRUE(store->reset_shadow("wb", "a", "other", std::nullopt));
  EXPECT_EQ(get("a").pinned.size(), 1u);
  ASSERT_TRUE(store->reset_shadow("wb", "a", "X", std::nullopt));
  EXPECT_FALSE(raw("a"));
  // Resetting under a code with no row succeeds.
  ASSERT_TRUE(store->reset_shadow("wb", "none", "X", std::nullopt));
}

TEST_F(ShadowTest, SavedListsRebuildInOrder) {
  const ShadowRecord saved{{{"a", "1", 0}, {"b", std::nullopt, 4}, {"c", "3", 9}}, {"x", "y", "z"}};
  // Each pin is inserted at the front, so the saved list is replayed from its end. Hidden words
  // are appended and replay forwards.
  for (auto pin = saved.pinned.rbegin(); pin != saved.pinned.rend(); ++pin) {
    ASSERT_TRUE(store->pin_candidate("wb", "k", pin->word, pin->cand_id, pin->position));
  }
  for (const std::string& word : saved.deleted) ASSERT_TRUE(store->hide_candidate("wb", "k", word));
  EXPECT_EQ(get("k"), saved);
}

TEST_F(ShadowTest, InvalidStoredTextReadsAsNoRecord) {
  store.reset();
  {
    RawDb db(dir.path());
    db.put("shadow", join("wb", "bad"), "{not json");
    // Valid JSON, but a pin without a position makes the record unreadable.
    db.put("shadow", join("wb", "nopos"), R"({"pinned":[{"word":"x"}]})");
    db.put("shadow", join("wb", "only"), R"( {"deleted":["x"],"note":1} )");
    db.put("shadow", join("wb86", "a"), R"({})");
  }
  store = open_store(dir.path());
  EXPECT_EQ(*store->get_shadow("wb", "bad"), std::optional<ShadowRecord>());
  Result<std::vector<std::pair<std::string, ShadowRecord>>> list = store->list_shadow("wb");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0], (std::pair<std::string, ShadowRecord>{"only", {{}, {"x"}}}));
  ASSERT_TRUE(store->hide_candidate("wb", "bad", "y"));
  EXPECT_EQ(get("bad"), (ShadowRecord{{}, {"y"}}));
  // The unreadable row counts as empty, and the reset leaves it empty, so it is deleted although q
  // was never in it.
  ASSERT_TRUE(store->reset_shadow("wb", "nopos", "q", std::nullopt));
  EXPECT_FALSE(raw("nopos"));
  // Two rows are left under wb: bad, rewritten by the hide above, and only. The wb86 row must
  // survive.
  EXPECT_EQ(store->clear_shadow("wb"), 2u);
  EXPECT_EQ(store->list_shadow("wb86")->size(), 1u);
}

TEST(ShadowJson, AcceptedAndRefusedForms) {
  struct Case {
    std::string_view text;
    std::optional<ShadowRecord> want;
  };
  // The refused forms include a third top-level element, duplicate keys at either level, a pin
  // array of two elements, a negative or fractional position and text after the value. An unknown
  // key inside a pin is accepted.
  for (const Case& c : std::initializer_list<Case>{
           {R"({})", ShadowRecord{}},
           {R"([])", ShadowRecord{}},
           {R"([[["w",null,3]]])", ShadowRecord{{{"w", std::nullopt, 3}}, {}}},
           {R"([[], ["d"]])", ShadowRecord{{}, {"d"}}},
           {"\t{\"pinned\":[{\"word\":\"w\",\"cand_id\":\"c\",\"position\":0,\"x\":[1]}]}\r\n",
            ShadowRecord{{{"w", "c", 0}}, {}}},
           {R"([[], [], []])", std::nullopt},
           {R"({"deleted":[],"deleted":[]})", std::nullopt},
           {R"({"pinned":[{"word":"w","word":"v","position":1}]})", std::nullopt},
           {R"({"pinned":[["w",null]]})", std::nullopt},
           {R"({"pinned":[{"word":"w","position":-1}]})", std::nullopt},
           {R"({"pinned":[{"word":"w","position":1.0}]})", std::nullopt},
           {R"({"deleted":[1]})", std::nullopt},
           {R"({} x)", std::nullopt},
           {R"("text")", std::nullopt},
       }) {
    Result<ShadowRecord> got = parse_shadow_record(c.text);
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got && c.want) {
      EXPECT_EQ(*got, *c.want) << c.text;
    }
  }
  // Each message names the level that failed: the pin, the record, or the length of the pin array.
  EXPECT_THAT(parse_shadow_record(R"([[1]])").error().message, HasSubstr("struct ShadowPin"));
  EXPECT_THAT(parse_shadow_record(R"(5)").error().message, HasSubstr("struct ShadowRecord"));
  EXPECT_THAT(parse_shadow_record(R"([[[1,2]]])").error().message, HasSubstr("struct ShadowPin with 3 elements"));
  EXPECT_TRUE(shadow_record_from_json(nlohmann::json::parse(R"({"deleted":["a"]})")));
}

TEST(ShadowRecordHasPin, MatchesPinsAndHiddenWords) {
  const ShadowRecord record{{{"p", "7", 0}, {"q", std::nullopt, 1}}, {"h"}};
  // Hidden words count as well as pins. Id 7 matches under any word, q matches any id because its
  // pin has none, and p with id 8 fails because both sides have ids and they differ.
  EXPECT_TRUE(record.has_pin("h", std::nullopt));
  EXPECT_TRUE(record.has_pin("p", "7"));
  EXPECT_FALSE(record.has_pin("p", "8"));
  EXPECT_TRUE(record.has_pin("other", "7"));
  EXPECT_TRUE(record.has_pin("q", "9"));
  EXPECT_FALSE(record.has_pin("z", std::nullopt));
}

}  // namespace
}  // namespace kavelune::store
