#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <set>

#include "kavelune/base/test_dir.h"
#include "kavelune/base/text_hash.h"
#include "kavelune/lexicon/lexicon_testing.h"
#include "kavelune/lexicon/qdat_file.h"
#include "kavelune/lexicon/qdat_writer.h"
#include "kavelune/lexicon/system_dict.h"
#include "kavelune/platform/platform_testing.h"

namespace kavelune::lexicon {
namespace {

using testing::code_map;
using testing::LogCapture;

std::vector<KeyGroup> groups_of(const CodeMap& map) {
  std::vector<KeyGroup> groups;
  for (const auto& [code, entries] : map) groups.push_back({code, entries});
  return groups;
}

Result<void> write_map(const std::filesystem::path& path, const CodeMap& map, const CodeMap* abbrev = nullptr) {
  StringPool pool;
  const auto main_groups = groups_of(map);
  auto main = build_qdat_image(main_groups, pool);
  if (!main) return fail(main.error());
  const auto main_max = compute_node_max_weights(*main);
  if (!abbrev) return write_qdat_file(path, {*main, main_max}, std::nullopt, pool);
  const auto abbrev_groups = groups_of(*abbrev);
  auto second = build_qdat_image(abbrev_groups, pool);
  if (!second) return fail(second.error());
  const auto second_max = compute_node_max_weights(*second);
  return write_qdat_file(path, {*main, main_max}, QdatTrieInput{*second, second_max}, pool);
}

// The same file with the main trie's prefix lists, at most caps[d] entries for a code of d bytes.
Result<void> write_listed(const std::filesystem::path& path, const CodeMap& map, std::span<const uint32_t> caps) {
  StringPool pool;
  const auto groups = groups_of(map);
  auto image = build_qdat_image(groups, pool);
  if (!image) return fail(image.error());
  const auto max_weight = compute_node_max_weights(*image);
  const QdatPrefixLists lists = compute_prefix_lists(*image, max_weight, caps);
  return write_qdat_file(path, {*image, max_weight}, std::nullopt, pool, &lists);
}

std::shared_ptr<const QdatFile> open_ok(const std::filesystem::path& path) {
  auto file = QdatFile::open(path);
  EXPECT_TRUE(file) << file.error().message;
  return file ? *file : nullptr;
}

std::vector<std::string> texts(const std::vector<DictEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.code + ":" + e.text);
  return out;
}

TEST(BuildQdatImage, LaysOutTheTrie) {
  const CodeMap map = code_map({{"a", "甲", 5}, {"ab", "乙", -5}, {"ab", "乙", -5}, {"b", "甲", 7}, {"", "空", 1}});
  StringPool pool;
  const auto groups = groups_of(map);
  auto image = build_qdat_image(groups, pool);
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->alphabet_size, 2u);
  EXPECT_EQ(image->alphabet['a'], 1);
  EXPECT_EQ(image->alphabet['b'], 2);
  EXPECT_EQ(image->alphabet[0], 0);
  EXPECT_EQ(image->alphabet['c'], -1);
  // Keys "", a, ab, b: the empty code ends at the root; the terminals hold -(index + 1).
  const auto& base = image->base;
  const auto& check = image->check;
  const int32_t root = base[0];
  EXPECT_EQ(check[root], 0);
  EXPECT_EQ(base[root], -1);
  const int32_t a = root + 1, b = root + 2;
  EXPECT_EQ(check[a], 0);
  EXPECT_EQ(check[b], 0);
  EXPECT_EQ(check[base[a]], a);
  EXPECT_EQ(base[base[a]], -2);
  const int32_t ab = base[a] + 2;
  EXPECT_EQ(check[ab], a);
  EXPECT_EQ(base[base[ab]], -3);
  EXPECT_EQ(base[base[b]], -4);
  // The same text is pooled once, in first-occurrence order.
  EXPECT_EQ(pool.bytes(), "空甲乙");
  EXPECT_EQ(image->entries[1].text_offset, image->entries[4].text_offset);
  EXPECT_EQ(image->keys[2].entry_offset, 2u * kQdatEntryRecordSize);
  EXPECT_EQ(image->keys[2].count, 2u);

  const auto max = compute_node_max_weights(*image);
  EXPECT_EQ(max[0], 7);
  EXPECT_EQ(max[a], 5);
  EXPECT_EQ(max[ab], -5);  // all entries -5: not the empty marker
  EXPECT_EQ(max[base[ab]], -5);
}

