/*
 * Checks how dictionaries answer alone and joined in a CompositeDict, using small in-memory tables
 * and a fake store. FakeStore serves word entries from two plain vectors and logs its calls, so a
 * test can check both the candidates and what the store was asked. The system_dict helper builds
 * system members from rows. The SystemDict tests compare its own merged answers with the general
 * merge in the base class, which serves as the reference.
 */
#include "kavelune/lexicon/composite_dict.h"

#include <gtest/gtest.h>

#include <map>

#include "kavelune/lexicon/system_dict.h"
#include "kavelune/lexicon/lexicon_testing.h"
#include "kavelune/lexicon/user_dict.h"

namespace kavelune::lexicon {
namespace {

using testing::code_map;

// The store's word lookups over two plain lists; `paused` makes every call fail.
class FakeStore final : public Store {
 public:
  std::vector<WordEntry> user, temp;
  bool paused = false;
  std::vector<std::string> calls;

  Result<std::vector<WordEntry>> lookup_user_words(std::string_view s, std::string_view code) override {
    return exact(user, s, code);
  }
  Result<std::vector<WordEntry>> scan_user_words(std::string_view s, std::string_view prefix, size_t limit) override {
    return scan(user, s, prefix, limit);
  }
  Result<std::vector<WordEntry>> lookup_temp_words(std::string_view s, std::string_view code) override {
    return exact(temp, s, code);
  }
  Result<std::vector<WordEntry>> scan_temp_words(std::string_view s, std::string_view prefix, size_t limit) override {
    return scan(temp, s, prefix, limit);
  }
  Result<std::vector<WordEntry>> lookup_by_abbrev(std::string_view abbrev, std::string_view words, std::string_view s,
                                                  std::string_view code, size_t) override {
    // Logged before the pause check, so a refused call shows up in `calls` as well.
    calls.push_back(fmt::format("{} {} {} {}", abbrev, words, s, code));
    if (paused) return fail("store is paused");
    // The same word comes back whatever was asked; tests check the arguments through `calls`
    // instead.
    return std::vector<WordEntry>{{.code = "nihao", .word = "你好", .weight = 1}};
  }

