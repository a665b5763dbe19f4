/*
 * Pins the pinyin syllable table, the trie built from it, and the splitting, mask and segment
 * graph functions to hand-worked inputs. Apart from the table checks and the last graph test, the
 * tests pass in one shared trie, so a change to the inventory can move results throughout. Inputs
 * run from plain letters, through letters with apostrophes, to the graph of alternative readings.
 * Offsets are letter positions from 0, with ranges open at the end.
 */
#include "kavelune/engine/pinyin/syllable.h"

#include <gtest/gtest.h>

#include <set>

#include "kavelune/engine/pinyin/segment_graph.h"

namespace kavelune::engine::pinyin {
namespace {

using Strings = std::vector<std::string>;

// Built on the first call and then shared as const, so the tests can run in any order.
const SyllableTrie& trie() {
  static const SyllableTrie t = build_syllable_trie();
  return t;
}

TEST(SyllableTable, HoldsTheInventory) {
  // The set drops repeats, so 413 counts distinct spellings rather than entries.
  std::set<std::string_view> unique(PINYIN_SYLLABLES.begin(), PINYIN_SYLLABLES.end());
  EXPECT_EQ(unique.size(), 413u);
  EXPECT_EQ(PINYIN_SYLLABLES.front(), "a");
  // Pins places as well as membership: an entry inserted ahead of these shifts them and fails the
  // test.
  EXPECT_EQ(PINYIN_SYLLABLES[403], "zuo");
  EXPECT_EQ(PINYIN_SYLLABLES[410], "yo");
  EXPECT_EQ(PINYIN_SYLLABLES.back(), "nue");
  size_t longest = 0;
  for (auto s : PINYIN_SYLLABLES) {
    longest = std::max(longest, s.size());
    EXPECT_TRUE(s[0] != 'i' && s[0] != 'u' && s[0] != 'v') << s;
    EXPECT_TRUE(is_syllable(s));
  }
  EXPECT_EQ(longest, 6u);
  EXPECT_FALSE(is_syllable("jve"));
  EXPECT_FALSE(is_syllable("zh"));
}

TEST(SyllableTrie, WalksPrefixesAndMarksSyllables) {
  auto zh = trie().walk("zh");
  ASSERT_TRUE(zh);
  // A walk also succeeds on a bare prefix, so only the terminal mark tells "zh" from a syllable
  // such as "zha".
  EXPECT_FALSE(trie().terminal(*zh));
  auto zha = trie().walk("zha");
  ASSERT_TRUE(zha);
  EXPECT_TRUE(trie().terminal(*zha));
  for (char c : std::string("ino")) EXPECT_TRUE(trie().child(*zha, c)) << c;
  EXPECT_TRUE(trie().walk("zhua"));
  EXPECT_FALSE(trie().walk("zhx"));
  // Longest first; an offset equal to the input's length gives an empty list.
  EXPECT_EQ(syllables_at(trie(), "zhuang", 0), (Strings{"zhuang", "zhuan", "zhua", "zhu"}));
  EXPECT_TRUE(syllables_at(trie(), "zhuang", 6).empty());
}

TEST(BestSplit, PrefersLongCoverageAndLongLastSyllable) {
  struct Case {
    std::string_view input;
    Strings want;
  };
  // "fang" + "an" also covers "fangan" with two syllables, but "gan" is the longer last one. A
  // tail that fits nothing is dropped ("zhongg"), while a bad first letter leaves nothing, even
  // with "xi" behind it ("ixi").
  for (const auto& c : std::initializer_list<Case>{{"xian", {"xian"}},
                                                   {"fangan", {"fan", "gan"}},
                                                   {"zhongg", {"zhong"}},
                                                   {"", {}},
                                                   {"ixi", {}},
                                                   {"zhongguo", {"zhong", "guo"}}}) {
    EXPECT_EQ(best_split(c.input, trie()), c.want) << c.input;
  }
}

TEST(LooksLikeInitials, Cases) {
  struct Case {
    std::string_view input;
    bool want;
  };
  for (const auto& c : std::initializer_list<Case>{{"zg", true}, {"zhong", false}, {"z", false}, {"iu", false}, {"", false}}) {
    EXPECT_EQ(looks_like_initials(c.input, trie()), c.want) << c.input;
  }
}

TEST(SplitExplicit, KeepsKeyAndPinyinRangesApart) {
  // Each entry holds the text, its range in the typed keys, then its range with apostrophes left
  // out: "an" is keys 3 to 5 but letters 2 to 4.
  EXPECT_EQ(split_explicit("xi'an", trie()),
            (std::vector<DecodedSyllable>{{"xi", 0, 2, 0, 2}, {"an", 3, 5, 2, 4}}));
  EXPECT_EQ(split_explicit("xi''an", trie()),
            (std::vector<DecodedSyllable>{{"xi", 0, 2, 0, 2}, {"an", 4, 6, 2, 4}}));
  // Uncovered letters still advance the pinyin offset.
  EXPECT_EQ(split_explicit("zhongg'an", trie()),
            (std::vector<DecodedSyllable>{{"zhong", 0, 5, 0, 5}, {"an", 7, 9, 6, 8}}));
  EXPECT_TRUE(split_explicit("'''", trie()).empty());
}

TEST(SyllableMask, AndInitials) {
  // Bit i marks a syllable starting at letter i: "zhong" at 0 and "guo" at 5 give 1 + 32.
  EXPECT_EQ(syllable_mask_of("zhongguo", 0, trie()), 0b100001u);
  // A mask that is not 0 comes back as given, even where it disagrees with the split.
  EXPECT_EQ(syllable_mask_of("zhongguo", 0b11, trie()), 0b11u);
  EXPECT_EQ(syllable_mask_of("zhongg", 0, trie()), 1u);
  std::string long_code;
  for (int i = 0; i < 40; ++i) long_code += "ba";  // a syllable at offset 64
  // Offset 64 has no bit in a 64-bit mask, so the result is 0 for the whole code, not a mask of
  // the syllables that fit.
  EXPECT_EQ(syllable_mask_of(long_code, 0, trie()), 0u);
  EXPECT_EQ(initials_of(trie(), "zhongguo", 0), "zg");
  // The leftover "g" voids the whole result; it does not shorten it to "z".
  EXPECT_EQ(initials_of(trie(), "zhongg", 0), std::nullopt);
  EXPECT_EQ(initials_of(trie(), "zhongguo", 0b100001), "zg");
}

TEST(SegmentGraph, XianSetsAndPaths) {
  const SegmentGraph g = graph_from_edges(build_syllable_edges("xian", trie()));
  EXPECT_EQ(Strings{}, Strings{});
  auto list = [](std::span<const uint32_t> s) { return std::vector<uint32_t>(s.begin(), s.end()); };
  // The ends of "xi", "xia" and "xian". From 2, "a" and "an" end at 3 and 4, which syllables from
  // 0 reach as well, hence the overlaps at 2.
  EXPECT_EQ(list(g.next.at(0)), (std::vector<uint32_t>{2, 3, 4}));
  EXPECT_EQ(list(g.next.at(2)), (std::vector<uint32_t>{3, 4}));
  EXPECT_TRUE(g.next.at(1).empty());
  EXPECT_TRUE(g.next.at(3).empty());
  EXPECT_EQ(list(g.overlaps.at(2)), (std::vector<uint32_t>{3, 4}));
  EXPECT_EQ(g.reachable, (std::vector<uint8_t>{1, 0, 1, 1, 1}));
  // A path lists where its syllables start and leaves out the end position, so the single syllable
  // "xian" is {0}.
  EXPECT_EQ(fewest_syllables_path(g, 0, 4, 10), (std::vector<uint32_t>{0}));
  EXPECT_EQ(fewest_syllables_path(g, 0, 4, 0), std::nullopt);
  // Equal start and end need no syllable: an empty path, distinct from the nullopt for no path.
  EXPECT_EQ(fewest_syllables_path(g, 2, 2, 0), std::vector<uint32_t>{});
  EXPECT_EQ(fewest_syllables_path(g, 1, 4, 10), std::nullopt);

  // The trie-driven builder gives the same graph.
  const SegmentGraph direct = graph_from_input("xian", trie());
  EXPECT_EQ(direct.next.items, g.next.items);
  EXPECT_EQ(direct.overlaps.items, g.overlaps.items);

  const SegmentGraph f = graph_from_input("fangan", trie());
  // "fan" and "fang" end at 3 and 4, but no syllable joins 3 to 4, so neither reading has an
  // overlap.
  EXPECT_TRUE(f.overlaps.items.empty());
  // fan+gan: the shortest first syllable among equally short paths.
  EXPECT_EQ(fewest_syllables_path(f, 0, 6, 10), (std::vector<uint32_t>{0, 3}));
}

TEST(SegmentGraph, UnreachedPositionStaysUnreachedAndBadEdgesAreDropped) {
  const SegmentGraph g = build_segment_graph({{2}, {3}, {}, {}}, 3);
  // Position 3 has an edge, but only from 1, which nothing reaches from 0.
  EXPECT_EQ(g.reachable, (std::vector<uint8_t>{1, 0, 1, 0}));
  // Backward, self and out-of-range entries cannot enter the graph.
  const SegmentGraph bad = build_segment_graph({{0, 9, 1}, {0}}, 1);
  // Of 0, 9 and 1 listed at position 0, the first is a self edge and the second lies past the end
  // at 1; the 0 listed at position 1 points backward.
  EXPECT_EQ(bad.next.items, (std::vector<uint32_t>{1}));
  // Segment lengths, not positions: 2 and 2 give edges 0 to 2 and 2 to 4, with none spanning both.
  const uint32_t segs[] = {2, 2};
  const SegmentGraph chain = chain_graph(segs);
  EXPECT_TRUE(chain.has_edge(0, 2));
  EXPECT_TRUE(chain.has_edge(2, 4));
  EXPECT_FALSE(chain.has_edge(0, 4));
}

}  // namespace
}  // namespace kavelune::engine::pinyin