TEST(BuildQdatImage, RefusesWhatTheFileCannotHold) {
  const std::vector<CodeTableEntry> many(65536, CodeTableEntry{"字", 0, 1, 0});
  const std::vector<CodeTableEntry> one{{std::string(65536, 'x'), 0, 1, 0}};
  const std::vector<CodeTableEntry> fine{{"字", 0, 1, 0}};
  const std::string nul("a\0b", 3);
  struct Case {
    const char* why;
    std::vector<KeyGroup> groups;
  };
  const Case cases[] = {
      {"65536 entries under one code", {{"a", many}}},
      {"a text of 65536 bytes", {{"a", one}}},
      {"codes out of order", {{"b", fine}, {"a", fine}}},
      {"a repeated code", {{"a", fine}, {"a", fine}}},
      {"a NUL byte in a code", {{nul, fine}}},
  };
  for (const Case& c : cases) {
    StringPool pool;
    EXPECT_FALSE(build_qdat_image(c.groups, pool)) << c.why;
  }
  StringPool pool;
  const std::vector<CodeTableEntry> most(65535, CodeTableEntry{"字", 0, 1, 0});
  const std::vector<KeyGroup> at_limit{{"a", most}};
  EXPECT_TRUE(build_qdat_image(at_limit, pool));
}

TEST(QdatFile, RejectsDamagedHeaders) {
  kavelune::testing::TempDir dir;
  const auto header = [](std::string_view magic, uint32_t version, std::array<uint32_t, 10> fields) {
    std::string out(magic);
    out.append(reinterpret_cast<const char*>(&version), 4);
    for (uint32_t f : fields) out.append(reinterpret_cast<const char*>(&f), 4);
    return out;
  };
  struct Case {
    const char* name;
    std::string bytes;
    std::string want;
  };
  const Case cases[] = {
      {"short", std::string(47, 'Q'), "qdat too short"},
      {"magic", header("ABCD", 6, {}), "invalid qdat magic: [65, 66, 67, 68]"},
      {"zeros", std::string(48, '\0'), "invalid qdat magic: [0, 0, 0, 0]"},
      {"version", header("QDAT", 5, {}), "qdat version mismatch: file=5, expected=6 (需重建缓存)"},
      {"offsets", header("QDAT", 6, {0, 0, 48, 48, 48, 48, 0, 0, 0, 48}), "qdat offsets out of range"},
      {"units", header("QDAT", 6, {0x40000000, 0, 48, 48, 48, 48, 0, 0, 0, 0}), "qdat offsets out of range"},
      {"pool", header("QDAT", 6, {0, 0, 48, 48, 48, 0xFFFFFFFF, 0, 0, 0, 0}) + std::string(1028, '\0'),
       "qdat offsets out of range"},
  };
  for (const Case& c : cases) {
    const auto path = dir / (std::string(c.name) + ".qdat");
    testing::write_text(path, c.bytes);
    auto file = QdatFile::open(path);
    ASSERT_FALSE(file) << c.name;
    EXPECT_EQ(file.error().message, c.want) << c.name;
  }
  EXPECT_FALSE(QdatFile::open(dir / "missing.qdat"));
}

TEST(QdatFile, ADamagedAbbreviationSectionIsLeftOut) {
  kavelune::testing::TempDir dir;
  const auto path = dir / "a.qdat";
  const CodeMap map = code_map({{"nihao", "你好", 5}});
  const CodeMap abbrev = code_map({{"nh", "你好", 5}});
  ASSERT_TRUE(write_map(path, map, &abbrev));
  {
    auto file = open_ok(path);
    ASSERT_TRUE(file && file->abbreviation_trie());
    EXPECT_EQ(texts(file->lookup_exact(*file->abbreviation_trie(), "nh")), std::vector<std::string>{"nh:你好"});
  }
  // Point the abbreviation offset 10 bytes before the end of the file.
  std::string bytes = testing::read_text(path);
  const auto at = static_cast<uint32_t>(bytes.size() - 10);
  std::memcpy(bytes.data() + 32, &at, 4);
  testing::write_text(path, bytes);
  QdatFile::forget(path);
  LogCapture log;
  auto file = open_ok(path);
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->abbreviation_trie());
  EXPECT_EQ(texts(file->lookup_exact(file->main_trie(), "nihao")), std::vector<std::string>{"nihao:你好"});
  EXPECT_EQ(log.count("Opened qdat: " + path.string() + " (1 keys, dat_size="), 1u);
  EXPECT_EQ(log.count("abbrev=false)"), 1u);
}

TEST(QdatFile, SharesOneInstancePerUnchangedFile) {
  kavelune::testing::TempDir dir;
  const auto path = dir / "s.qdat";
  ASSERT_TRUE(write_map(path, code_map({{"a", "甲", 1}})));
  LogCapture log;
  auto first = open_ok(path);
  auto second = open_ok(path);
  EXPECT_EQ(first, second);
  EXPECT_EQ(log.count("Opened qdat"), 1u);
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::hours(1));
  auto third = open_ok(path);
  EXPECT_NE(first, third);
  EXPECT_EQ(log.count("Opened qdat"), 2u);
}