 private:
  // Shared by the user and the temporary words, so the log line does not tell which list was
  // asked.
  Result<std::vector<WordEntry>> exact(const std::vector<WordEntry>& words, std::string_view s, std::string_view code) {
    calls.push_back(fmt::format("exact {} {}", s, code));
    if (paused) return fail("store is paused");
    std::vector<WordEntry> out;
    for (const auto& w : words) {
      if (w.code == code) out.push_back(w);
    }
    return out;
  }
  Result<std::vector<WordEntry>> scan(const std::vector<WordEntry>& words, std::string_view s, std::string_view prefix,
                                      size_t limit) {
    calls.push_back(fmt::format("scan {} {} {}", s, prefix, limit));
    if (paused) return fail("store is paused");
    std::vector<WordEntry> out;
    for (const auto& w : words) {
      // A limit of 0 means no limit. Matches come in list order without any sorting, which the
      // test with 64 matches relies on.
      if (w.code.starts_with(prefix) && (limit == 0 || out.size() < limit)) out.push_back(w);
    }
    return out;
  }
};

std::unique_ptr<SystemDict> system_dict(std::string name, int32_t order, std::initializer_list<testing::Row> rows) {
  // The second value is the entry count, here one for each row. A fourth column in a row, where
  // given, sets the syllable mask.
  ParsedCodeTable table{code_map(rows), rows.size()};
  return std::make_unique<SystemDict>(std::move(name), order, InMemory{std::make_shared<const MemDict>(std::move(table))});
}

TEST(StoreWordsDict, TurnsWordsIntoCandidates) {
  auto store = std::make_shared<FakeStore>();
  store->user = {{.code = "ab", .word = "甲", .weight = 3, .syllable_mask = 5},
                 {.code = "ab", .word = "乙", .weight = 9},
                 {.code = "abc", .word = "丙", .weight = 1}};
  UserWordsDict user(store, "wubi86");
  TempWordsDict temp(store, "wubi86");
  EXPECT_EQ(user.name(), "user:wubi86");
  EXPECT_EQ(temp.name(), "temp:wubi86");
  EXPECT_EQ(user.order(), -3);
  EXPECT_EQ(temp.order(), -2);
  user.set_enabled(false);
  // The words of the store cannot be switched off: set_enabled(false) leaves the dictionary
  // enabled.
  EXPECT_TRUE(user.is_enabled());

  const auto exact = user.lookup("ab", 1);  // all words are fetched, then sorted and cut
  ASSERT_EQ(exact.size(), 1u);
  EXPECT_EQ(exact[0].text, "乙");
  EXPECT_FALSE(exact[0].prefix_match);
  const auto prefix = user.lookup_prefix("ab", 0);
  // By weight the order is 乙 9, 甲 3, 丙 1, so index 1 is the entry that also carries a syllable
  // mask.
  ASSERT_EQ(prefix.size(), 3u);
  EXPECT_EQ(prefix[1].text, "甲");
  EXPECT_TRUE(prefix[1].prefix_match && prefix[1].user_word && !prefix[1].temp_word);
  EXPECT_EQ(prefix[1].raw_weight, 3);
  EXPECT_EQ(prefix[1].syllable_mask, 5u);
  // Comparing the whole log also proves that the constructors, name(), order() and set_enabled()
  // ask the store nothing. The limit of 1 does not appear in the exact call, while the scan passes
  // its 0 on.
  EXPECT_EQ(store->calls, (std::vector<std::string>{"exact wubi86 ab", "scan wubi86 ab 0"}));

  EXPECT_EQ(temp.lookup_abbrev("nh", 4).at(0).text, "你好");
  EXPECT_TRUE(temp.lookup_abbrev("nh", 4).at(0).temp_word);
  EXPECT_EQ(store->calls.back(), "temp_abbrev temp_words wubi86 nh");

  // A failing store must look like one without matches: the lookups come back empty and
  // has_longer_code is false, with no error for the caller to handle.
  store->paused = true;
  EXPECT_TRUE(user.lookup("ab", 0).empty());
  EXPECT_TRUE(user.lookup_prefix("a", 0).empty());
  EXPECT_FALSE(user.has_longer_code("a"));
}

TEST(StoreWordsDict, HasLongerCodeLooksAtSixtyFourMatchesInOrder) {
  auto store = std::make_shared<FakeStore>();
  // 64 entries have exactly the code asked for, so they fill the whole window ahead of the longer
  // one.
  for (int i = 0; i < 64; ++i) store->user.push_back({.code = "词", .word = std::to_string(i), .weight = 10});
  store->user.push_back({.code = "词语", .word = "late", .weight = 1});
  UserWordsDict user(store, "s");
  EXPECT_FALSE(user.has_longer_code("词"));  // the longer code is the 65th match
  // With one entry gone, 词语 moves up from match 65 to match 64, the last one looked at.
  store->user.erase(store->user.begin());
  EXPECT_TRUE(user.has_longer_code("词"));  // counted in characters, not bytes
  EXPECT_FALSE(user.has_longer_code("词语"));
}

TEST(CompositeDict, MergesByTextAcrossMembers) {
  auto store = std::make_shared<FakeStore>();
  store->user = {{.code = "ab", .word = "同", .weight = 5}};
  CompositeDict composite;
  composite.add(system_dict("main", 0, {{"abc", "同", 900}, {"ab", "别", 7}, {"abd", "又", 3}}));
  // Added second on purpose: if members stayed in the order added, the system candidate would come
  // first and decide the flags.
  composite.add(std::make_unique<UserWordsDict>(store, "s"));  // sorted in front of the system member

  const auto prefix = composite.lookup("ab", 10, LookupMode::prefix);
  ASSERT_EQ(prefix.size(), 3u);
  const Candidate& merged = prefix[0];
  EXPECT_EQ(merged.text, "同");
  // The larger of 5 and 900 wins, although the candidate itself comes from the user words.
  EXPECT_EQ(merged.weight, 900);
  EXPECT_EQ(merged.code, "ab");
  EXPECT_EQ(merged.other_codes, std::vector<std::string>{"abc"});
  EXPECT_TRUE(merged.user_word);
  EXPECT_EQ(merged.dict_order, -3);
  EXPECT_EQ(merged.raw_weight, 5);  // the first member decides everything but weight and codes
  EXPECT_EQ(prefix[1].dict_order, 0);

  // A limit cuts after merging and sorting.
  const auto top = composite.lookup("ab", 2, LookupMode::prefix);
  // Of the weights 900, 7 and 3, the last one is cut.
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[1].text, "别");
}

TEST(CompositeDict, PrefixModeAdoptsALaterShorterCode) {
  CompositeDict composite;
  // The fourth column gives the two rows the masks 7 and 3, which shows below whose mask the
  // merged candidate carries.
  composite.add(system_dict("first", 1, {{"abc", "同", 10, 7}}));
  composite.add(system_dict("second", 2, {{"ab", "同", 20, 3}}));
  const auto found = composite.lookup("ab", 10, LookupMode::prefix);
  ASSERT_EQ(found.size(), 1u);
  const Candidate& c = found[0];
  EXPECT_EQ(c.weight, 20);
  // Code, mask and weight come from the second member, but the order stays that of the first,
  // where the text was met first.
  EXPECT_EQ(c.dict_order, 1);
  EXPECT_EQ(c.code, "ab");
  EXPECT_EQ(c.other_codes, std::vector<std::string>{"abc"});
  EXPECT_EQ(c.syllable_mask, 3u);

  // Texts differ: no merge, and each keeps its member's order.
  CompositeDict apart;
  apart.add(system_dict("a", 1, {{"abc", "同", 10}}));
  apart.add(system_dict("b", 2, {{"abc", "异", 10}}));
  // Limit 0 cuts nothing in an exact lookup. Both weights are 10, so the expected order shows that
  // a tie falls to the member with the lower order.
  const auto both = apart.lookup("abc", 0, LookupMode::exact);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].dict_order, 1);
  EXPECT_EQ(both[1].dict_order, 2);
}

