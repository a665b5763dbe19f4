/*
 * Checks how pinyin bodies are cut and parsed and how dictionaries are merged, cached and replaced
 * by a temporary copy, on small schemas written to a folder of each test's own and, where
 * installed, on a real dictionary. The loading tests lean on captured log messages, because a
 * returned dictionary does not show whether it was built or reused. The cache folder setting and
 * the temporary folder variable reach beyond one test, so the fixture and TempFolderOverride undo
 * them when destroyed.
 */
#include "kavelune/engine/merged_pinyin.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"
#include "kavelune/lexicon/qdat_file.h"
#include "kavelune/lexicon/lexicon_testing.h"
#include "kavelune/platform/env.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kavelune::engine {
namespace {

namespace fs = std::filesystem;
using lexicon::testing::LogCapture;
using lexicon::testing::write_text;

// The part of a stored entry that the tests compare; the code and the rank are left out.
struct Word {
  std::string text;
  int32_t weight = 0;
  uint64_t mask = 0;
  friend bool operator==(const Word&, const Word&) = default;
  // GoogleTest finds this by argument-dependent lookup and prints a mismatch in the form 你好/70/5
  // instead of raw bytes.
  friend void PrintTo(const Word& w, std::ostream* os) { *os << w.text << "/" << w.weight << "/" << w.mask; }
};
using Words = std::vector<Word>;

// Needs a dictionary that was loaded and is mapped: an empty optional must be ruled out first, and
// std::get throws for another alternative. The reference holds while the file object is kept
// alive, so the tests keep the optional in a local.
const lexicon::QdatFile& file_of(const std::optional<LoadedDictionary>& dict) {
  return *std::get<lexicon::Mapped>(*dict).file;
}

// Keeps the stored order, so comparing with a Words literal checks the ranking as well as the
// content.
Words words(const lexicon::QdatFile& file, std::string_view code) {
  Words out;
  for (const auto& e : file.lookup_exact(file.main_trie(), code)) out.push_back({e.text, e.weight, e.syllable_mask});
  return out;
}

// The codes filed under an abbreviation, with their weights, in stored order.
std::vector<std::pair<std::string, int32_t>> abbreviated(const lexicon::QdatFile& file, std::string_view abbreviation) {
  std::vector<std::pair<std::string, int32_t>> out;
  // A file without an abbreviation index gives the same empty list as an abbreviation that is not
  // in it.
  if (!file.abbreviation_trie()) return out;
  for (const auto& e : file.lookup_exact(*file.abbreviation_trie(), abbreviation)) out.emplace_back(e.text, e.weight);
  return out;
}

// Every entry of a file with its place: what two builds must agree on.
std::vector<std::tuple<std::string, std::string, int32_t, uint32_t, uint64_t>> all_entries(const lexicon::QdatFile& f) {
  std::vector<std::tuple<std::string, std::string, int32_t, uint32_t, uint64_t>> out;
  for (auto& e : f.top_completions("", 10'000'000).entries) out.emplace_back(e.code, e.text, e.weight, e.order, e.syllable_mask);
  // Sorting makes the comparison independent of the order in which completions come back; the
  // stored rank is still compared as a field.
  std::sort(out.begin(), out.end());
  return out;
}

// Builds the mask from byte positions: {0, 2} gives 1 + 4 = 5. The shifted one is 64 bits wide
// because shifting an int could not reach the upper half.
constexpr uint64_t mask_of(std::initializer_list<int> starts) {
  uint64_t m = 0;
  for (int s : starts) m |= uint64_t{1} << s;
  return m;
}

// Points the system's temporary folder at a folder of the test for as long as it lives.
class TempFolderOverride {
 public:
#ifdef _WIN32
  // Windows looks at TMP first when asked for its temporary folder.
  static constexpr std::string_view kName = "TMP";
#else
  static constexpr std::string_view kName = "TMPDIR";
#endif
  // The old value is taken before the body changes it; a variable that cannot be read counts as
  // not set.
  explicit TempFolderOverride(const fs::path& folder) : saved_(platform::get_env(kName).value_or(std::nullopt)) {
    fs::create_directories(folder);
    EXPECT_TRUE(platform::set_env(kName, path_to_utf8(folder)));
  }
  ~TempFolderOverride() {
    // A variable that was not set before is removed again, since leaving it empty would be a
    // different state.
    if (saved_) {
      (void)platform::set_env(kName, *saved_);
    } else {
      (void)platform::unset_env(kName);
    }
  }