TEST(QdatFile, RebuildingWhileAnOldMappingIsInUse) {
  // Windows refuses to replace a mapped file; the writer must still get the new one in place.
  kavelune::testing::TempDir dir;
  const auto path = dir / "live.qdat";
  ASSERT_TRUE(write_map(path, code_map({{"a", "旧", 1}})));
  auto old = open_ok(path);
  ASSERT_TRUE(old);
  for (const char* text : {"新", "再新"}) {
    const auto written = write_map(path, code_map({{"a", text, 1}}));
    ASSERT_TRUE(written) << written.error().message;
    auto fresh = open_ok(path);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(texts(fresh->lookup_exact(fresh->main_trie(), "a")), std::vector<std::string>{std::string("a:") + text});
  }
  EXPECT_EQ(texts(old->lookup_exact(old->main_trie(), "a")), std::vector<std::string>{"a:旧"});
  old.reset();
  ASSERT_TRUE(write_map(path, code_map({{"a", "末", 1}})));
  // Nothing but the cache is left once no old mapping holds a moved-aside file.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"live.qdat"});
}

TEST(WriteQdatFile, AFailedRenameLeavesNoTemporaryAndKeepsTheTarget) {
  kavelune::testing::TempDir dir;
  const auto target = dir / "busy.qdat";
  std::filesystem::create_directories(target / "inside");
  EXPECT_FALSE(write_map(target, code_map({{"a", "甲", 1}})));
  EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 0u);
  // The folder cannot be created under a file: nothing is written.
  testing::write_text(dir / "plain", "x");
  EXPECT_FALSE(write_map(dir / "plain" / "x.qdat", code_map({{"a", "甲", 1}})));
}

// The cache folder is the user's: a link of any kind at the compiled file's name or at a
// moved-aside name is replaced or removed as a name, or the write refuses; what it points at
// stays as it was.
TEST(WriteQdatFile, NeverWritesOrDeletesThroughALink) {
  using platform::testing::LinkRow;
  for (const LinkRow row : platform::testing::kLinkRows) {
    for (const char* name : {"live.qdat", "live.qdat.old.1.2"}) {
      SCOPED_TRACE(std::string(platform::testing::row_name(row)) + " at " + name);
      kavelune::testing::TempDir dir;
      const auto cache = dir / "cache";
      platform::testing::LinkScene scene(row, cache / name, dir / "outside");
      if (row == LinkRow::Junction && !scene.made()) continue;  // none on POSIX or Wine 8
      ASSERT_TRUE(scene.made());
      const Result<void> written = write_map(cache / "live.qdat", code_map({{"a", "甲", 1}}));
      EXPECT_TRUE(scene.outside_untouched());
      if (written) {
        auto file = open_ok(cache / "live.qdat");
        ASSERT_TRUE(file);
        EXPECT_EQ(texts(file->lookup_exact(file->main_trie(), "a")), std::vector<std::string>{"a:甲"});
      }
      if (std::string_view(name) != "live.qdat") {
        EXPECT_TRUE(written) << written.error().message;
        // Swept as a name, or kept where the system cannot remove a link without its target.
        if (platform::entry_kind(scene.entry()) == platform::EntryKind::Link) { EXPECT_FALSE(platform::links_removable()); }
      }
    }
  }
}

TEST(WriteQdatFile, IsByteIdenticalOnRebuild) {
  kavelune::testing::TempDir dir;
  const CodeMap map = code_map({{"ab", "甲", 1}, {"b", "乙", 2}, {"abc", "甲", 3}, {"zz", "丙", -1}});
  ASSERT_TRUE(write_map(dir / "1.qdat", map));
  ASSERT_TRUE(write_map(dir / "2.qdat", map));
  EXPECT_EQ(testing::read_text(dir / "1.qdat"), testing::read_text(dir / "2.qdat"));
}

class QdatLookups : public ::testing::Test {
 protected:
  void SetUp() override {
    map_ = code_map({{"a", "甲", 5, 0b1},
                     {"ab", "乙", 9},
                     {"b", "丙", 7},
                     {"bc", "丁", 7},
                     {"bd", "戊", 7, 0b111},
                     {"bd", "己", 7, 0b11},
                     {"", "空", 2}});
    ASSERT_TRUE(write_map(dir_ / "l.qdat", map_));
    file_ = open_ok(dir_ / "l.qdat");
    ASSERT_TRUE(file_);
    mem_ = std::make_shared<const MemDict>(ParsedCodeTable{map_, 7});
  }
  kavelune::testing::TempDir dir_;
  CodeMap map_;
  std::shared_ptr<const QdatFile> file_;
  std::shared_ptr<const MemDict> mem_;
};

