// kavelune/engine/pinyin/mixed_abbrev_test.cpp
#include "kavelune/engine/pinyin/mixed_abbrev.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "kavelune/engine/pinyin/candidates.h"

namespace kavelune::engine::pinyin {
namespace {

// The trie is built on the first call and shared by every test after that, so a test must not
// count on having a fresh one.
const SyllableTrie& trie_mixed_abbrev_test() {
  static const SyllableTrie t = build_syllable_trie();
  return t;
}

// "z+hong+g" -> pieces; a piece of one letter is a Letter, longer ones are Syllables.
std::string describe(const MixedParse& parse) {
  std::string out;
  for (const auto& piece : parse.pieces) {
    if (!out.empty()) out += '+';
    out += piece.text;
    // Checked for each reading that passes through here: a piece is a letter exactly when its text
    // is one byte long, so the printed form can leave the kind out.
    EXPECT_EQ(piece.kind == AbbrevPiece::Kind::letter, piece.text.size() == 1) << piece.text;
  }
  return out + " (" + parse.key + ")";
}

// Keeps the order mixed_parses gives, because the tests compare the order as well as the readings.
std::vector<std::string> describe_all(std::string_view input) {
  std::vector<std::string> out;
  for (const auto& parse : mixed_parses(input, trie_mixed_abbrev_test())) out.push_back(describe(parse));
  return out;
}

// The expected strings pin the search order, the keys and the inputs that give nothing.
TEST(MixedParses, ReadingsInSearchOrder) {
  struct Case {
    std::string_view input;
    std::vector<std::string> want;
  };
  // Readings made only of syllables are absent (zhong+guo, xian), and so are those made only of
  // letters (zg, z+h+o+n+g+g). In zhongguo the last reading uses all six pieces; cutting its guo
  // into gu+o would make seven. No reading of xian has a lone i, since no syllable begins with i.
  for (const auto& c : std::initializer_list<Case>{
           {"zhongg", {"zhong+g (zg)", "z+hong+g (zhg)"}},
           {"zhongguo", {"zhong+gu+o (zgo)", "z+hong+guo (zhg)", "z+hong+gu+o (zhgo)", "z+h+o+n+g+guo (zhongg)"}},
           {"xian", {"xia+n (xn)", "xi+a+n (xan)"}},
           {"zg", {}},
           {"zhongguozhongguoz", {}},  // 17 letters
           {"zhong'g", {}},
           {"Zhongg", {}},
           {"z", {}},
           {"", {}},
       }) {
    EXPECT_EQ(describe_all(c.input), c.want) << c.input;
  }
}

TEST(MixedParses, StopsAtSixteenReadings) {
  auto parses = mixed_parses("wohenhao", trie_mixed_abbrev_test());
  ASSERT_EQ(parses.size(), kMaxMixedParses);
  // Which reading comes last shows that the limit cuts in search order: every reading that starts
  // with the full syllable wo comes before those that start with the lone w.
  EXPECT_EQ(describe(parses.back()), "w+o+hen+ha+o (wohho)");
  for (const auto& parse : parses) EXPECT_LE(parse.pieces.size(), kMaxMixedPieces);
}

TEST(AbbrevOptionsAt, LoneLettersAndSyllables) {
  auto at0 = abbrev_options_at("xian", 0, trie_mixed_abbrev_test());
  // One position can offer both choices: x may stand alone, or xian, xia or xi may be read in
  // full.
  EXPECT_TRUE(at0.letter_alone);
  EXPECT_EQ(at0.syllables, (std::vector<std::string>{"xian", "xia", "xi"}));
  for (char c : std::string_view("iuv")) {
    EXPECT_FALSE(abbrev_options_at(std::string(1, c), 0, trie_mixed_abbrev_test()).letter_alone) << c;
  }
  EXPECT_TRUE(abbrev_options_at("a", 0, trie_mixed_abbrev_test()).letter_alone);
  // Position 4 is the end of the input, which must give no syllables.
  EXPECT_TRUE(abbrev_options_at("xian", 4, trie_mixed_abbrev_test()).syllables.empty());
}

TEST(SplitByMask, CutsWhereTheMaskMarks) {
  using V = std::vector<std::string_view>;
  // Bit i marks a syllable that starts at byte i, so bits 0 and 5 cut zhongguo into bytes 0..4 and
  // 5..7.
  EXPECT_EQ(split_by_mask("zhongguo", 1 | 1 << 5), V({"zhong", "guo"}));
  // With bit 0 clear the first bytes would belong to no syllable, so there is no split at all, not
  // a partial one.
  EXPECT_EQ(split_by_mask("zhongguo", 1 << 5), std::nullopt);
  EXPECT_EQ(split_by_mask("", 1), std::nullopt);
  EXPECT_EQ(split_by_mask("zhongguo", 1), V({"zhongguo"}));
  // Bits at or past the code's end cut nothing.
  EXPECT_EQ(split_by_mask("ab", 1 | 1 << 2 | 1ull << 63), V({"ab"}));
}

// parses[0] is zhong+g and parses[1] is z+hong+g, in the order checked by ReadingsInSearchOrder.
TEST(ParseMatches, PiecesAgainstSyllables) {
  auto parses = mixed_parses("zhongg", trie_mixed_abbrev_test());
  ASSERT_EQ(parses.size(), 2u);
  using V = std::vector<std::string_view>;
  EXPECT_TRUE(parse_matches(V{"zhong", "guo"}, parses[0]));
  // The letter g accepts any syllable that begins with it, gong as well as guo, while a full piece
  // needs the whole syllable: zhang fails against zhong.
  EXPECT_TRUE(parse_matches(V{"zhong", "gong"}, parses[0]));
  EXPECT_FALSE(parse_matches(V{"zhang", "guo"}, parses[0]));
  // A third syllable has no piece to answer it; matching the first two is not enough.
  EXPECT_FALSE(parse_matches(V{"zhong", "guo", "ren"}, parses[0]));
  EXPECT_FALSE(parse_matches(V{"zhong", "guo"}, parses[1]));
  EXPECT_TRUE(parse_matches(V{"zi", "hong", "guo"}, parses[1]));
}

// The test on a code alone never turns away a code with a cut that matches: over every parse of
// a few inputs and codes cut every way, a match implies it; and it turns away codes whose start
// or whole the syllables typed in full rule out.
TEST(CodeMayMatch, NeverMissesACutThatMatches) {
  struct Cut {
    std::string_view code;
    uint64_t mask;
  };
  // Some codes appear under two cuts or resemble each other on purpose: xian is one syllable or
  // xi+an, and zihongguo has bits 0, 2 and 6 for zi+hong+guo.
  const std::vector<Cut> cuts{{"zhongguo", 1 | 1 << 5},   {"zhonggong", 1 | 1 << 5}, {"zihongguo", 1 | 1 << 2 | 1 << 6},
                              {"zhangguo", 1 | 1 << 5},   {"xian", 1},              {"xian", 1 | 1 << 2},
                              {"xiangang", 1 | 1 << 5},   {"xianggang", 1 | 1 << 5}, {"zhongguoren", 1 | 1 << 5 | 1 << 8}};
  size_t matched = 0;
  for (const std::string_view input : {"zhongg", "zgguo", "xiang", "xig", "zhonggr"}) {
    for (const auto& parse : mixed_parses(input, trie_mixed_abbrev_test())) {
      for (const auto& cut : cuts) {
        const auto syllables = split_by_mask(cut.code, cut.mask);
        ASSERT_TRUE(syllables);
        // Only the one direction is tested. code_may_match may accept a code whose given cut does
        // not match, so such pairs are passed over.
        if (!parse_matches(*syllables, parse)) continue;
        ++matched;
        EXPECT_TRUE(code_may_match(cut.code, parse)) << input << " " << cut.code;
      }
    }
  }
  // Without this count the loop would also pass if nothing ever matched and no expectation ran.
  EXPECT_GE(matched, 4u);
  const auto parses = mixed_parses("zhongg", trie_mixed_abbrev_test());
  ASSERT_EQ(parses.size(), 2u);  // zhong + g, then z + hong + g
  // For zhong+g the code has to begin with zhongg: zhangguo differs at the third letter, zhong
  // ends before the g, and zhongguo fits.
  EXPECT_FALSE(code_may_match("zhangguo", parses[0]));
  EXPECT_FALSE(code_may_match("zhong", parses[0]));
  EXPECT_TRUE(code_may_match("zhongguo", parses[0]));
  const auto whole = mixed_parses("zgguo", trie_mixed_abbrev_test());
  ASSERT_FALSE(whole.empty());
  for (const auto& parse : whole) EXPECT_FALSE(code_may_match("", parse));
}

TEST(MixedDisplay, ShowsTypedSyllablesInFull) {
  Candidate word;
  word.text = "中国";
  word.code = "zhongguo";
  // Bits 0 and 5 give the syllables zhong and guo, against which every input below is read.
  word.syllable_mask = 1 | 1 << 5;
  PinyinFlags flags;
  flags.is_abbrev = true;
  set_pinyin_flags(word, flags);
  struct Case {
    std::string_view input;
    uint64_t consumed;
    std::optional<std::string> want;
  };
  // A consumed length of 0 stands for the whole input, so zhonggx fails with 0 just as with 7: the
  // x fits no syllable. With 6 only zhongg is matched and the x is added as the rest. A lone z
  // leaves guo without a piece, and the x in zx is not the first letter of guo.
  for (const auto& c : std::initializer_list<Case>{
           {"zhongg", 0, "zhong'g"},
           {"zg", 0, "z'g"},
           {"zhongguo", 0, "zhong'guo"},
           {"zhonggx", 0, std::nullopt},
           {"zhonggx", 7, std::nullopt},
           {"zhonggx", 6, "zhong'g'x"},
           {"z", 0, std::nullopt},
           {"zx", 0, std::nullopt},
           {"zg\xe4", 0, std::nullopt},
       }) {
    word.consumed_len = c.consumed;
    EXPECT_EQ(mixed_display(trie_mixed_abbrev_test(), word, c.input), c.want) << c.input << " " << c.consumed;
  }
  // The last case left consumed_len at 0, so zg is taken whole here and only the missing flag can
  // cause the refusal.
  Candidate plain = word;
  set_pinyin_flags(plain, PinyinFlags{});
  EXPECT_EQ(mixed_display(trie_mixed_abbrev_test(), plain, "zg"), std::nullopt);
  Candidate no_mask = word;
  // Without a mask the code cannot be cut into syllables, so there is nothing to show in full or
  // by first letter.
  no_mask.syllable_mask = 0;
  EXPECT_EQ(mixed_display(trie_mixed_abbrev_test(), no_mask, "zg"), std::nullopt);
}

// A user dictionary that answers abbreviation lookups from a table and records the keys asked.
class AbbrevTable final : public lexicon::Dictionary {
 public:
  // The table is owned, but `asked` is borrowed: the vector has to outlive the dictionary, which
  // writes to it on each abbreviation lookup.
  AbbrevTable(std::map<std::string, std::vector<std::pair<std::string, std::string>>> words,
              std::vector<std::string>* asked)
      : words_(std::move(words)), asked_(asked) {}
  const std::string& name() const override { return name_; }
  lexicon::DictionaryKind kind() const override { return lexicon::DictionaryKind::user_words; }
  // Exact and prefix lookups answer nothing, so each word the test sees must have come through
  // lookup_abbrev.
  std::vector<Candidate> lookup(std::string_view, uint32_t) const override { return {}; }
  std::vector<Candidate> lookup_prefix(std::string_view, uint32_t) const override { return {}; }
  std::vector<Candidate> lookup_abbrev(std::string_view code, uint32_t limit) const override {
    // lookup_user_abbrev is expected to ask with a limit of 0.
    EXPECT_EQ(limit, 0u);
    asked_->emplace_back(code);
    std::vector<Candidate> out;
    if (auto it = words_.find(std::string(code)); it != words_.end()) {
      for (const auto& [word_code, text] : it->second) {
        Candidate c;
        c.code = word_code;
        c.text = text;
        // Weights fall from 100 by one per word, so ordering by weight leaves the table order as
        // it is.
        c.weight = static_cast<int32_t>(100 - out.size());  // table order is the candidate order
        out.push_back(std::move(c));
      }
    }
    return out;
  }
  bool has_longer_code(std::string_view) const override { return false; }
  bool is_enabled() const override { return true; }
  void set_enabled(bool) override {}
  int32_t order() const override { return 0; }

