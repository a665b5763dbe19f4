/*
 * Exercises the path from a dictionary source to a loaded table: hashing the source, checking the
 * sidecar, building or reusing the compiled cache, and falling back to memory or to a shipped
 * compiled file. Each test works in its own temporary folder or on bare path names. Which path a
 * load took is read from two signs, the alternative held by the returned variant and the captured
 * log lines, since a rebuilt and a reused cache both come back mapped. Within a test the blocks
 * run in order and build on the files left by earlier ones.
 */
#include "kavelune/lexicon/dict_cache.h"

#include <gtest/gtest.h>

#include <chrono>

#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"
#include "kavelune/lexicon/lexicon_testing.h"

namespace kavelune::lexicon {
namespace {

using testing::LogCapture;

// The span borrows the characters, so the string behind it must outlive the use; a temporary lasts
// until the end of the full expression, which covers a direct call.
std::span<const uint8_t> bytes_of(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(Fingerprint, HashesTheDocumentedStream) {
  // Reference values from an independent SipHash-1-3 with the key (0, 0).
  EXPECT_EQ(siphash13(bytes_of("abcdefgh12345")), 0xd5e575d748e96ec0ull);
  kavelune::testing::TempDir dir;
  const auto source = dir / "a.dict.yaml";
  testing::write_text(source, "x\n");
  // Spells out the hashed bytes by hand, so a change in layout fails here even if writer and
  // checker still agree with each other. The explicit sizes 4 and 8 keep the zero bytes, which
  // would otherwise end the literal. The eight bytes before the content are its length, 2 for
  // "x\n", lowest byte first.
  const std::string stream = std::string("\x03\0\0\0", 4) + "dict/raw/v2" + "\xfe" + "a.dict.yaml" +
                             std::string("\x02\0\0\0\0\0\0\0", 8) + "x\n" + "\xff";
  EXPECT_EQ(siphash13(bytes_of(stream)), 0xf2322e2f5e79bdacull);
  const std::filesystem::path sources[] = {source};
  // The text form is the same number as above, 0xf2322e2f5e79bdac, printed as hex digits without a
  // prefix.
  EXPECT_EQ(compute_cache_fingerprint(sources, kDictRawNamespace), "f2322e2f5e79bdac");
  const std::filesystem::path missing[] = {dir / "missing.dict.yaml"};
  EXPECT_FALSE(compute_cache_fingerprint(missing, kDictRawNamespace));

  // The sidecar matches with white space around it, and only beside an existing cache.
  const auto cache = dir / "c.qdat";
  testing::write_text(fingerprint_path(cache), "f2322e2f5e79bdac\n");
  // The sidecar is already right at this point; the answer is false only because the cache itself
  // does not exist yet.
  EXPECT_FALSE(cache_fingerprint_matches(cache, sources, kDictRawNamespace));
  // One arbitrary byte is enough, because matching looks at the sidecar and the cache's existence,
  // not at whether the cache can be opened.
  testing::write_text(cache, "x");
  EXPECT_TRUE(cache_fingerprint_matches(cache, sources, kDictRawNamespace));
  EXPECT_FALSE(cache_fingerprint_matches(cache, sources, kDictLowercaseNamespace));
  write_cache_fingerprint(cache, sources, kDictLowercaseNamespace);
  EXPECT_TRUE(cache_fingerprint_matches(cache, sources, kDictLowercaseNamespace));
}

TEST(CachePathForSource, DerivesTheShippedName) {
  struct Case {
    const char* name;
    std::optional<std::string> want;
  };
  // The longer suffix has to win: cutting only ".yaml" from "x.dict.yaml" would leave
  // "x.dict.qdat". An empty stem is accepted, while the suffix match is case-sensitive and needs
  // its dot.
  const Case cases[] = {{"wubi86.dict.yaml", "wubi86.qdat"}, {"pinyin.yaml", "pinyin.qdat"}, {".yaml", ".qdat"},
                        {"x.dict.yaml", "x.qdat"},           {".dict.yaml", ".qdat"}, {"abc.txt", std::nullopt},
                        {"a.yml", std::nullopt},             {"A.YAML", std::nullopt},     {"yaml", std::nullopt}};
  for (const Case& c : cases) {
    const auto got = cache_path_for_source(std::filesystem::path("dir") / c.name);
    if (!c.want) {
      EXPECT_FALSE(got) << c.name;
      continue;
    }
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, std::filesystem::path("dir") / *c.want) << c.name;
  }
}

TEST(CachePathLock, IsOnePerPath) {
  // Compares the shared pointers, hence the identity of the mutex: two loads of one cache exclude
  // each other only if they get the same object.
  EXPECT_EQ(cache_path_lock("x/a.qdat"), cache_path_lock("x/a.qdat"));
  EXPECT_NE(cache_path_lock("x/a.qdat"), cache_path_lock("x/b.qdat"));
}

// Three entries whose codes differ in case: lower-cased they form two keys, ab and abc, and raw
// they form three. The last line ends in weight 1 and a newline, which a test below relies on to
// edit the weight.
constexpr std::string_view kSource = "---\ncolumns: [text, code, weight]\n...\n甲\tAb\t3\n乙\tab\t5\n丙\tabc\t1\n";

bool is_mapped(const LoadedDictionary& d) { return std::holds_alternative<Mapped>(d); }

TEST(LoadCachedDictionary, BuildsReusesAndRebuilds) {
  kavelune::testing::TempDir dir;
  const auto source = dir / "t.dict.yaml";
  const auto cache = dir / "cache" / "t.qdat";
  testing::write_text(source, kSource);
  {
    LogCapture log;
    auto loaded = load_cached_dictionary(source, cache, true);
    ASSERT_TRUE(loaded) << loaded.error().message;
    ASSERT_TRUE(is_mapped(*loaded));
    EXPECT_EQ(std::get<Mapped>(*loaded).file->key_count(), 2u);  // Ab lower-cased joins ab
    // The cache keeps the ranked answers of its short prefixes: read, not searched.
    const Completions best = std::get<Mapped>(*loaded).file->top_completions("a", 2);
    EXPECT_EQ(best.nodes_expanded, 0u);
    ASSERT_EQ(best.entries.size(), 2u);
    // Under ab the weights are 5 and 3, both above the 1 under abc, so the two best completions of
    // "a" are these, heavier first.
    EXPECT_EQ(best.entries[0].text + best.entries[1].text, "乙甲");
    EXPECT_EQ(log.count("Loaded yaml: "), 1u);
    EXPECT_EQ(log.count("Wrote .qdat cache: " + cache.string() + " (2 keys)"), 1u);
    // A first load also ends by opening the file it has just written, so all three lines appear
    // and the result is mapped rather than in memory.
    EXPECT_EQ(log.count("Using mmap cache: " + cache.string() + " (2 keys)"), 1u);
    EXPECT_TRUE(std::filesystem::exists(fingerprint_path(cache)));
  }
  {
    // Touching the source without changing it keeps the cache.
    std::filesystem::last_write_time(source, std::filesystem::last_write_time(source) + std::chrono::hours(1));
    LogCapture log;
    ASSERT_TRUE(is_mapped(*load_cached_dictionary(source, cache, true)));
    EXPECT_EQ(log.count("Loaded yaml"), 0u);
    EXPECT_EQ(log.count("Using mmap cache"), 1u);
  }
  {
    // The other namespace on the same cache path rebuilds it, and so does a changed byte.
    LogCapture log;
    // The sidecar still holds the lowercase fingerprint, so the raw load does not match it
    // although the source bytes are unchanged.
    auto raw = load_cached_dictionary(source, cache, false);
    ASSERT_TRUE(raw && is_mapped(*raw));
    EXPECT_EQ(std::get<Mapped>(*raw).file->key_count(), 3u);
    std::string changed(kSource);
    // Dropping the final newline and appending "9\n" turns the last weight from 1 into 19, the
    // value looked up below.
    changed.pop_back();
    testing::write_text(source, changed + "9\n");
    auto again = load_cached_dictionary(source, cache, false);
    ASSERT_TRUE(again && is_mapped(*again));
    const SystemDict dict("t", 0, *again);
    EXPECT_EQ(dict.lookup("abc", 0).at(0).raw_weight, 19);
    EXPECT_EQ(log.count("Loaded yaml"), 2u);
  }
  // A damaged cache with a matching fingerprint is rebuilt.
  {
    // Only the cache is overwritten. The sidecar still agrees with the source, so the fingerprint
    // check passes and the damage shows when the file is opened.
    testing::write_text(cache, "QDAT");
    QdatFile::forget(cache);
    LogCapture log;
    ASSERT_TRUE(is_mapped(*load_cached_dictionary(source, cache, false)));
    EXPECT_EQ(log.count("Failed to open mmap cache: qdat too short, falling back to yaml"), 1u);
  }
}

TEST(LoadCachedDictionary, FingerprintIsOfTheBytesThatWereParsed) {
  // The file changes between the read for the build and any later look at it: the cache holds
  // the bytes that were read, and only their fingerprint may vouch for it.
  kavelune::testing::TempDir dir;
  const auto source = dir / "t.dict.yaml";
  const auto cache = dir / "c" / "t.qdat";
  const std::string later = std::string(kSource) + "丁\tzz\t4\n";
  testing::write_text(source, later);
  // The disk already holds the longer text with zz, while this value carries the shorter one, as
  // if the file had changed just after being read.
  const SourceBytes read{source, std::string(kSource)};
  auto built = load_cached_dictionary(read, cache, false);
  ASSERT_TRUE(built && is_mapped(*built));
  EXPECT_TRUE(SystemDict("t", 0, *built).lookup("zz", 0).empty());
  // Had the sidecar been computed from the disk, it would match the newer file and the next load
  // would keep a cache that lacks zz.
  EXPECT_EQ(trim(testing::read_text(fingerprint_path(cache))),
            compute_cache_fingerprint(std::span(&read, 1), kDictRawNamespace).value());

  LogCapture log;
  // This overload reads the disk itself, finds a fingerprint other than the stored one and
  // rebuilds once, which brings in zz.
  auto reloaded = load_cached_dictionary(source, cache, false);
  ASSERT_TRUE(reloaded && is_mapped(*reloaded));
  EXPECT_EQ(log.count("Loaded yaml"), 1u);
  EXPECT_EQ(SystemDict("t", 0, *reloaded).lookup("zz", 0).size(), 1u);

  // Fingerprints of bytes in hand and of the same files on disk agree.
  const std::filesystem::path paths[] = {source};
  const SourceBytes on_disk[] = {read_source(source)};
  EXPECT_EQ(compute_cache_fingerprint(on_disk, kDictRawNamespace), compute_cache_fingerprint(paths, kDictRawNamespace));
  const SourceBytes unreadable[] = {read_source(dir / "gone.dict.yaml")};
  EXPECT_FALSE(compute_cache_fingerprint(unreadable, kDictRawNamespace));
}

TEST(LoadCachedDictionary, FallsBackToMemoryWhenTheCacheCannotBeWritten) {
  kavelune::testing::TempDir dir;
  const auto source = dir / "t.dict.yaml";
  testing::write_text(source, kSource);
  testing::write_text(dir / "blocker", "a file where the cache folder should be");
  struct Case {
    const char* name;
    std::filesystem::path cache;
  };
  std::filesystem::create_directories(dir / "taken.qdat" / "inside");  // a folder that cannot be replaced
  // The first case fails because a regular file stands where the parent folder is needed, the
  // second because a non-empty folder occupies the cache's own name.
  const Case cases[] = {{"no folder", dir / "blocker" / "t.qdat"}, {"rename refused", dir / "taken.qdat"}};
  for (const Case& c : cases) {
    LogCapture log;
    auto loaded = load_cached_dictionary(source, c.cache, false);
    ASSERT_TRUE(loaded) << c.name;
    ASSERT_FALSE(is_mapped(*loaded)) << c.name;
    EXPECT_EQ(std::get<InMemory>(*loaded).dict->entry_count(), 3u);
    EXPECT_EQ(log.count("写入 qdat 缓存失败 " + c.cache.string()), 1u) << c.name;
    // A sidecar must not appear without its cache, or it would vouch for content that was never
    // written.
    EXPECT_FALSE(std::filesystem::exists(fingerprint_path(c.cache))) << c.name;
  }
  // The failed writes left no temporaries behind.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"blocker", "t.dict.yaml", "taken.qdat"}));
}

TEST(LoadCachedDictionary, OverflowingFieldsTakeTheMemoryPath) {
  kavelune::testing::TempDir dir;
  const auto source = dir / "long.dict.yaml";
  // 70000 bytes is more than a 16-bit length can express (65535). Both entries share the code ab,
  // so the lookup shows that the short one is kept along with the long one.
  testing::write_text(source, "columns: [text, code]\n...\n" + std::string(70000, 'x') + "\tab\n字\tab\n");
  LogCapture log;
  auto loaded = load_cached_dictionary(source, dir / "long.qdat", false);
  ASSERT_TRUE(loaded && !is_mapped(*loaded));
  const SystemDict dict("long", 0, *loaded);
  EXPECT_EQ(dict.lookup("ab", 0).size(), 2u);  // nothing cut or wrapped
  EXPECT_EQ(log.count("text of 70000 bytes under code ab"), 1u);
}

TEST(LoadCachedDictionary, EmptySourcesAndCompiledOnlyDictionaries) {
  kavelune::testing::TempDir dir;
  const auto empty = dir / "empty.dict.yaml";
  testing::write_text(empty, "---\nname: empty\n...\n");
  {
    LogCapture log;
    auto loaded = load_cached_dictionary(empty, dir / "c" / "empty.qdat", false);
    // A header without entries is a successful load, not an error; there is nothing to compile, so
    // the empty table stays in memory.
    ASSERT_TRUE(loaded && !is_mapped(*loaded));
    EXPECT_EQ(log.count("No entries to write"), 1u);
  }

  // Built once, then the source goes away: only a compiled file with the derived name loads.
  const auto source = dir / "ship.dict.yaml";
  testing::write_text(source, kSource);
  ASSERT_TRUE(load_cached_dictionary(source, dir / "c" / "ship.qdat", false));
  std::filesystem::remove(source);
  // The cache built above still exists in "c", but without a source it is not used: the fallback
  // looks only beside the source's name.
  EXPECT_FALSE(load_cached_dictionary(source, dir / "c" / "ship.qdat", false));
  std::filesystem::copy_file(dir / "c" / "ship.qdat", dir / "ship.qdat");
  {
    LogCapture log;
    auto loaded = load_cached_dictionary(source, dir / "c" / "ship.qdat", false);
    ASSERT_TRUE(loaded && is_mapped(*loaded)) << (loaded ? "" : loaded.error().message);
    EXPECT_EQ(log.count("以 qdat-only 模式加载词库: " + (dir / "ship.qdat").string() + " (3 keys)"), 1u);
  }
  testing::write_text(dir / "ship.qdat", "QDAT\x05");
  QdatFile::forget(dir / "ship.qdat");
  // Unlike the damaged cache of a present source, this one has nothing to be rebuilt from, so the
  // load fails with a message naming the file.
  auto broken = load_cached_dictionary(source, dir / "c" / "ship.qdat", false);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, "qdat-only 词库 " + (dir / "ship.qdat").string() +
                                        " 加载失败: qdat too short。该词库无 yaml 源，无法重建，请更新词库文件。");
}

}  // namespace
}  // namespace kavelune::lexicon
