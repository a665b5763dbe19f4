/*
 * Tests that GramDb::open accepts or refuses hand-built headers and companion bounds files, and
 * that searches return the right values. Models come either from raw header bytes, for malformed
 * input, or from the gram writer, for working tries; both are written to a temporary directory and
 * opened from there. The one-key search is checked against literal results and then serves as the
 * reference for the two side-by-side searches. The rounded bounds are likewise compared with the
 * exact ones over the dense table's whole key range.
 */
#include "kavelune/lexicon/gram_db.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"
#include "tools/gram_writer/gram_writer.h"

namespace kavelune::lexicon {
namespace {

// Lays out the fields open reads: format text in the first 32 bytes, unit count at 36, relative
// offset at 40. Longer format text is cut, and shorter text ends in the NULs already there.
std::string header_gram_db_test(std::string_view format, uint32_t units, int32_t relative) {
  std::string out(44, '\0');
  std::memcpy(out.data(), format.data(), std::min<size_t>(format.size(), 32));
  std::memcpy(out.data() + 36, &units, 4);
  std::memcpy(out.data() + 40, &relative, 4);
  return out;
}

// The write is checked with EXPECT because gtest's ASSERT macros can only be used in functions
// that return void.
Result<std::shared_ptr<const GramDb>> open_bytes(const kavelune::testing::TempDir& dir, const std::string& bytes) {
  const auto path = dir / "model.gram";
  EXPECT_TRUE(replace_file(path, bytes));
  return GramDb::open(path);
}

// The model the side-by-side walks are tried on: short keys that share prefixes, and a run of
// ten values along "z" and the letter k.
Result<std::shared_ptr<const GramDb>> open_walk_model(const kavelune::testing::TempDir& dir) {
  // "bc" is stored on its own and also completes "abc" and "xbc", so the same key walked from the
  // root, "a" or "x" reaches different values.
  std::vector<std::pair<std::string, int32_t>> entries{{"ab", 1}, {"abc", 2}, {"abd", 3}, {"b", 4}, {"bc", 5},
                                                       {"xbc", 6}, {"中国", 7}, {"国人", 8}, {"人", 9}};
  for (int n = 1; n <= 10; ++n) entries.emplace_back("z" + std::string(n, 'k'), n);
  auto image = tools::build_gram_image(entries);
  if (!image) return fail(image.error());
  return open_bytes(dir, *image);
}

// The walks' starts: the root, a node past the end, and the nodes of five prefixes.
std::vector<uint32_t> walk_start_nodes(const GramDb& g) {
  // The second start lies outside the array and must give no matches without disturbing the walks
  // beside it.
  std::vector<uint32_t> nodes{0, g.unit_count() + 3};
  // The result is dereferenced unchecked, so each prefix here must begin some key of
  // open_walk_model.
  for (const char* prefix : {"a", "x", "z", "中", "国"}) nodes.push_back(*g.exact_match(prefix));
  return nodes;
}

TEST(GramDbOpen, ChecksTheHeader) {
  kavelune::testing::TempDir dir;
  // One zero unit supplies the four bytes that a unit count of 1 calls for.
  const std::string unit(4, '\0');
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;  // empty: opens
  };
  const std::string ok_format = "Rime::Grammar/1.0";
  // With no NUL in the field, the search for one finds nothing and the whole 32 bytes are taken as
  // the format.
  const std::string full32 = "Rime::Grammar/0123456789abcdefgh";  // 32 bytes, no NUL
  ASSERT_EQ(full32.size(), 32u);
  // Some numbers behind the cases: offset -40 starts the array at byte 0, so the 44 header bytes
  // themselves count as 11 units. Offset -41 gives position -1. A count of 0x40000001 times 4 is
  // 4294967300, which in 32 bits would wrap to 4 and match the four bytes present. Offset
  // 0x7fffffff plus 40 is 2147483687, past what an int32 holds.
  const Case cases[] = {
      {"empty", "", "语法模型过小(0 字节)，不含完整 metadata"},
      {"43 bytes", std::string(43, 'x'), "语法模型过小(43 字节)，不含完整 metadata"},
      {"no units", header_gram_db_test(ok_format, 0, 4), "double-array 偏移越界: 44 >= 44"},
      {"wrong format", header_gram_db_test("Rime::Table/1.0", 1, 4) + unit, "不是 rime 语法模型(format=Rime::Table/1.0)"},
      {"bad utf8 format", header_gram_db_test("Rime::Grammar/\xff", 1, 4) + unit, "不是 rime 语法模型(format=)"},
      {"prefix only", header_gram_db_test("Rime::Grammar", 1, 4) + unit, "不是 rime 语法模型(format=Rime::Grammar)"},
      {"32-byte format", header_gram_db_test(full32, 1, 4) + unit, ""},
      {"negative inside file", header_gram_db_test(ok_format, 11, -40), ""},
      {"before the file", header_gram_db_test(ok_format, 1, -41) + unit, "double-array 偏移越界: -1 >= 48"},
      {"two extra bytes", header_gram_db_test(ok_format, 1, 4) + unit + "..", "unit 大小校验失败: da_size*4=4 但可用 6 字节"},
      {"count overflows 32 bits", header_gram_db_test(ok_format, 0x40000001, 4) + unit, "unit 大小校验失败: da_size*4=4294967300 但可用 4 字节"},
      {"huge offset", header_gram_db_test(ok_format, 1, 0x7fffffff) + unit, "double-array 偏移越界: 2147483687 >= 48"},
  };
  for (const auto& c : cases) {
    const auto db = open_bytes(dir, c.bytes);
    if (c.error.empty()) {
      EXPECT_TRUE(db) << c.name << ": " << db.error().message;
    } else {
      ASSERT_FALSE(db) << c.name;
      EXPECT_EQ(db.error().message, c.error) << c.name;
    }
  }
  // For a missing file the size query fails rather than returning 0, so the error comes from the
  // mapping step and not from the too-small check.
  const auto missing = GramDb::open(dir / "missing.gram");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("打开语法模型失败: ")) << missing.error().message;
}