TEST_F(QdatLookups, BestFirstCompletionStopsOnItsBound) {
  const Completions one = file_->top_completions("", 1);
  EXPECT_EQ(texts(one.entries), std::vector<std::string>{"ab:乙"});
  EXPECT_EQ(one.nodes_expanded, 3u);  // root, a, ab: the b subtree's bound 7 is below 9

  // Equal weights: order first, then code order.
  EXPECT_EQ(texts(file_->top_completions("b", 10).entries),
            (std::vector<std::string>{"b:丙", "bc:丁", "bd:戊", "bd:己"}));
  EXPECT_EQ(texts(file_->top_completions("b", 10, 2).entries), (std::vector<std::string>{"b:丙", "bc:丁", "bd:己"}));
  EXPECT_TRUE(file_->top_completions("a", 0).entries.empty());
  EXPECT_TRUE(file_->top_completions("x", 5).entries.empty());
  EXPECT_TRUE(file_->top_completions("abc", 5).entries.empty());
}

TEST(QdatTexts, ATextThatIsNotValidUtf8ReadsAsEmpty) {
  kavelune::testing::TempDir dir;
  // A pool with a broken text in it: every text is checked on its own.
  ASSERT_TRUE(write_map(dir / "broken.qdat", code_map({{"a", "甲", 1}, {"b", "\xff\xfe", 1}, {"c", "乙", 1}})));
  const auto broken = open_ok(dir / "broken.qdat");
  ASSERT_TRUE(broken);
  EXPECT_EQ(texts(broken->lookup_exact(broken->main_trie(), "a")), std::vector<std::string>{"a:甲"});
  EXPECT_EQ(texts(broken->lookup_exact(broken->main_trie(), "b")), std::vector<std::string>{"b:"});
  EXPECT_EQ(texts(broken->lookup_exact(broken->main_trie(), "c")), std::vector<std::string>{"c:乙"});

  // A valid pool, and a record moved to start inside a character: the text's edges give it away.
  ASSERT_TRUE(write_map(dir / "moved.qdat", code_map({{"a", "甲乙", 1}})));
  std::string bytes = testing::read_text(dir / "moved.qdat");
  uint32_t entries = 0;
  std::memcpy(&entries, bytes.data() + 24, 4);
  bytes[entries] = static_cast<char>(bytes[entries] + 1);  // text offset one byte on
  uint16_t length = 3;
  std::memcpy(bytes.data() + entries + 4, &length, 2);
  testing::write_text(dir / "moved.qdat", bytes);
  QdatFile::forget(dir / "moved.qdat");
  const auto moved = open_ok(dir / "moved.qdat");
  ASSERT_TRUE(moved);
  EXPECT_EQ(texts(moved->lookup_exact(moved->main_trie(), "a")), std::vector<std::string>{"a:"});
}

TEST(QdatSyllableLimit, CodesTooLongForTheLimitAreNotSearched) {
  // Syllables of at most two letters: under a limit of two syllables no code past four letters
  // can pass, so the long words below "ab" are never expanded; the answer stays the same.
  kavelune::testing::TempDir dir;
  CodeMap map = code_map({{"ab", "甲", 5, 0b1},
                          {"abc", "乙", 4, 0b101},
                          {"abcd", "丙", 3, 0b101},
                          {"abcdef", "丁", 9, 0b10101},
                          {"abcdefgh", "戊", 9, 0b1010101},
                          {"abcdefghij", "己", 9, 0b101010101}});
  ASSERT_TRUE(write_map(dir / "p.qdat", map));
  const auto file = open_ok(dir / "p.qdat");
  ASSERT_TRUE(file);
  const Completions limited = file->top_completions("ab", 10, 2);
  EXPECT_EQ(texts(limited.entries), (std::vector<std::string>{"ab:甲", "abc:乙", "abcd:丙"}));
  EXPECT_EQ(limited.nodes_expanded, 3u);  // ab, abc, abcd
  EXPECT_EQ(texts(file->top_completions("ab", 10, 3).entries),
            (std::vector<std::string>{"abcdef:丁", "ab:甲", "abc:乙", "abcd:丙"}));

  // An entry without a mask passes any limit, so its file gets no length bound.
  map["abcdefghijkl"].push_back({"庚", 0, 1, 0});
  ASSERT_TRUE(write_map(dir / "q.qdat", map));
  const auto irregular = open_ok(dir / "q.qdat");
  ASSERT_TRUE(irregular);
  EXPECT_EQ(texts(irregular->top_completions("ab", 10, 2).entries),
            (std::vector<std::string>{"ab:甲", "abc:乙", "abcd:丙", "abcdefghijkl:庚"}));
}