TEST(CompositeDict, OneMemberRepeatingATextKeepsEveryOtherCandidate) {
  // One answer is merged where it lies: the repeats go, everything between them stays in order.
  CompositeDict composite;
  // 工 stands at ranks 1, 3 and 5 by weight, so the repeats to drop lie between the texts that must
  // survive. Six rows leave four candidates.
  composite.add(system_dict("main", 0,
                            {{"a", "工", 50}, {"ab", "甲", 40}, {"aa", "工", 30}, {"abc", "乙", 20}, {"aaaa", "工", 10},
                             {"ac", "丙", 5}}));
  const auto found = composite.lookup("a", 10, LookupMode::prefix);
  std::vector<std::string> texts;
  for (const Candidate& c : found) texts.push_back(c.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"工", "甲", "乙", "丙"}));
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0].code, "a");
  // The other codes follow the rank of the repeats, weight 30 before weight 10.
  EXPECT_EQ(found[0].other_codes, (std::vector<std::string>{"aa", "aaaa"}));
  EXPECT_EQ(found[3].code, "ac");
}

TEST(CompositeDict, MergesAnswersOfHundredsOfTexts) {
  // More texts than the merge keeps on the stack: each of 300 texts under two codes.
  CodeMap map;
  // The a codes weigh 1000 down to 701 and the b codes 500 down to 201. Each text is therefore met
  // first under its a code, and the b code, being just as long, cannot replace it.
  for (int n = 0; n < 300; ++n) {
    const std::string text = fmt::format("字{}", n);
    map[fmt::format("a{:03}", n)].push_back({text, 0, 1000 - n, static_cast<uint32_t>(n)});
    map[fmt::format("b{:03}", n)].push_back({text, 0, 500 - n, static_cast<uint32_t>(300 + n)});
  }
  CompositeDict composite;
  composite.add(std::make_unique<SystemDict>(
      "main", 0, InMemory{std::make_shared<const MemDict>(ParsedCodeTable{std::move(map), 600})}));
  // The empty prefix matches all 600 entries and the limit of 1000 cuts none, so each repeat
  // reaches the merge.
  const auto found = composite.lookup("", 1000, LookupMode::prefix);
  ASSERT_EQ(found.size(), 300u);
  for (int n = 0; n < 300; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(found[n].text, fmt::format("字{}", n));
    EXPECT_EQ(found[n].code, fmt::format("a{:03}", n));
    EXPECT_EQ(found[n].other_codes, (std::vector<std::string>{fmt::format("b{:03}", n)}));
  }
}