TEST(GramDbOpen, ReadsOnlyABoundsFileWrittenForItsModel) {
  kavelune::testing::TempDir dir;
  // One-byte characters: b follows a and c, c follows b, "b$" and "xb$" end with the marker.
  auto files = tools::build_gram_files({{"ab", 10}, {"cb", 70}, {"abc", 20}, {"b$", 90}, {"xb$", 40}});
  ASSERT_TRUE(files) << files.error().message;
  // Differs in one value, 71 for 70, while the largest value stays 90, so the range check alone
  // would not tell the two models apart.
  auto other = tools::build_gram_files({{"ab", 10}, {"cb", 71}, {"abc", 20}, {"b$", 90}, {"xb$", 40}});
  ASSERT_TRUE(other) << other.error().message;
  const std::string& good = files->bounds;
  std::string unsorted = good;
  // Exchanges the first two 16-byte records, at bytes 40 and 56, which breaks the ascending order
  // but leaves the header and the size valid.
  std::swap_ranges(unsorted.begin() + 40, unsorted.begin() + 56, unsorted.begin() + 56);
  std::string too_high = good;
  // One more than the model's largest value, 90, written over the first record's inner bound at
  // byte 48.
  const int32_t above = 91;
  std::memcpy(too_high.data() + 40 + 8, &above, 4);
  struct Case {
    std::string name;
    std::optional<std::string> bounds;  // none: no bounds file
    bool read;
  };
  const Case cases[] = {
      {"its own", good, true},
      {"none", std::nullopt, false},
      {"another model's", other->bounds, false},
      {"cut short", good.substr(0, good.size() - 1), false},
      {"wrong magic", "X" + good.substr(1), false},
      {"unsorted", unsorted, false},
      {"above the largest value", too_high, false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    const auto path = dir / (c.name + ".gram");
    ASSERT_TRUE(replace_file(path, files->model));
    if (c.bounds) { ASSERT_TRUE(replace_file(dir / (c.name + ".gram.bounds"), *c.bounds)); }
    const auto db = GramDb::open(path);
    // The model must open in every case; a bad companion file only costs it the bounds.
    ASSERT_TRUE(db) << c.name << ": " << db.error().message;
    EXPECT_EQ((*db)->has_char_bounds(), c.read) << c.name;
    if (!c.read) {
      // Without bounds, both halves fall back to the model's largest value.
      EXPECT_EQ((*db)->char_bound(pack_gram_char("b")), (GramCharBound{90, 90})) << c.name;
      continue;
    }
    // "b" follows another character in "ab" (10), "cb" (70), "abc" (20), "b$" does not count, and
    // "xb$" gives 40, so its inner bound is 70; its end bound is the 90 of "b$". "a" only ever
    // starts keys, and none of those end in the marker, so both its bounds are 0.
    EXPECT_EQ((*db)->char_bound(pack_gram_char("b")), (GramCharBound{70, 90}));
    EXPECT_EQ((*db)->char_bound(pack_gram_char("c")), (GramCharBound{20, 0}));
    EXPECT_EQ((*db)->char_bound(pack_gram_char("x")), (GramCharBound{0, 40}));
    EXPECT_EQ((*db)->char_bound(pack_gram_char("a")), (GramCharBound{0, 0}));
    EXPECT_EQ((*db)->char_bound(pack_gram_char("$")), (GramCharBound{90, 0}));
  }
}

TEST(GramDbOpen, BoundsOfTheCommonCharactersRoundUpBySixteenthsAtMost) {
  kavelune::testing::TempDir dir;
  // Two-byte keys as the model spells U+4000..U+9FFF (first byte 0x80..0xDF), a one-byte one and
  // the form of a code point whose low byte is 0 (0xE1 first): x follows a, y follows b and c
  // and starts "yx", x and z end with the marker.
  const std::string x = "\x8E\x2D", y = "\xDF\xFF", z = "\x80\x01", w = "\xE1\x8E";
  auto files = tools::build_gram_files({{"a" + x, 33}, {x + "$", 1000}, {"b" + y, 17}, {"c" + y, 32},
                                        {y + x, 5}, {z + "$", 48}, {"a" + w, 7}, {w + "$", 9}, {"ab", 3}});
  ASSERT_TRUE(files) << files.error().message;
  const auto path = dir / "dense.gram";
  ASSERT_TRUE(replace_file(path, files->model));
  ASSERT_TRUE(replace_file(dir / "dense.gram.bounds", files->bounds));
  const auto db = GramDb::open(path);
  ASSERT_TRUE(db) << db.error().message;
  ASSERT_TRUE((*db)->has_char_bounds());
  struct Case {
    std::string key;
    GramCharBound exact;
    GramCharBound above;
  };
  // Rounding to multiples of 16 turns 33 into 48 and 1000 into 1008, while 32 and 48 stay as they
  // are. The keys starting with 0xE1, "b" and 0xE3 lie outside the table's range and must come
  // back exact.
  const Case cases[] = {
      {x, {33, 1000}, {48, 1008}}, {y, {32, 0}, {32, 0}},  {z, {0, 48}, {0, 48}},
      {"\x9A\x42", {0, 0}, {0, 0}},  // in the table's range, in no key
      {w, {7, 9}, {7, 9}},           {"b", {3, 0}, {3, 0}}, {"\xE3\x81\x82\x83", {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((*db)->char_bound(pack_gram_char(c.key)), c.exact) << c.key;
    EXPECT_EQ((*db)->char_bound_above(pack_gram_char(c.key)), c.above) << c.key;
  }
  // Every two-byte key of the table's range against the exact bound.
  for (uint64_t first = 0x80; first < 0xE0; ++first) {
    for (uint64_t second = 0; second < 0x100; ++second) {
      const uint64_t packed = first | second << 8;
      const GramCharBound exact = (*db)->char_bound(packed);
      const GramCharBound above = (*db)->char_bound_above(packed);
      // The upper limit is strict: rounding up to a multiple of 16 adds at most 15.
      ASSERT_TRUE(above.inner >= exact.inner && above.inner < exact.inner + 16 && above.end >= exact.end &&
                  above.end < exact.end + 16)
          << packed;
    }
  }
}

TEST(GramDbQuery, WalksAndListsPrefixes) {
  kavelune::testing::TempDir dir;
  auto image = tools::build_gram_image({{"ab", 1}, {"abc", 2}, {"abd", 3}, {"b", 4}, {"中国", 5}, {"abcde", 6}});
  ASSERT_TRUE(image) << image.error().message;
  auto db = open_bytes(dir, *image);
  ASSERT_TRUE(db) << db.error().message;
  const GramDb& g = **db;

  EXPECT_EQ(g.exact_match(""), 0u);
  EXPECT_TRUE(g.exact_match("a"));  // a proper prefix with no value of its own
  EXPECT_TRUE(g.exact_match("abcd"));
  EXPECT_FALSE(g.exact_match("ac"));
  EXPECT_FALSE(g.exact_match("abcdef"));
  // The walk gets through the bytes of the first character and fails in the second, since only
  // "中国" continues from there.
  EXPECT_FALSE(g.exact_match("中"  "文"));

  std::array<GramMatch, kGramMaxMatches> out{};
  // Along "abcdef" values end after 2, 3 and 5 bytes. "abcd" is passed without a match because no
  // value ends there, and the final "f" stops the walk.
  ASSERT_EQ(g.common_prefix_search("abcdef", 0, out), 3u);
  EXPECT_EQ(out[0], (GramMatch{1, 2}));
  EXPECT_EQ(out[1], (GramMatch{2, 3}));
  EXPECT_EQ(out[2], (GramMatch{6, 5}));
  EXPECT_EQ(g.common_prefix_search("x", 0, out), 0u);
  // The unit count is the first index outside the array.
  EXPECT_EQ(g.common_prefix_search("ab", g.unit_count(), out), 0u);

  // Continuing from a node: "ab" then "d".
  const auto node = g.exact_match("ab");
  ASSERT_TRUE(node);
  // The match length is 1, not 3, because it counts only the bytes walked from the node of "ab".
  ASSERT_EQ(g.common_prefix_search("d", *node, out), 1u);
  EXPECT_EQ(out[0], (GramMatch{3, 1}));
  ASSERT_EQ(g.common_prefix_search("中国", 0, out), 1u);
  EXPECT_EQ(out[0], (GramMatch{5, 6}));
}

TEST(GramDbQuery, SideBySideSearchesMatchOneByOne) {
  kavelune::testing::TempDir dir;
  auto db = open_walk_model(dir);
  ASSERT_TRUE(db) << db.error().message;
  const GramDb& g = **db;
  const std::vector<uint32_t> nodes = walk_start_nodes(g);
  for (const std::string& key : std::vector<std::string>{"bcd", "bc", "b", "", "国人", "人", std::string(12, 'k'), "d"}) {
    // Every run of up to four starts, in the order given.
    for (size_t from = 0; from < nodes.size(); ++from) {
      // Seven nodes give four full windows of four starts, then windows of three, two and one, so
      // calls with fewer starts than the limit are covered too.
      const auto starts = std::span(nodes).subspan(from, std::min<size_t>(GramDb::kGramMaxStarts, nodes.size() - from));
      std::array<std::array<GramMatch, kGramMaxMatches>, GramDb::kGramMaxStarts> each{};
      std::array<size_t, GramDb::kGramMaxStarts> filled{};
      g.common_prefix_search_each(key, starts, each, filled);
      for (size_t i = 0; i < starts.size(); ++i) {
        std::array<GramMatch, kGramMaxMatches> one{};
        const size_t n = g.common_prefix_search(key, starts[i], one);
        // Fatal on purpose: the loop below indexes both result arrays up to n.
        ASSERT_EQ(filled[i], n) << key << " from node " << starts[i];
        for (size_t m = 0; m < n; ++m) EXPECT_EQ(each[i][m], one[m]) << key << " from node " << starts[i];
      }
    }
  }
  // The walk from the node of "z" along twelve k finds ten values and keeps the first eight.
  std::array<std::array<GramMatch, kGramMaxMatches>, 1> z{};
  std::array<size_t, 1> z_filled{};
  // Kept in a named variable because the span below needs an address to point at.
  const uint32_t z_node = *g.exact_match("z");
  g.common_prefix_search_each(std::string(12, 'k'), std::span(&z_node, 1), z, z_filled);
  EXPECT_EQ(z_filled[0], 8u);
}

TEST(GramDbQuery, WalksOfTheirOwnKeysMatchOneByOne) {
  kavelune::testing::TempDir dir;
  auto db = open_walk_model(dir);
  ASSERT_TRUE(db) << db.error().message;
  const GramDb& g = **db;
  const std::vector<uint32_t> nodes = walk_start_nodes(g);
  const std::vector<std::string> keys{"bcd", "bc", "b", "", "国人", "人", std::string(12, 'k'), "d", "abc"};
  // Every key from every node: more walks than one group, keys of different lengths side by side.
  std::vector<GramDb::Walk> walks;
  for (const auto& key : keys) {
    // A Walk holds only a view of its key, so `keys` has to stay alive and unchanged until the
    // search is done. Nine keys from seven nodes make 63 walks, one group of 32 and one of 31.
    for (const uint32_t node : nodes) walks.push_back({key, node});
  }
  ASSERT_GT(walks.size(), GramDb::kGramWalkGroup);
  std::vector<std::array<GramMatch, kGramMaxMatches>> results(walks.size());
  // Starting from 99 shows that the search sets the count to 0 itself, even for walks it skips
  // because of an empty key or a start outside the array.
  std::vector<size_t> filled(walks.size(), 99);
  g.common_prefix_search_walks(walks, results, filled);
  for (size_t i = 0; i < walks.size(); ++i) {
    std::array<GramMatch, kGramMaxMatches> one{};
    const size_t n = g.common_prefix_search(walks[i].key, walks[i].start, one);
    ASSERT_EQ(filled[i], n) << walks[i].key << " from node " << walks[i].start;
    for (size_t m = 0; m < n; ++m) EXPECT_EQ(results[i][m], one[m]) << walks[i].key << " from node " << walks[i].start;
  }
}

TEST(GramDbQuery, ReportsOnlyTheFirstEightPrefixes) {
  kavelune::testing::TempDir dir;
  std::vector<std::pair<std::string, int32_t>> entries;
  for (int n = 1; n <= 10; ++n) entries.emplace_back(std::string(n, 'k'), n * 10);
  auto image = tools::build_gram_image(entries);
  ASSERT_TRUE(image);
  auto db = open_bytes(dir, *image);
  ASSERT_TRUE(db) << db.error().message;
  std::array<GramMatch, kGramMaxMatches> out{};
  ASSERT_EQ((*db)->common_prefix_search(std::string(12, 'k'), 0, out), 8u);
  // The i-th match is the key of i + 1 letters, from value 10 at length 1 to value 80 at length 8;
  // the values 90 and 100 further along are left out.
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(out[i], (GramMatch{static_cast<int32_t>(10 * (i + 1)), i + 1}));
}

TEST(GramDbQuery, AnEmptyArrayFindsNothing) {
  kavelune::testing::TempDir dir;
  // One unit whose offset points outside the array: every walk leaves it.
  std::string bytes = header_gram_db_test("Rime::Grammar/1.0", 1, 4);
  // Bit 9 is clear, so the offset is 5 unscaled. For "a" (0x61) the next node is 0 ^ 5 ^ 0x61 =
  // 100, far beyond the single unit, and both searches must stop before reading it.
  const uint32_t root = 5u << 10;
  bytes.append(reinterpret_cast<const char*>(&root), 4);
  auto db = open_bytes(dir, bytes);
  ASSERT_TRUE(db) << db.error().message;
  std::array<GramMatch, kGramMaxMatches> out{};
  EXPECT_FALSE((*db)->exact_match("a"));
  EXPECT_EQ((*db)->common_prefix_search("abc", 0, out), 0u);
}

}  // namespace
}  // namespace kavelune::lexicon