TEST_F(QdatLookups, MappedAndInMemoryAnswerAlike) {
  const SystemDict mapped("d", 0, Mapped{file_});
  const SystemDict memory("d", 0, InMemory{mem_});
  for (const char* code : {"", "a", "ab", "abc", "b", "bd", "x", "\xff"}) {
    // 300 and 301 lie on either side of the largest one-letter answer kept in memory.
    for (uint32_t limit : {0u, 1u, 2u, 3u, 10u, 64u, 65u, 300u, 301u}) {
      EXPECT_EQ(mapped.lookup(code, limit), memory.lookup(code, limit)) << code << " " << limit;
      EXPECT_EQ(mapped.lookup_prefix(code, limit), memory.lookup_prefix(code, limit)) << code << " " << limit;
    }
    EXPECT_EQ(mapped.has_longer_code(code), memory.has_longer_code(code)) << code;
  }
  EXPECT_TRUE(mapped.lookup_prefix("a", 0).empty());
  EXPECT_EQ(mapped.lookup("bd", 0).size(), 2u);
  EXPECT_FALSE(mapped.has_longer_code("ab"));  // a complete key only
  EXPECT_TRUE(mapped.has_longer_code("a"));
  EXPECT_TRUE(mapped.has_longer_code(""));

  std::vector<std::string> a, b;
  mapped.for_each_entry([&](std::string_view code, std::string_view text, int32_t w) {
    a.push_back(fmt::format("{}:{}:{}", code, text, w));
  });
  memory.for_each_entry([&](std::string_view code, std::string_view text, int32_t w) {
    b.push_back(fmt::format("{}:{}:{}", code, text, w));
  });
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.size(), 7u);
  EXPECT_EQ(a.front(), ":空:2");
}

TEST_F(QdatLookups, EveryCandidateCarriesTheAnswerOfTheTableTest) {
  SystemDict mapped("d", 0, Mapped{file_});
  SystemDict memory("d", 0, InMemory{mem_});
  const SystemDict untested("d", 0, Mapped{file_});
  const TextTest test{7, [](std::string_view text) { return text == "乙" || text == "戊"; }};
  mapped.mark_texts(test);
  memory.mark_texts(test);
  for (const SystemDict* dict : {&mapped, &memory}) {
    for (const char* code : {"", "a", "ab", "b", "bd"}) {
      std::vector<Candidate> found = dict->lookup(code, 0);
      for (auto mode : {LookupMode::exact, LookupMode::prefix}) {
        auto more = dict->lookup_merged(code, 10, mode);
        found.insert(found.end(), more.begin(), more.end());
      }
      auto prefixed = dict->lookup_prefix(code, 10);
      found.insert(found.end(), prefixed.begin(), prefixed.end());
      for (const Candidate& c : found) {
        EXPECT_EQ(marked_answer(c.text_mark, quick_text_key(c.text), 7), test.test(c.text)) << code << " " << c.text;
        // Another test's serial, or another text, reads no answer from the mark.
        EXPECT_EQ(marked_answer(c.text_mark, quick_text_key(c.text), 8), std::nullopt) << c.text;
        EXPECT_EQ(marked_answer(c.text_mark, quick_text_key(c.text + "x"), 7), std::nullopt) << c.text;
      }
    }
  }
  for (const Candidate& c : untested.lookup_prefix("", 10)) EXPECT_EQ(c.text_mark, 0u) << c.text;
}