TEST(SystemDict, KeptMergedAnswersEqualTheGeneralMerge) {
  // Repeated texts under longer and shorter codes, ties in weight, a limit that cuts a text's
  // repeats apart: the answers kept for short prefixes must be what merging the raw answer gives.
  const auto dict = system_dict("main", 0,
                                {{"abcd", "工", 90}, {"ab", "工", 40}, {"a", "工", 10}, {"abc", "甲", 90}, {"ba", "甲", 90},
                                 {"aa", "乙", 70}, {"aab", "乙", 70}, {"b", "丙", 60}, {"bb", "丁", 60}, {"bba", "丙", 5},
                                 {"aba", "戊", 30}, {"ab", "戊", 30}, {"a", "己", 0}});
  for (const std::string code : {"", "a", "b", "aa", "ab", "ba", "bb", "abc"}) {
    for (const uint32_t limit : {1u, 2u, 3u, 5u, 50u}) {
      SCOPED_TRACE(code + " " + std::to_string(limit));
      const auto kept = dict->lookup_merged(code, limit, LookupMode::prefix);
      // The qualified name bypasses the virtual call and runs the base class version, which asks,
      // merges and sorts afresh.
      EXPECT_EQ(kept, dict->Dictionary::lookup_merged(code, limit, LookupMode::prefix));
    }
  }
  const auto all = dict->lookup_merged("a", 50, LookupMode::prefix);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front().text, "工");
  // 工 is met as "abcd" at weight 90, then as "ab" at 40 and "a" at 10. Each shorter code takes
  // over in turn, while the weight stays 90.
  EXPECT_EQ(all.front().code, "a");
}

TEST(SystemDict, KeptAnswersOfHundredsOfEntriesEqualAFreshSearch) {
  // Past 256 entries below a two-letter code, as the core's 300 asks of a large table: every
  // text under a longer and a shorter code, weights tied in runs, so each kept position and
  // lent code counts. Asked twice: the second answer is the kept one.
  CodeMap map;
  for (int n = 0; n < 400; ++n) {
    const std::string text = fmt::format("字{}", n);
    // Integer division gives runs of three equal weights: n of 0 to 2 weigh 1000, 3 to 5 weigh
    // 999.
    map[fmt::format("ab{:03}", n)].push_back({text, 0, 1000 - n / 3, static_cast<uint32_t>(n)});
    // Every second text gets a shorter code as well. Five of them share each code, for example n
    // of 0, 2, 4, 6 and 8 under "ab00", which makes 200 more entries and 600 in all.
    if (n % 2 == 0) map[fmt::format("ab{:02}", n / 10)].push_back({text, 0, 900 - n, static_cast<uint32_t>(400 + n)});
  }
  const auto table = std::make_shared<const MemDict>(ParsedCodeTable{map, 600});
  const SystemDict dict("main", 0, InMemory{table});
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::string code : {"a", "ab"}) {
      for (const uint32_t limit : {100u, 299u, 300u}) {
        SCOPED_TRACE(fmt::format("{} {} {}", pass, code, limit));
        // Built anew for each comparison, so no answer from an earlier round can slip into the
        // expected value.
        const SystemDict fresh("main", 0, InMemory{table});
        EXPECT_EQ(dict.lookup_merged(code, limit, LookupMode::prefix),
                  fresh.Dictionary::lookup_merged(code, limit, LookupMode::prefix));
        EXPECT_EQ(dict.lookup_prefix(code, limit), fresh.lookup_prefix(code, limit));
      }
    }
  }
}

TEST(CompositeDict, EnablingAndEmptyComposites) {
  CompositeDict empty;
  // Without members no answer is collected, and the lookup returns before merging.
  EXPECT_TRUE(empty.lookup("a", 0, LookupMode::prefix).empty());
  EXPECT_FALSE(empty.has_longer_code(""));

  CompositeDict composite;
  // Two members under one name, so that one set_enabled call has to reach both.
  composite.add(system_dict("twin", 1, {{"ab", "甲", 1}}));
  composite.add(system_dict("twin", 2, {{"abc", "乙", 1}}));
  EXPECT_TRUE(composite.has_longer_code("ab"));
  // An unknown name reports false and changes nothing: the next lookup still gets both texts.
  EXPECT_FALSE(composite.set_enabled("nobody", false));
  EXPECT_EQ(composite.lookup("ab", 10, LookupMode::prefix).size(), 2u);
  EXPECT_TRUE(composite.lookup("ab", 0, LookupMode::prefix).empty());  // a system prefix lookup wants a limit
  EXPECT_TRUE(composite.set_enabled("twin", false));
  EXPECT_TRUE(composite.lookup("ab", 10, LookupMode::prefix).empty());
  EXPECT_TRUE(composite.lookup("ab", 0, LookupMode::exact).empty());
  EXPECT_FALSE(composite.has_longer_code("ab"));
  EXPECT_TRUE(composite.set_enabled("twin", true));
  // Once switched on again the members answer as before. Only "ab" matches exactly, so 乙 under
  // "abc" stays out.
  EXPECT_EQ(composite.lookup("ab", 0, LookupMode::exact).size(), 1u);
  EXPECT_TRUE(composite.lookup("ab", 0, LookupMode::abbrev).empty());  // system members have none
}

}  // namespace
}  // namespace kavelune::lexicon