 private:
  std::string name_ = "user";
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> words_;
  std::vector<std::string>* asked_;
};

TEST(LookupUserAbbrev, AsksEachKeyOnceAndKeepsEachWordOnce) {
  std::vector<std::string> asked;
  lexicon::CompositeDict dicts;
  dicts.add(std::make_unique<AbbrevTable>(
      std::map<std::string, std::vector<std::pair<std::string, std::string>>>{
          {"zg", {{"zhongguo", "中国"}, {"zhonggong", "中共"}}},
          {"zhg", {{"zhongguo", "中国"}, {"zhihuguo", "知乎国"}}},
          {"zhongg", {{"zhonggg", "x"}}},
      },
      &asked));
  // Gives the keys zg and zhg; the input zhongg is asked as a third key only when include_input is
  // true.
  auto parses = mixed_parses("zhongg", trie_mixed_abbrev_test());
  parses.push_back(parses[0]);  // a repeated key is asked once

  auto with_input = lookup_user_abbrev(dicts, "zhongg", true, parses);
  // Byte order puts the input last here: zg comes before zhg because g sorts before h, and zhg
  // before zhongg because g sorts before o.
  EXPECT_EQ(asked, (std::vector<std::string>{"zg", "zhg", "zhongg"}));
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& c : with_input) got.emplace_back(c.code, c.text);
  // 中国 under zhongguo is found by both zg and zhg but appears once, at its first place.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"zhongguo", "中国"}, {"zhonggong", "中共"}, {"zhihuguo", "知乎国"}, {"zhonggg", "x"}}));

  // The log grows across calls, so it is emptied before the second lookup is checked.
  asked.clear();
  EXPECT_EQ(lookup_user_abbrev(dicts, "zhongg", false, parses).size(), 3u);
  EXPECT_EQ(asked, (std::vector<std::string>{"zg", "zhg"}));
}

}  // namespace
}  // namespace kavelune::engine::pinyin