TEST(SystemDict, MergedAnswersFromTheFileEqualThoseFromMemoryAndTheGeneralMerge) {
  // Texts repeated under longer and shorter codes, several entries a code, and codes that share
  // their first letters: a merged answer straight from the file names every code by its key, so
  // a code spelled wrong, or two codes taken for one, shows here against the parsed table and
  // against merging the plain answer.
  const CodeMap map = code_map({{"abcd", "工", 90},
                                {"ab", "工", 40},
                                {"a", "工", 10},
                                {"abc", "甲", 90},
                                {"ba", "甲", 90},
                                {"aa", "乙", 70},
                                {"aab", "乙", 70},
                                {"aab", "丙", 70},
                                {"b", "丙", 60},
                                {"bb", "丁", 60},
                                {"bba", "丙", 5},
                                {"aba", "戊", 30},
                                {"ab", "戊", 30},
                                {"abcd", "戊", 2},
                                {"a", "己", 0},
                                {"abd", "工", 90}});
  kavelune::testing::TempDir dir;
  ASSERT_TRUE(write_map(dir / "m.qdat", map));
  const auto file = open_ok(dir / "m.qdat");
  ASSERT_TRUE(file);
  const auto mem = std::make_shared<const MemDict>(ParsedCodeTable{map, 16});
  for (const std::string code : {"", "a", "b", "aa", "ab", "aab", "abc", "abcd", "x"}) {
    for (const uint32_t limit : {0u, 1u, 2u, 3u, 5u, 50u, 300u, 301u}) {
      for (const LookupMode mode : {LookupMode::exact, LookupMode::prefix}) {
        SCOPED_TRACE(fmt::format("{} {} {}", code, limit, static_cast<int>(mode)));
        const SystemDict mapped("d", 0, Mapped{file});
        const SystemDict memory("d", 0, InMemory{mem});
        const auto merged = mapped.lookup_merged(code, limit, mode);
        EXPECT_EQ(merged, memory.lookup_merged(code, limit, mode));
        EXPECT_EQ(merged, mapped.Dictionary::lookup_merged(code, limit, mode));
        EXPECT_EQ(mapped.lookup_merged(code, limit, mode), merged);  // the kept answer, for short codes
      }
    }
  }
  const SystemDict mapped("d", 0, Mapped{file});
  const auto all = mapped.lookup_merged("a", 50, LookupMode::prefix);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front().text, "工");
  EXPECT_EQ(all.front().code, "a");
  EXPECT_EQ(all.front().other_codes, (std::vector<std::string>{"abcd", "abd", "ab"}));
}

// Every field a search answers with, the code's id included.
std::vector<std::string> views_of(const CompletionViews& views) {
  std::vector<std::string> out;
  for (const EntryViews::Entry& e : views.found.entries) {
    out.push_back(fmt::format("{}:{}:{}:{}:{}:{}", views.found.code_of(e), e.text, e.weight, e.order, e.syllable_mask,
                              e.code_id));
  }
  return out;
}

TEST(QdatPrefixLists, AnswerAsTheSearchDoes) {
  // A dense trie over three letters with few weights and orders, so that every rank tie-break
  // (weight, order, key, position) decides somewhere; the smallest weight, which a subtree's
  // bound reads as "nothing below", alone under some codes and beside others under some; caps
  // small enough that most lists are cut.
  CodeMap map;
  std::mt19937 random(7);
  const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  const int32_t weights[] = {kNoWeight, -1, 0, 1, 2, 3, 5};
  for (int i = 0; i < 400; ++i) {
    std::string code;
    for (uint32_t n = pick(5); n > 0; --n) code.push_back(static_cast<char>('a' + pick(3)));
    map[code].push_back({fmt::format("字{}", i), pick(3), weights[pick(7)], pick(4)});
  }
  map["dd"] = {{"底", 0, kNoWeight, 0}, {"顶", 0, 9, 0}};
  map["ddd"] = {{"末", 0, kNoWeight, 0}};
  const uint32_t caps[] = {6, 4, 3};
  kavelune::testing::TempDir dir;
  ASSERT_TRUE(write_map(dir / "searched.qdat", map));
  ASSERT_TRUE(write_listed(dir / "listed.qdat", map, caps));
  const auto searched = open_ok(dir / "searched.qdat");
  const auto listed = open_ok(dir / "listed.qdat");
  ASSERT_TRUE(searched && listed);
  std::set<std::string> prefixes{"x", "ad", "\xff"};
  for (const auto& [code, entries] : map) {
    for (size_t n = 0; n <= std::min<size_t>(code.size(), 3); ++n) prefixes.insert(code.substr(0, n));
  }
  size_t from_lists = 0, searched_anyway = 0;
  for (const std::string& prefix : prefixes) {
    for (const uint32_t limit : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 50u, 1000u}) {
      SCOPED_TRACE(fmt::format("{} {}", prefix, limit));
      const CompletionViews want = searched->top_completion_views(prefix, limit);
      const CompletionViews got = listed->top_completion_views(prefix, limit);
      EXPECT_EQ(views_of(got), views_of(want));
      if (got.nodes_expanded == 0 && !got.found.entries.empty()) ++from_lists;
      if (prefix.size() < 3 && got.nodes_expanded != 0) ++searched_anyway;
      // Under a syllable limit the lists never answer: they hold entries the limit leaves out.
      EXPECT_EQ(views_of(listed->top_completion_views(prefix, limit, 1)),
                views_of(searched->top_completion_views(prefix, limit, 1)));
    }
  }
  EXPECT_GT(from_lists, 40u);
  EXPECT_GT(searched_anyway, 10u);  // limits past a cut list
  const auto key = std::distance(map.begin(), map.find("dd"));
  EXPECT_EQ(
      views_of(listed->top_completion_views("d", 5)),
      (std::vector<std::string>{fmt::format("dd:顶:9:0:0:{}", key), fmt::format("dd:底:{}:0:0:{}", kNoWeight, key)}));
  EXPECT_TRUE(listed->top_completion_views("ddd", 5).found.entries.empty());
}

