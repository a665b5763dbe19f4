// Selection counts and hidden and pinned candidates of a scheme whose codes are spelled more than
// one way: read under every spelling that stands for the code, changed in the one already kept.
#include <gtest/gtest.h>

#include <algorithm>

#include "kavelune/store/store_testing.h"

namespace kavelune::store {
namespace {

using namespace store::testing;

// A stand-in spelling: "1" and "2" are one letter, except that "2x" is never read for "1x".
std::vector<std::string> one_or_two(std::string_view code, bool) {
  if (code.find_first_of("12") == std::string_view::npos) return {};
  std::string ones(code), twos(code);
  std::replace(ones.begin(), ones.end(), '2', '1');
  std::replace(twos.begin(), twos.end(), '1', '2');
  return {ones, twos};
}
bool read_unless_2x(std::string_view, std::string_view stored, uint64_t) {
  return stored.find("2x") == std::string_view::npos;
}

class CodeSpellingsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    store->set_code_spellings("py", {one_or_two, read_unless_2x});
  }
  std::optional<FreqValue> freq(std::string_view scheme, std::string_view code, std::string_view text) {
    const std::vector<FreqKey> keys{{scheme, code, text}};
    auto values = store->get_freqs(keys);
    EXPECT_TRUE(values && values->size() == 1);
    return values && values->size() == 1 ? (*values)[0] : std::nullopt;
  }
  std::vector<std::pair<std::string, uint32_t>> freq_rows(std::string_view scheme) {
    std::vector<std::pair<std::string, uint32_t>> out;
    const Result<FreqPage> page = store->scan_freq(scheme, "", 0, 0);
    EXPECT_TRUE(page);
    if (page) {
      for (const FreqRow& r : page->rows) out.emplace_back(r.code + " " + r.text, r.count);
    }
    return out;
  }
  std::vector<std::string> shadow_codes(std::string_view scheme) {
    std::vector<std::string> out;
    const auto records = store->list_shadow(scheme);
    EXPECT_TRUE(records);
    if (records) {
      for (const auto& [code, record] : *records) out.push_back(code);
    }
    return out;
  }
};

TEST_F(CodeSpellingsTest, CountsAreReadUnderEverySpellingAndWrittenWhereKept) {
  using Rows = std::vector<std::pair<std::string, uint32_t>>;
  ASSERT_TRUE(store->record_freq("py", "a1", "甲"));
  ASSERT_TRUE(store->record_freq("wb", "a1", "甲"));
  for (std::string_view typed : {"a1", "a2"}) EXPECT_EQ(freq("py", typed, "甲"), (FreqValue{1, kTestNow})) << typed;
  EXPECT_EQ(freq("wb", "a2", "甲"), std::nullopt);  // a scheme without the table
  // A choice typed the other way counts in the kept row; with none kept, under the code as typed.
  ASSERT_TRUE(store->record_freq("py", "a2", "甲"));
  ASSERT_TRUE(store->record_freq("py", "a2", "乙"));
  ASSERT_TRUE(store->record_freq("wb", "a2", "甲"));
  EXPECT_EQ(freq_rows("py"), (Rows{{"a1 甲", 2}, {"a2 乙", 1}}));
  EXPECT_EQ(freq_rows("wb"), (Rows{{"a1 甲", 1}, {"a2 甲", 1}}));
  // Rows older data keeps under both spellings add up, the later use counting; the code as
  // typed takes a new choice.
  ASSERT_TRUE(store->merge_freq("py", std::vector<FreqRow>{{"a2", "甲", 5, kTestNow + 60}}));
  EXPECT_EQ(freq("py", "a1", "甲"), (FreqValue{7, kTestNow + 60}));
  ASSERT_TRUE(store->record_freq("py", "a2", "甲"));
  EXPECT_EQ(freq_rows("py"), (Rows{{"a1 甲", 2}, {"a2 乙", 1}, {"a2 甲", 6}}));
  // A spelling the table does not read for the code stands for nothing.
  ASSERT_TRUE(store->record_freq("py", "a2x", "丙"));
  EXPECT_EQ(freq("py", "a1x", "丙"), std::nullopt);
  ASSERT_TRUE(store->record_freq("py", "a1x", "丙"));
  EXPECT_EQ(freq("py", "a1x", "丙"), (FreqValue{1, kTestNow}));
}