 private:
  std::optional<std::string> saved_;
};

// A non-empty header_extra must end in a line feed, or the `...` that closes the header would not
// stand on a line of its own.
std::string dict_text(std::string_view header_extra, std::string_view body) {
  return "# a pinyin table\n---\nname: t\nversion: \"1\"\n" + std::string(header_extra) + "...\n" + std::string(body);
}

// A plain object rather than a GoogleTest fixture class, so a test can choose to run without a
// cache folder. dir comes first because the other members are initialised from it; it is also
// destroyed last, after temp has put the variable back.
struct FixtureMergedPinyinTest {
  kavelune::testing::TempDir dir;
  fs::path schemes = dir / "schemas";
  fs::path cache = dir / "cache";
  fs::path main = schemes / "py.dict.yaml";
  TempFolderOverride temp{dir / "tmp"};
  FixtureMergedPinyinTest(bool with_cache_folder = true) {
    fs::create_directories(schemes);
    // `missing` is declared but not written, so a build over these files also meets an absent
    // import. The main file's 4 entries and the import's 3 make 7, under the 4 codes nihao,
    // nanhai, ni and nvhai; those with two syllables all shorten to "nh".
    write_text(main, dict_text("import_tables:\n  - ext\n  - missing\n",
                               "你好\tni hao\t50\n拟好\tni hao\t50\n南海\tnan hai\t50\n你\tni\t9\n"));
    write_text(schemes / "ext.dict.yaml", dict_text("", "你好\tni hao\t70\n泥耗\tni hao\t50\n女孩\tnv hai\t50\n"));
    set_cache_folder(with_cache_folder ? std::optional(cache) : std::nullopt);
  }
  // Runs before dir is destroyed, so the setting does not go on naming a deleted folder.
  ~FixtureMergedPinyinTest() { set_cache_folder(std::nullopt); }
};

TEST(SplitBody, CutsJustAfterLineFeedsAndNeverTwiceAtOnePlace) {
  struct Case {
    std::string_view body;
    unsigned workers;
    std::vector<size_t> want;
  };
  // In the last case the aims 1, 2 and 3 each sit on a line feed and the cuts fall one past them,
  // at 2, 3 and 4, so four workers get three chunks. In the long-line case the aims 2, 5 and 7 all
  // reach the line feed at 7, and the cut at 8 is kept once.
  const Case cases[] = {
      {"a\nb\nc\n", 2, {0, 4, 6}},
      {"a\nb\nc\n", 1, {0, 6}},
      {"abcdef", 3, {0, 6}},               // no line feed: one chunk
      {"", 4, {0}},                        // nothing to parse
      {"aaaaaaa\nb\n", 4, {0, 8, 10}},     // one long line swallows the other cuts
      {"a\nb\nc\nd", 3, {0, 4, 6, 7}},     // the last chunk has no line feed
      {"\n\n\n\n", 4, {0, 2, 3, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_body(c.body, c.workers), c.want) << c.body << " / " << c.workers;
}

TEST(ParseWorkers, ParallelFromOneMebibyteOnTwoOrMoreProcessorsAtMostFour) {
  struct Case {
    size_t size;
    MergedPinyinOptions options;
    unsigned want;
  };
  // The options give force_serial, then processors. The processor count is set in each case, so
  // the outcome does not depend on the machine. One byte less than the threshold gives one thread
  // even with 8 processors, and 8 or 64 processors stop at four threads.
  const Case cases[] = {
      {kParallelParseBytes, {false, 2}, 2},      {kParallelParseBytes - 1, {false, 8}, 1},
      {kParallelParseBytes, {false, 1}, 1},      {5 * kParallelParseBytes, {true, 8}, 1},
      {5 * kParallelParseBytes, {false, 3}, 3},  {5 * kParallelParseBytes, {false, 4}, 4},
      {5 * kParallelParseBytes, {false, 8}, 4},  {5 * kParallelParseBytes, {false, 64}, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_workers(c.size, c.options), c.want) << c.size;
}

TEST(ParsePinyinBody, SameResultOnAnyNumberOfThreads) {
  // Comments before the marker, data lines that begin with "#" after it, CRLF ends, rejected
  // lines and a last line without a line feed: every cut must leave them as one thread sees them.
  std::string body = "# header comment\n\n你\tni\t3\r\n坏行\n";
  for (int i = 0; i < 200; ++i) body += fmt::format("词{}\tci yu\t{}\r\n", i, i % 7);
  body += "# no comment\n#号\tha o\t2\n";
  for (int i = 0; i < 200; ++i) body += fmt::format("字{}\tzi\t{}\n", i, i);
  body += "尾\twei ba\t1";
  const lexicon::ColumnOrder order{2, 0, 1, true};
  const auto marker = lexicon::find_no_comment_marker(body);
  ASSERT_TRUE(marker);

  const ParsedPinyinBody serial = parse_pinyin_body(body, order, marker, 1);
  // The sum follows the body: the 你 line, 200 词 lines, #号, 200 字 lines and 尾. The header comment,
  // the blank line, 坏行 and the marker line itself give no entry.
  ASSERT_EQ(serial.entries.size(), 1u + 200 + 1 + 200 + 1);
  EXPECT_EQ(serial.entries.front().text, "你");
  // Index 201 comes after 1 + 200 entries. The line begins with "#" and is data because it follows
  // the marker.
  EXPECT_EQ(serial.entries[201].text, "#号");
  // "ha o" is stored as "hao", with syllables starting at bytes 0 and 2.
  EXPECT_EQ(serial.entries[201].syllable_mask, mask_of({0, 2}));
  EXPECT_EQ(serial.entries.back().code, "weiba");
  // The 200 "ci yu" lines, "ha o" and "wei ba" have two syllables each; "ni" and "zi" have one and
  // give no abbreviation.
  EXPECT_EQ(serial.abbreviations.size(), 200u + 1 + 1);
  EXPECT_EQ(serial.abbreviations.front(), (AbbrevRecord{"cy", "ciyu", 0}));
  EXPECT_EQ(serial.stats.too_few_columns, 1u);
  // The count is passed in directly because this body is far smaller than kParallelParseBytes, and
  // parse_workers would choose one thread.
  for (unsigned workers : {2u, 3u, 5u, 8u, 64u}) {
    const ParsedPinyinBody parallel = parse_pinyin_body(body, order, marker, workers);
    EXPECT_EQ(parallel.entries, serial.entries) << workers;
    EXPECT_EQ(parallel.abbreviations, serial.abbreviations) << workers;
    EXPECT_EQ(parallel.stats, serial.stats) << workers;
  }
}

TEST(LoadMergedPinyin, MergesImportsWithMasksAndAbbreviationsThenReusesTheCache) {
  FixtureMergedPinyinTest f;
  LogCapture log;
  const fs::path cache = dict_cache_path(f.main, "merged.qdat");
  // Scoped: Windows cannot overwrite a file that is still mapped, as the damaged-cache step does.
  {
    auto merged = load_merged_pinyin_dictionary(f.main);
    ASSERT_TRUE(merged);
    const auto& file = file_of(merged);
    const uint64_t two = mask_of({0, 2});
    // No de-duplication: the imported 你好 stays beside the main one, by weight, ties in source order.
    EXPECT_EQ(words(file, "nihao"),
              (Words{{"你好", 70, two}, {"你好", 50, two}, {"拟好", 50, two}, {"泥耗", 50, two}}));
    EXPECT_EQ(words(file, "ni"), (Words{{"你", 9, 1}}));
    // Highest weight per code; ties by code bytes.
    EXPECT_EQ(abbreviated(file, "nh"), (std::vector<std::pair<std::string, int32_t>>{
                                           {"nihao", 70}, {"nanhai", 50}, {"nvhai", 50}}));
    EXPECT_EQ(log.count("词库 " + path_to_utf8(f.main) + " 的 import_tables 声明了 missing，但 " +
                        path_to_utf8(f.schemes / "missing.dict.yaml") + " 不存在，已跳过。"),
              1u);
    // Four entries but three abbreviations, since "ni" is a single syllable.
    EXPECT_EQ(log.count("  Loading 4 entries (3 abbrev) from " + path_to_utf8(f.main)), 1u);
    EXPECT_EQ(log.count("  merged pinyin: 4 codes + 1 abbrevs"), 1u);
    EXPECT_EQ(log.count("Writing merged .qdat cache (7 entries)..."), 1u);
    EXPECT_EQ(cache, f.cache / "schemas" / "py.merged.qdat");
    EXPECT_TRUE(fs::exists(lexicon::fingerprint_path(cache)));

    ASSERT_TRUE(load_merged_pinyin_dictionary(f.main));
    // The message appears after a build as well as on reuse, so two loads give two. What shows the
    // reuse is that "Writing merged" stays at one.
    EXPECT_EQ(log.count("Using merged mmap cache: " + path_to_utf8(cache)), 2u);
    EXPECT_EQ(log.count("Writing merged"), 1u);

    // An imported table changes: the whole merged file is rebuilt.
    write_text(f.schemes / "ext.dict.yaml", dict_text("", "你好\tni hao\t99\n"));
    auto rebuilt = load_merged_pinyin_dictionary(f.main);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(log.count("merged cache stale (sources changed), regenerating: " + path_to_utf8(cache)), 1u);
    // The import's 99 now ranks before the main file's 50, so the new file holds the changed
    // table.
    EXPECT_EQ(words(file_of(rebuilt), "nihao").front(), (Word{"你好", 99, two}));
  }

  // A damaged cache under a matching fingerprint is deleted and rebuilt in the same call.
  write_text(cache, "QDAT");
  lexicon::QdatFile::forget(cache);
  ASSERT_TRUE(load_merged_pinyin_dictionary(f.main));
  // The fingerprint file was left as it was, so the cache still passes as fresh and it is the
  // opening that fails.
  EXPECT_EQ(log.count("Stale merged cache (qdat too short), regenerating"), 1u);
  // One write each for the first load, the changed import and the damaged cache.
  EXPECT_EQ(log.count("Writing merged"), 3u);
}

TEST(LoadMergedPinyin, ConcurrentLoadsBuildOnce) {
  FixtureMergedPinyinTest f;
  LogCapture log;
  std::vector<std::optional<LoadedDictionary>> results(4);
  {
    // The threads join at the end of the block, before the results are read. Each writes its own
    // element of a vector that is not resized.
    std::vector<std::jthread> threads;
    for (auto& r : results) threads.emplace_back([&] { r = load_merged_pinyin_dictionary(f.main); });
  }
  for (const auto& r : results) {
    ASSERT_TRUE(r);
    EXPECT_EQ(words(file_of(r), "ni"), (Words{{"你", 9, 1}}));
  }
  // The thread that gets the lock first builds; the other three wait in load_merged and then find
  // a matching fingerprint. The builder also reports using the cache, hence four such messages for
  // one write.
  EXPECT_EQ(log.count("Writing merged"), 1u);
  EXPECT_EQ(log.count("Using merged mmap cache"), 4u);
}

TEST(LoadMergedPinyin, CompiledOnlyMissingAndEmptySources) {
  FixtureMergedPinyinTest f;
  ASSERT_TRUE(load_merged_pinyin_dictionary(f.main));
  const fs::path shipped = f.schemes / "ship.qdat";
  // A copy of a merged file beside a source name that has no yaml file makes a compiled-only
  // dictionary.
  fs::copy_file(dict_cache_path(f.main, "merged.qdat"), shipped);
  LogCapture log;

  {  // released before the file is damaged below: Windows cannot overwrite a mapped file
    auto compiled = load_merged_pinyin_dictionary(f.schemes / "ship.dict.yaml");
    ASSERT_TRUE(compiled);
    EXPECT_EQ(log.count("以 qdat-only 模式加载拼音词库: " + path_to_utf8(shipped) + " (4 keys)"), 1u);
    // The abbreviation index comes along with the copied file; nothing has to be rebuilt for it.
    EXPECT_FALSE(abbreviated(file_of(compiled), "nh").empty());
  }

  write_text(shipped, "QDAT\x05");
  lexicon::QdatFile::forget(shipped);
  EXPECT_FALSE(load_merged_pinyin_dictionary(f.schemes / "ship.dict.yaml"));
  EXPECT_EQ(log.count("qdat-only 拼音词库 " + path_to_utf8(shipped) + " 加载失败: "), 1u);
  // Nothing was built in its place: load_merged returns once the compiled file is found, whether
  // or not it opens.
  EXPECT_FALSE(fs::exists(f.cache / "schemas" / "ship.merged.qdat"));

  // With neither a source nor a compiled file the normal build runs, so both the failed read and
  // the lack of entries are logged.
  EXPECT_FALSE(load_merged_pinyin_dictionary(f.schemes / "gone.dict.yaml"));
  EXPECT_EQ(log.count("  Failed to load " + path_to_utf8(f.schemes / "gone.dict.yaml") + ": "), 1u);
  EXPECT_EQ(log.count("No entries loaded from pinyin dictionary"), 1u);

  // Readable text without a `...` line has no body to parse, so it counts as zero entries rather
  // than as a failed read.
  write_text(f.schemes / "cut.dict.yaml", "---\nname: cut\n你\tni\t1\n");
  EXPECT_FALSE(load_merged_pinyin_dictionary(f.schemes / "cut.dict.yaml"));
  EXPECT_EQ(log.count("词库 " + path_to_utf8(f.schemes / "cut.dict.yaml") + " 缺少 YAML 正文分隔行"), 1u);
  EXPECT_EQ(log.count("  Loading 0 entries (0 abbrev) from " + path_to_utf8(f.schemes / "cut.dict.yaml")), 1u);
}

TEST(LoadMergedPinyin, UnwritableCacheFallsBackToAPrivateTemporaryCopy) {
  FixtureMergedPinyinTest f;
  const fs::path cache = dict_cache_path(f.main, "merged.qdat");
  // A folder with something in it cannot be replaced by a file, and unlike permission bits this
  // also stops a superuser.
  fs::create_directories(cache / "in the way");  // a folder where the cache file should go
  LogCapture log;
  // The second round shows that nothing was remembered: with no fingerprint at the cache path it
  // tries the cache, fails and falls back again, hence the counts of 2 below.
  for (int i = 0; i < 2; ++i) {
    auto merged = load_merged_pinyin_dictionary(f.main);
    ASSERT_TRUE(merged);
    EXPECT_EQ(words(file_of(merged), "ni"), (Words{{"你", 9, 1}}));
  }
  const Result<fs::path> fallback = merged_fallback_path(cache);
  ASSERT_TRUE(fallback) << fallback.error().message;
  EXPECT_EQ(fallback->filename(), "py.merged.qdat");
  // One step up from the file is the private folder, and a second step is the temporary folder set
  // by the fixture.
  EXPECT_EQ(fallback->parent_path().parent_path(), f.dir / "tmp");
  EXPECT_EQ(log.count("写入 merged 缓存失败 " + path_to_utf8(cache)), 2u);
  EXPECT_EQ(log.count("拼音词库已降级为临时目录副本: " + path_to_utf8(*fallback) + " (4 keys)"), 2u);
  // The build writes a fingerprint for the cache path alone, so the fallback copy has none.
  EXPECT_FALSE(fs::exists(lexicon::fingerprint_path(*fallback)));
  EXPECT_FALSE(fs::exists(lexicon::fingerprint_path(cache)));  // the next start builds again
#ifndef _WIN32
  struct stat st {};
  // lstat reports on the folder itself and would not follow a link. The mask 0777 drops the file
  // type bits, leaving owner-only access to compare.
  ASSERT_EQ(::lstat(fallback->parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
}

TEST(LoadMergedPinyin, NoCacheFolderWritesNothingBesideTheSource) {
  // Without a cache folder the fallback copy is the one target of the build.
  FixtureMergedPinyinTest f(false);
  auto merged = load_merged_pinyin_dictionary(f.main);
  ASSERT_TRUE(merged);
  EXPECT_FALSE(abbreviated(file_of(merged), "nh").empty());
  std::vector<fs::path> names;
  for (const auto& e : fs::directory_iterator(f.schemes)) names.push_back(e.path().filename());
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<fs::path>{"ext.dict.yaml", "py.dict.yaml"}));
  EXPECT_EQ(file_of(merged).path().parent_path().parent_path(), f.dir / "tmp");
}

#ifndef _WIN32
TEST(MergedFallbackPath, RefusesAFolderSomeoneElseCouldHavePlaced) {
  kavelune::testing::TempDir dir;
  TempFolderOverride temp(dir / "tmp");
  const fs::path own = dir / "tmp" / fmt::format("kavelune-{}", ::geteuid());
  const fs::path cache = dir / "cache" / "py.merged.qdat";

  // A link in its place, even to a folder of ours, is refused and left alone.
  fs::create_directories(dir / "elsewhere");
  // The link leads to a folder of the same user, so the refusal has to come from its being a link
  // and not from who owns the target.
  fs::create_directory_symlink(dir / "elsewhere", own);
  const Result<fs::path> linked = merged_fallback_path(cache);
  ASSERT_FALSE(linked);
  EXPECT_NE(linked.error().message.find("is not a folder"), std::string::npos) << linked.error().message;
  EXPECT_TRUE(fs::is_symlink(own));
  // Removes the link itself and leaves the folder it points to.
  fs::remove(own);

  // A folder of ours that others could enter is made private again.
  fs::create_directory(own);
  ::chmod(own.c_str(), 0777);
  // chmod sets the bits exactly, whatever the umask took from the new folder, so this call has to
  // bring 0777 down to 0700.
  const Result<fs::path> opened = merged_fallback_path(cache);
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(*opened, own / "py.merged.qdat");
  struct stat st {};
  ASSERT_EQ(::lstat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // An empty cache path has no file name to carry over, so the fixed one is used.
  EXPECT_EQ(merged_fallback_path(fs::path()).value(), own / "rime.merged.qdat");
}
#endif

TEST(LoadMergedPinyin, RealPinyinSimpParallelAndSerialAgree) {
  const fs::path real = lexicon::testing::rime_data("pinyin_simp.dict.yaml");
  if (!fs::exists(real)) GTEST_SKIP() << "no " << real << " (package rime-data-pinyin-simp)";
  kavelune::testing::TempDir dir;
  std::vector<std::optional<LoadedDictionary>> builds;
  for (bool serial : {false, true}) {
    // Each build gets a cache folder of its own; with a shared one the second load would map the
    // first one's file and the comparison would prove nothing.
    set_cache_folder(dir / (serial ? "serial" : "parallel"));
    LogCapture log;
    // Four processors are asked for whatever the machine has; in the serial round force_serial
    // overrides them.
    builds.push_back(load_merged_pinyin_dictionary(real, {serial, 4}));
    ASSERT_TRUE(builds.back()) << serial;
    EXPECT_EQ(log.count("Writing merged .qdat cache"), 1u) << serial;
  }
  const auto& parallel = file_of(builds[0]);
  const auto& serial = file_of(builds[1]);
  // A lower bound, so that two nearly empty builds cannot pass by agreeing with each other.
  EXPECT_GT(parallel.key_count(), 10'000u);
  EXPECT_EQ(parallel.key_count(), serial.key_count());
  EXPECT_EQ(all_entries(parallel), all_entries(serial));
  EXPECT_EQ(abbreviated(parallel, "zg"), abbreviated(serial, "zg"));

  {
    LogCapture log;
    // Loaded with default options: the parse options are no part of the fingerprint, so the serial
    // build's file is reused.
    auto warm = load_merged_pinyin_dictionary(real);  // the serial build's folder is still set
    ASSERT_TRUE(warm);
    EXPECT_EQ(log.count("Using merged mmap cache"), 1u);
    EXPECT_EQ(log.count("Writing merged"), 0u);
  }

  struct Known {
    std::string_view code;
    std::string_view text;
    uint64_t mask;
    std::string_view abbreviation;
  };
  // "zhong" is five bytes long, so the second syllable of "zhongguo" starts at byte 5 and the mask
  // is 1 + 32 = 33.
  for (const Known& k : {Known{"nihao", "你好", mask_of({0, 2}), "nh"}, Known{"zhongguo", "中国", mask_of({0, 5}), "zg"}}) {
    const Words found = words(parallel, k.code);
    // Searched by text, because a real dictionary may hold other words under the same code, ranked
    // before or after this one.
    const auto hit = std::find_if(found.begin(), found.end(), [&](const Word& w) { return w.text == k.text; });
    ASSERT_NE(hit, found.end()) << k.code;
    EXPECT_EQ(hit->mask, k.mask) << k.code;
    const auto codes = abbreviated(parallel, k.abbreviation);
    // The abbreviation leads to the code, not the word, so the search is for k.code.
    EXPECT_NE(std::find_if(codes.begin(), codes.end(), [&](const auto& c) { return c.first == k.code; }), codes.end())
        << k.abbreviation;
  }
  set_cache_folder(std::nullopt);
}

}  // namespace
}  // namespace kavelune::engine