TEST(QdatPrefixLists, ADamagedDirectoryIsRefusedAndDamagedRecordsAreLeftOut) {
  kavelune::testing::TempDir dir;
  const CodeMap map = code_map({{"a", "甲", 5}, {"ab", "乙", 9}, {"b", "丙", 7}, {"bc", "丁", 3}});
  const uint32_t caps[] = {8, 8};
  ASSERT_TRUE(write_listed(dir / "good.qdat", map, caps));
  const std::string good = testing::read_text(dir / "good.qdat");
  const auto u32_at = [&](size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, good.data() + at, 4);
    return v;
  };
  const uint32_t lists = u32_at(36);
  const uint32_t list_count = u32_at(lists);
  ASSERT_EQ(list_count, 3u);  // the root, a and b
  const size_t directory = lists + kQdatListsHeaderSize;
  const size_t records = directory + size_t{kQdatListSize} * list_count;
  const auto patched = [&](size_t at, uint32_t value) {
    std::string bytes = good;
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case refused[] = {
      {"past the end", patched(36, static_cast<uint32_t>(good.size()) - 4)},
      {"too many lists", patched(lists, 0x10000000)},
      {"too many records", patched(lists + 4, 0x10000000)},
      {"nodes not rising", patched(directory + kQdatListSize, u32_at(directory))},
      {"a node past the trie", patched(directory + 2 * kQdatListSize, u32_at(8))},
      {"a list past its records", patched(directory + 8, u32_at(lists + 4) + 1)},
  };
  for (const Case& c : refused) {
    const auto path = dir / (std::string(c.name) + ".qdat");
    testing::write_text(path, c.bytes);
    auto file = QdatFile::open(path);
    ASSERT_FALSE(file) << c.name;
    EXPECT_EQ(file.error().message, "qdat prefix lists out of range") << c.name;
  }
  // Records naming a node past the trie, an entry past the records, or a node outside the
  // prefix searched give no entry; the others stand.
  std::string bytes = good;
  const uint32_t root_first = u32_at(directory + 4);
  const auto set = [&](uint32_t record, size_t field, uint32_t value) {
    std::memcpy(bytes.data() + records + size_t{kQdatListRecordSize} * record + field, &value, 4);
  };
  set(root_first, 0, 0xFFFFFFF0);      // ab:乙, the root's best
  set(root_first + 1, 4, 0xFFFFFFF0);  // b:丙
  testing::write_text(dir / "records.qdat", bytes);
  const auto damaged = open_ok(dir / "records.qdat");
  ASSERT_TRUE(damaged);
  EXPECT_EQ(texts(damaged->top_completions("", 4).entries), (std::vector<std::string>{"a:甲", "bc:丁"}));
  std::string moved = good;
  const uint32_t a_first = u32_at(directory + kQdatListSize + 4);
  std::memcpy(moved.data() + records + size_t{kQdatListRecordSize} * a_first,
              good.data() + records + size_t{kQdatListRecordSize} * (root_first + 1), 4);  // b's node under a
  testing::write_text(dir / "moved.qdat", moved);
  const auto elsewhere = open_ok(dir / "moved.qdat");
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(texts(elsewhere->top_completions("a", 4).entries), std::vector<std::string>{"a:甲"});
}

TEST_F(QdatLookups, RepeatedPrefixLookupsAnswerAsAFreshSearch) {
  // Short prefixes are answered from memory after their first search; every code and limit
  // must still get its own answer, on the first asking and on later ones.
  const SystemDict dict("d", 0, Mapped{file_});
  // Answers worked out ahead of time, as an engine build does, are the same answers.
  dict.warm_prefix_answers("abx", "bcdx", 10);
  dict.warm_prefix_answers("ab", "", 100);  // one letter at the core's size
  for (int pass = 0; pass < 2; ++pass) {
    for (const char* code : {"", "a", "b", "bd", "abc", "x", "bx"}) {
      for (uint32_t limit : {1u, 2u, 10u, 100u, 301u}) {
        const SystemDict fresh("d", 0, Mapped{file_});
        EXPECT_EQ(dict.lookup_prefix(code, limit), fresh.lookup_prefix(code, limit)) << code << " " << limit;
      }
    }
  }
}