TEST_F(CodeSpellingsTest, ShadowRecordsAreReadUnderEverySpellingAndChangedWhereKept) {
  const auto pins = [](const ShadowRecord& r) {
    std::vector<std::string> out;
    for (const ShadowPin& p : r.pinned) out.push_back(p.word);
    return out;
  };
  using Words = std::vector<std::string>;
  ASSERT_TRUE(store->pin_candidate("py", "a1", "甲", std::nullopt, 0));
  ASSERT_TRUE(store->hide_candidate("py", "a1", "乙"));
  for (std::string_view typed : {"a1", "a2"}) {
    const auto record = store->get_shadow("py", typed).value();
    ASSERT_TRUE(record) << typed;
    EXPECT_EQ(pins(*record), Words{"甲"}) << typed;
    EXPECT_EQ(record->deleted, Words{"乙"}) << typed;
  }
  // Pins and hides typed the other way join the kept record.
  ASSERT_TRUE(store->pin_candidate("py", "a2", "丙", std::nullopt, 1));
  ASSERT_TRUE(store->hide_candidate("py", "a2", "丁"));
  EXPECT_EQ(shadow_codes("py"), Words{"a1"});
  EXPECT_EQ(pins(*store->get_shadow("py", "a1").value()), (Words{"丙", "甲"}));
  // Resetting a candidate typed the other way resets it wherever it is kept, and a record left
  // empty goes.
  for (std::string_view word : {"甲", "乙", "丙", "丁"})
    ASSERT_TRUE(store->reset_shadow("py", "a2", word, std::nullopt));
  EXPECT_EQ(shadow_codes("py"), Words{});
  // Older data, kept before the table was set, under both spellings: where the two disagree over
  // a candidate the record of the code as typed holds, and a change leaves the candidate in the
  // record of the code as typed only.
  store->set_code_spellings("py", {});
  ASSERT_TRUE(store->pin_candidate("py", "a1", "甲", std::nullopt, 0));
  ASSERT_TRUE(store->hide_candidate("py", "a1", "乙"));
  ASSERT_TRUE(store->hide_candidate("py", "a2", "甲"));
  ASSERT_TRUE(store->pin_candidate("py", "a2", "乙", std::nullopt, 0));
  ASSERT_TRUE(store->pin_candidate("py", "a2", "丙", std::nullopt, 0));
  store->set_code_spellings("py", {one_or_two, read_unless_2x});
  const auto a1 = store->get_shadow("py", "a1").value();
  const auto a2 = store->get_shadow("py", "a2").value();
  ASSERT_TRUE(a1 && a2);
  EXPECT_EQ(pins(*a1), (Words{"甲", "丙"}));
  EXPECT_EQ(a1->deleted, Words{"乙"});
  EXPECT_EQ(pins(*a2), (Words{"丙", "乙"}));
  EXPECT_EQ(a2->deleted, Words{"甲"});
  ASSERT_TRUE(store->hide_candidate("py", "a1", "丙"));
  ASSERT_TRUE(store->pin_candidate("py", "a1", "乙", std::nullopt, 0));
  const auto kept = store->list_shadow("py").value();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(pins(kept[0].second), (Words{"乙", "甲"}));
  EXPECT_EQ(kept[0].second.deleted, Words{"丙"});
  EXPECT_EQ(pins(kept[1].second), Words{});
  EXPECT_EQ(kept[1].second.deleted, Words{"甲"});
  // A spelling the table does not read for the code stands for nothing.
  ASSERT_TRUE(store->hide_candidate("py", "a2x", "戊"));
  EXPECT_EQ(store->get_shadow("py", "a1x").value(), std::nullopt);
}

}  // namespace
}  // namespace kavelune::store
