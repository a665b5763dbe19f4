/*
 * Checks comment dictionaries from parsing to lookup, using files written to a temporary folder.
 * mount offers the same entries as a mapped cache file or as an in-memory index, so the main
 * lookup cases can demand equal answers of both. Damaged files are put together byte by byte on
 * top of header, which supplies the first 24 bytes. The log is captured where a message is part of
 * the expected result.
 */
#include "kavelune/lexicon/comment_dict.h"

#include <gtest/gtest.h>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"
#include "kavelune/lexicon/lexicon_testing.h"

namespace kavelune::lexicon {
namespace {

using testing::LogCapture;
using testing::write_text;

// Writes to the same name each time, so the cases of a test replace one another's file. On an
// error it records a failure and returns an empty list, which lets the remaining cases run.
std::vector<CommentEntry> load(const kavelune::testing::TempDir& dir, std::string_view text) {
  const auto path = dir / "c.dict.yaml";
  write_text(path, text);
  auto entries = load_comment_source(path);
  EXPECT_TRUE(entries) << entries.error().message;
  return entries.value_or(std::vector<CommentEntry>{});
}

TEST(LoadCommentSource, ReadsTheDeclaredColumns) {
  kavelune::testing::TempDir dir;
  struct Case {
    std::string name, text;
    std::vector<CommentEntry> want;
  };
  // In the block list "词" gets an empty code because its trailing tab is trimmed, "空" has an empty
  // comment and "短" no comment field, so both are skipped, and the field after "cd" belongs to no
  // column. Without a header a third field is not taken as a code.
  const Case cases[] = {
      {"no header", "苹果\t一种水果\n# note\n\n香蕉\t黄色水果\textra\n", {{"苹果", "一种水果", ""}, {"香蕉", "黄色水果", ""}}},
      {"leading dots", "...\n苹果\t水果\n", {{"苹果", "水果", ""}}},
      {"flow list", "---\nname: x\ncolumns: [code, text, comment]  # order\n...\nps\t苹果\t水果\n", {{"苹果", "水果", "ps"}}},
      {"block list",
       "---\ncolumns:\n  - text\n\n  - comment # gloss\n  - code\nsort: by_weight\n...\r\n"
       "词\t释义\t\n空\t\tc\n短\n长\t义\tcd\textra\n",
       {{"词", "释义", ""}, {"长", "义", "cd"}}},
      {"indented columns ignored", "---\n  columns: [comment, text]\n...\na\tb\n", {{"a", "b", ""}}},
      {"only first declaration", "---\ncolumns: [comment, text]\ncolumns: [text, comment]\n...\na\tb\n", {{"b", "a", ""}}},
      {"trailing white space", "a\tb  \r\n", {{"a", "b", ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(load(dir, c.text), c.want) << c.name;
}

TEST(LoadCommentSource, SkipsADeclarationWithoutTextOrComment) {
  kavelune::testing::TempDir dir;
  LogCapture log;
  EXPECT_TRUE(load(dir, "---\ncolumns: [text, code]\n...\na\tb\n").empty());
  // An empty list is still a declaration: falling back to the default columns would wrongly read
  // "a" and "b" as an entry.
  EXPECT_TRUE(load(dir, "---\ncolumns: []\n...\na\tb\n").empty());
  EXPECT_EQ(log.count("的 columns 声明缺 text 或 comment，整库跳过"), 2u);
  EXPECT_FALSE(load_comment_source(dir / "missing.txt"));
  EXPECT_EQ(log.count("读取注释库失败"), 1u);
}

// Gives a list of one source. If opening fails, the failure is recorded and a null dictionary is
// mounted, which the lookups treat as empty.
std::vector<CommentSource> mount(const kavelune::testing::TempDir& dir, const std::vector<CommentEntry>& entries,
                                 bool mapped, const std::string& name = "c.qcmt") {
  if (!mapped) return {std::make_shared<const CommentIndex>(build_comment_index(entries))};
  const auto path = dir / name;
  EXPECT_TRUE(write_comment_dict(entries, path));
  auto dict = CommentDict::open(path);
  EXPECT_TRUE(dict) << dict.error().message;
  return {dict.value_or(nullptr)};
}

TEST(LookupComments, FindsByCodeTextAndCase) {
  kavelune::testing::TempDir dir;
  // After sorting, "中" forms a run with the codes a, b and c, as "dup" repeats code a. "zhong1" is
  // the answer by text because it is the first non-empty comment of that run.
  const std::vector<CommentEntry> entries = {
      {"中", "zhong1", "a"}, {"中", "dup", "a"}, {"中", "zhong4", "b"}, {"中", "", "c"},
      {"apple", "苹果", ""},  {"Bob", "人名", ""}, {"USA", "美国", ""},  {"中国", "国家", ""},
  };
  for (const bool mapped : {true, false}) {
    const auto sources = mount(dir, entries, mapped);
    struct Case {
      std::string text, code, want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"中", "b", "zhong4"},
             {"中", "a", "zhong1"},  // the later duplicate code is dropped
             {"中", "", "zhong1"},
             {"中", "c", "zhong1"},  // an empty comment for the code falls back to the text
             {"中", "zz", "zhong1"},
             {"中国", "", "国家"},
             {"中文", "", ""},
             {"APPLE", "", "苹果"},  // all lower
             {"bob", "", "人名"},    // capitalised
             {"usa", "", "美国"},    // all upper
             {"", "", ""},
         }) {
      EXPECT_EQ(lookup_comments(sources, c.text, c.code), c.want) << c.text << "/" << c.code << " mapped=" << mapped;
    }
  }
  EXPECT_EQ(lookup_comments({}, "中", ""), "");
}

TEST(LookupComments, TriesSourcesInOrder) {
  kavelune::testing::TempDir dir;
  // The first source has "字" with code x but no comment, so neither the search by code nor the one
  // by text may stop there.
  auto first = mount(dir, {{"字", "", "x"}, {"词", "first", ""}}, true, "a.qcmt");
  const auto second = mount(dir, {{"字", "second", ""}, {"字", "coded", "x"}}, false);
  first.insert(first.end(), second.begin(), second.end());
  EXPECT_EQ(lookup_comments(first, "字", "x"), "coded");
  // By text alone the second source answers with the first entry of its run, although "coded"
  // stands in the same run.
  EXPECT_EQ(lookup_comments(first, "字", ""), "second");
  EXPECT_EQ(lookup_comments(first, "词", ""), "first");
}

TEST(WriteCommentDict, DropsOverlongTextsThatTheIndexKeeps) {
  kavelune::testing::TempDir dir;
  LogCapture log;
  // Past the 65535 bytes a 16-bit length can hold, but well within the 32-bit lengths of the
  // index.
  const std::string long_text(70000, 'x');
  const std::vector<CommentEntry> entries = {{long_text, "long", ""}, {"b", "short", ""}};
  // The folder "sub" does not exist yet, so the writer has to create it.
  const auto written = write_comment_dict(entries, dir / "sub" / "c.qcmt");
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ(*written, 1u);
  EXPECT_EQ(log.count("注释库有 1 条词条/编码超长（>64KB），已跳过"), 1u);
  EXPECT_EQ(log.count("Wrote comment dict: 1 entries"), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir / "sub" / "c.qcmt.tmp"));
  const auto index = std::make_shared<const CommentIndex>(build_comment_index(entries));
  EXPECT_EQ(index->records.size(), 2u);
  EXPECT_EQ(lookup_comments(std::vector<CommentSource>{index}, long_text, ""), "long");
}

std::string header(uint32_t version, uint32_t count, uint32_t entries, uint32_t pool) {
  // The final zero brings the header to 24 bytes. An empty dictionary therefore has both its
  // records and its pool at 24, which is also the file's length.
  std::string out = "QCMT";
  for (uint32_t v : {version, count, entries, pool, 0u}) out.append(reinterpret_cast<const char*>(&v), 4);
  return out;
}

TEST(CommentDictOpen, RefusesDamagedFiles) {
  kavelune::testing::TempDir dir;
  struct Case {
    std::string name, bytes, error;
  };
  // The values 1, 0, 24, 24 would be accepted, and the cases depart from them in one respect each.
  // One entry at 24 needs a file of 36 bytes; 0x15555556 entries need 4294967304 bytes, 8 more
  // than 32 bits can count.
  const Case cases[] = {
      {"empty", "", "comment qcmt too short"},
      {"23 bytes", header(1, 0, 24, 24).substr(0, 23), "comment qcmt too short"},
      {"magic", "QCMX" + header(1, 0, 24, 24).substr(4), "invalid comment magic"},
      {"version 2", header(2, 0, 24, 24), "unsupported comment version: 2"},
      {"entries past the end", header(1, 1, 24, 24), "comment qcmt offsets out of range"},
      {"count wraps 32 bits", header(1, 0x15555556, 24, 24), "comment qcmt offsets out of range"},
      {"pool past the end", header(1, 0, 24, 25), "comment qcmt offsets out of range"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto path = dir / ("f" + std::to_string(n++) + ".qcmt");
    write_text(path, c.bytes);
    const auto dict = CommentDict::open(path);
    ASSERT_FALSE(dict) << c.name;
    EXPECT_EQ(dict.error().message, c.error) << c.name;
  }
}

TEST(CommentDictOpen, TreatsBrokenEntriesAsAbsent) {
  kavelune::testing::TempDir dir;
  // Entry 0 "a"->"x" is fine; entry 1 points past the pool; entry 2 "c" has a comment that is not UTF-8.
  std::string bytes = header(1, 3, 24, 60);
  // The parameters follow the record's layout, 12 bytes in all. Three records put the pool at 24 +
  // 3 * 12 = 60, the offset given to header above.
  const auto entry = [&](uint32_t offset, uint16_t text, uint16_t code, uint32_t comment) {
    bytes.append(reinterpret_cast<const char*>(&offset), 4);
    bytes.append(reinterpret_cast<const char*>(&text), 2);
    bytes.append(reinterpret_cast<const char*>(&code), 2);
    bytes.append(reinterpret_cast<const char*>(&comment), 4);
  };
  entry(0, 1, 0, 1);
  entry(100, 1, 0, 1);
  entry(2, 1, 0, 1);
  bytes += "axc\xff";
  const auto path = dir / "broken.qcmt";
  write_text(path, bytes);
  auto dict = CommentDict::open(path);
  ASSERT_TRUE(dict) << dict.error().message;
  EXPECT_TRUE((*dict)->entry(0));
  EXPECT_FALSE((*dict)->entry(1));
  EXPECT_FALSE((*dict)->entry(2));
  // Index 3 equals the count and is refused before any byte is read.
  EXPECT_FALSE((*dict)->entry(3));
  const std::vector<CommentSource> sources{*dict};
  // The search looks at entry 1 first, cannot read it and turns left to entry 0, so "a" is found
  // beside a broken neighbour.
  EXPECT_EQ(lookup_comments(sources, "a", ""), "x");
  EXPECT_EQ(lookup_comments(sources, "c", ""), "");
}

TEST(CommentDictOpen, SharesAnUnchangedFileAndRereadsARewrittenOne) {
  kavelune::testing::TempDir dir;
  const auto path = dir / "c.qcmt";
  ASSERT_TRUE(write_comment_dict({{"a", "one", ""}}, path));
  auto first = CommentDict::open(path);
  auto again = CommentDict::open(path);
  ASSERT_TRUE(first && again);
  // The same pointer, not just equal content, shows that the second open was answered by the
  // registry.
  EXPECT_EQ(first->get(), again->get());
#ifdef _WIN32
  // Windows refuses to replace a mapped file: the caller falls back to the in-memory image
  // until the old mapping is let go.
  EXPECT_FALSE(write_comment_dict({{"a", "two", ""}}, path));
  first->reset();
  again->reset();
#endif
  // "two" is as long as "one", so the file's size does not give the change away. The writer's
  // removal of the registration makes the next open map the file whatever its stamp.
  ASSERT_TRUE(write_comment_dict({{"a", "two", ""}}, path));
  auto rewritten = CommentDict::open(path);
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(lookup_comments(std::vector<CommentSource>{*rewritten}, "a", ""), "two");
#ifndef _WIN32
  EXPECT_EQ(lookup_comments(std::vector<CommentSource>{*first}, "a", ""), "one");  // the old mapping lives on
#endif
}

TEST(CommentCachePath, NamesTheCacheAfterStemAndFolder) {
  const std::filesystem::path cache = "/cache";
  const auto a = comment_cache_path(cache, "/data/schemas/idioms.dict.yaml");
  const auto b = comment_cache_path(cache, "/user/schemas/idioms.dict.yaml");
  EXPECT_EQ(a.filename(), "idioms.qcmt");
  // Exactly one folder lies between the cache root and the file.
  EXPECT_EQ(a.parent_path().parent_path(), cache);
  EXPECT_TRUE(path_to_utf8(a.parent_path().filename()).starts_with("schemas-")) << a;
  EXPECT_NE(a, b);  // same names in different folders
  // The "." is normalised away before hashing, so both spellings name one cache.
  EXPECT_EQ(a, comment_cache_path(cache, "/data/schemas/./idioms.dict.yaml"));
  EXPECT_EQ(comment_cache_path(cache, "/data/x.txt").filename(), "x.qcmt");
  EXPECT_EQ(comment_cache_path(cache, "/data/y").filename(), "y.qcmt");
  // The last extension goes first, then the remaining ".dict" as a whole, which leaves an empty
  // stem.
  EXPECT_EQ(comment_cache_path(cache, "/data/.dict.yaml").filename(), ".qcmt");
  // A path that ends in a slash has no file name, so the fixed stem is used.
  EXPECT_EQ(comment_cache_path(cache, "/data/").filename(), "comment.qcmt");
  // A relative source with ".." never leads out of the cache folder.
  const auto up = comment_cache_path(cache, "../../x.dict.yaml");
  EXPECT_EQ(up.parent_path().parent_path(), cache);
}

}  // namespace
}  // namespace kavelune::lexicon