TEST_F(QdatLookups, CandidatesCarryEntryFields) {
  const SystemDict dict("d", 4, Mapped{file_});
  const auto found = dict.lookup("a", 0);
  ASSERT_EQ(found.size(), 1u);
  Candidate want;
  want.text = "甲";
  want.code = "a";
  want.weight = 5;
  want.raw_weight = 5;
  want.syllable_mask = 1;
  want.entry_order = 0;
  EXPECT_EQ(found[0], want);  // dict_order is the composite's to stamp
}

TEST(SystemDict, NormalisedWeightsThatTieFallBackToEntryOrder) {
  // On the log scale of a table of word counts, 1000001 and 1000000 come out alike: the later
  // entry of the file then ranks behind, though its stored weight is the larger.
  kavelune::testing::TempDir dir;
  const CodeMap map = code_map({{"ac", "丙", 2000000}, {"ab", "乙", 1000000}, {"a", "甲", 1000001}, {"b", "丁", 9}});
  ASSERT_TRUE(write_map(dir / "t.qdat", map));
  const auto file = open_ok(dir / "t.qdat");
  ASSERT_TRUE(file);
  const WeightNormalization counts{.mode = WeightMode::log, .median = 851000, .max = 2147483647, .target = 1000};
  const auto mem = std::make_shared<const MemDict>(ParsedCodeTable{map, 4});
  const SystemDict mapped("d", 0, Mapped{file}, counts);
  const SystemDict memory("d", 0, InMemory{mem}, counts);
  for (const SystemDict* dict : {&mapped, &memory}) {
    ASSERT_EQ(dict->normalize_weight(1000001), dict->normalize_weight(1000000));
    std::vector<std::string> got;
    for (const Candidate& c : dict->lookup_prefix("a", 10)) got.push_back(c.code + ":" + c.text);
    EXPECT_EQ(got, (std::vector<std::string>{"ac:丙", "ab:乙", "a:甲"}));
  }
}

TEST(SystemDict, NormalisesWeights) {
  const auto mem = std::make_shared<const MemDict>(ParsedCodeTable{});
  const SystemDict linear("d", 0, InMemory{mem}, {.mode = WeightMode::linear, .median = 100, .max = 1000, .target = 1000});
  struct Case {
    int32_t stored, want;
  };
  for (const Case c : {Case{100, 1000}, {550, 5500}, {1000, 10000}, {5000, 10000}, {0, 0}, {-7, -7}, {1, 10}}) {
    EXPECT_EQ(linear.normalize_weight(c.stored), c.want) << c.stored;
  }
  const SystemDict logged("d", 0, InMemory{mem}, {.mode = WeightMode::log, .median = 100, .max = 1000, .target = 1000});
  EXPECT_EQ(logged.normalize_weight(100), 1000);
  EXPECT_EQ(logged.normalize_weight(1000), 10000);
  const SystemDict flat("d", 0, InMemory{mem}, {.mode = WeightMode::linear, .median = 0, .max = 0, .target = 0});
  EXPECT_EQ(flat.normalize_weight(5), 10000);  // no range to spread over: the top
  const SystemDict fixed("d", 0, InMemory{mem}, {.fixed_weight = 3});
  EXPECT_EQ(fixed.normalize_weight(-9), 3);

  LogCapture log;
  const SystemDict raw("heavy", 0, InMemory{mem});
  EXPECT_EQ(raw.normalize_weight(20000), 20000);
  EXPECT_EQ(raw.normalize_weight(10001), 10001);
  EXPECT_EQ(raw.normalize_weight(10000), 10000);
  EXPECT_EQ(log.count("词库 heavy 出现越界权重 20000（约定值域 0~10000）"), 1u);
  EXPECT_EQ(log.count("越界权重"), 1u);
}

TEST(SystemDict, NormalisedWeightsStayTheirOwnAcrossManyWeights) {
  // Far more distinct weights than are remembered, so each remembered slot is taken by several
  // in turn: asked again in another order, every weight still gets its own value, the value of a
  // dictionary that met it alone first.
  const auto mem = std::make_shared<const MemDict>(ParsedCodeTable{});
  const WeightNormalization counts{.mode = WeightMode::log, .median = 851000, .max = 2147483647, .target = 1000};
  const SystemDict dict("d", 0, InMemory{mem}, counts);
  std::vector<int32_t> first;
  for (int32_t w = 1; w <= 20000; w += 3) first.push_back(dict.normalize_weight(w * 97));
  for (int32_t w = 20000 - (20000 - 1) % 3; w >= 1; w -= 3) {
    const SystemDict alone("d", 0, InMemory{mem}, counts);
    const int32_t want = alone.normalize_weight(w * 97);
    ASSERT_EQ(dict.normalize_weight(w * 97), want) << w * 97;
    ASSERT_EQ(first[static_cast<size_t>((w - 1) / 3)], want) << w * 97;
  }
}

}  // namespace
}  // namespace kavelune::lexicon
