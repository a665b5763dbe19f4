/*
 * Exercises dictionary selection, merging, cache reuse and path limits on real files in a
 * temporary folder. Each fixture writes three small tables and sets the shared cache folder; tests
 * then load through it and read the entries back with items(). Whether a cache was built or reused
 * is told by counting captured log lines, so rewording those messages in the loader breaks tests
 * here. Several tests load, edit a source and load again, which makes the order of their steps
 * part of what they check.
 */
#include "kavelune/engine/load_dictionary.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <utility>

#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"
#include "kavelune/lexicon/qdat_file.h"
#include "kavelune/lexicon/lexicon_testing.h"

namespace kavelune::engine {
namespace {

namespace fs = std::filesystem;
using lexicon::testing::LogCapture;
using lexicon::testing::write_text;
using Items = std::vector<std::pair<std::string, int32_t>>;

// With the defaults no switch is set, so spec("x") is an entry that has a path but is switched
// off.
scheme::DictSpec spec(std::string path, std::string type = "", bool is_default = false,
                      std::optional<bool> enabled = std::nullopt, std::optional<bool> default_enabled = std::nullopt) {
  scheme::DictSpec s;
  s.path = std::move(path);
  s.type = std::move(type);
  s.default_ = is_default;
  s.enabled = enabled;
  s.default_enabled = default_enabled;
  return s;
}

// Puts a minimal YAML header before the rows; "..." ends the header, and each row is text, code
// and weight separated by tabs.
std::string table(std::string_view body) { return "---\nname: t\nversion: \"1\"\n...\n" + std::string(body); }

// The code's entries in stored order, from either kind of loaded dictionary.
Items items(const LoadedDictionary& dict, std::string_view code) {
  std::vector<lexicon::DictEntry> found;
  if (const auto* mapped = std::get_if<lexicon::Mapped>(&dict)) {
    found = mapped->file->lookup_exact(mapped->file->main_trie(), code);
  } else {
    found = std::get<lexicon::InMemory>(dict).dict->get(code);
  }
  // Masks and order numbers are dropped; comparing whole lists still checks the order by position.
  Items out;
  for (const auto& e : found) out.emplace_back(e.text, e.weight);
  return out;
}

// Paths are relative to `root`, so their first component names the subfolder a file is in. A root
// that does not exist gives an empty set, which matters because the fixture does not create the
// cache folder itself.
std::set<fs::path> files_under(const fs::path& root) {
  std::set<fs::path> out;
  std::error_code ec;
  if (!fs::exists(root, ec)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out.insert(e.path().lexically_relative(root));
  }
  return out;
}

// d1 and d2 share code "a", with 工 in both at different weights; "b" is in d2 alone and "c" in d3
// alone, so a lookup shows which tables took part. `dir` must stay the first member: the other two
// paths are built from it.
struct FixtureLoadDictionaryTest {
  kavelune::testing::TempDir dir;
  fs::path schemes = dir / "schemas";
  fs::path cache = dir / "cache";
  FixtureLoadDictionaryTest(bool with_cache_folder = true) {
    fs::create_directories(schemes);
    write_text(schemes / "d1.dict.yaml", table("式\ta\t300\n工\ta\t100\n"));
    write_text(schemes / "d2.dict.yaml", table("工\ta\t300\n戈\ta\t300\n其\tb\t5\n"));
    write_text(schemes / "d3.dict.yaml", table("三\tc\t7\n"));
    set_cache_folder(with_cache_folder ? std::optional(cache) : std::nullopt);
  }
  // The cache folder setting outlives the fixture, so it is cleared before the temporary folder
  // goes and later tests do not inherit a dead path.
  ~FixtureLoadDictionaryTest() { set_cache_folder(std::nullopt); }
  // No user data folder is given, so relative paths can resolve against `schemes` alone.
  std::optional<LoadedDictionary> load(const std::vector<scheme::DictSpec>& dicts, const MergedPinyinLoader& py = {}) {
    return load_dictionary(dicts, schemes, std::nullopt, py);
  }
};

TEST(SelectDicts, SwitchesAndTheFallbackToTheFirstPath) {
  struct Case {
    std::string_view name;
    std::vector<scheme::DictSpec> dicts;
    std::vector<size_t> want;
  };
  // Each case gives the expected positions in the list, not the paths. In the third, "x" has no
  // switch set and "a" is off despite its default_enabled, which leaves position 2.
  const std::vector<Case> cases{
      {"default wins over enabled false", {spec("a", "", true, false), spec("b", "", false, true)}, {0, 1}},
      {"enabled unset, default_enabled decides", {spec("a", "", false, {}, true), spec("b", "", false, {}, false)}, {0}},
      {"enabled false beats default_enabled", {spec("x"), spec("a", "", false, false, true), spec("b", "", true)}, {2}},
      {"nothing switched on: first path alone", {spec(""), spec("a", "", false, false), spec("b")}, {1}},
      {"switched on without a path is skipped", {spec("", "", true), spec("b", "", true)}, {1}},
      {"no path at all", {spec("", "", true), spec("")}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(select_dicts(c.dicts), c.want) << c.name;
}

TEST(LoadDictionary, MergesIntoOneCacheKeepingFirstSeenPlaceAndTheLargerWeight) {
  FixtureLoadDictionaryTest f;
  LogCapture log;
  const std::vector<scheme::DictSpec> dicts{spec("d1.dict.yaml", "", true), spec("d2.dict.yaml", "", true)};
  auto merged = f.load(dicts);
  ASSERT_TRUE(merged);
  ASSERT_TRUE(std::holds_alternative<lexicon::Mapped>(*merged));
  // 工 is seen first in d1 (after 式, taken best first), keeps that place and takes d2's 300;
  // 戈 of equal weight follows in scheme order.
  EXPECT_EQ(items(*merged, "a"), (Items{{"式", 300}, {"工", 300}, {"戈", 300}}));
  EXPECT_EQ(items(*merged, "b"), (Items{{"其", 5}}));
  const auto& file = *std::get<lexicon::Mapped>(*merged).file;
  // No pinyin dictionary takes part, so the cache has no abbreviations and its masks are 0.
  EXPECT_FALSE(file.abbreviation_trie());
  for (const auto& e : file.lookup_exact(file.main_trie(), "a")) EXPECT_EQ(e.syllable_mask, 0u);
  EXPECT_EQ(log.count("Wrote combined cache"), 1u);

  // Unchanged sources: the second load maps the file of the first, and the count of writes stays
  // at 1.
  auto again = f.load(dicts);
  ASSERT_TRUE(again);
  EXPECT_EQ(log.count("Using combined cache"), 1u);
  EXPECT_EQ(log.count("Wrote combined cache"), 1u);

  // Replaces the whole of d2, so the fingerprint no longer matches. The rebuilt "a" starts with 新
  // 900, ahead of 式 300 from d1.
  write_text(f.schemes / "d2.dict.yaml", table("新\ta\t900\n"));
  auto edited = f.load(dicts);
  ASSERT_TRUE(edited);
  EXPECT_EQ(items(*edited, "a").front(), (std::pair<std::string, int32_t>{"新", 900}));
  EXPECT_EQ(log.count("Wrote combined cache"), 2u);
}

TEST(LoadDictionary, CombinedCacheNameDependsOnEverySelectedDictionary) {
  FixtureLoadDictionaryTest f;
  // The name is computed from paths and types without opening a file.
  const auto path_of = [&](std::vector<std::string> names) {
    std::vector<SelectedDict> selected;
    for (auto& n : names) selected.push_back({f.schemes / n, "rime_codetable"});
    return combined_cache_path(selected);
  };
  const fs::path a = path_of({"d1.dict.yaml", "d2.dict.yaml"});
  const fs::path b = path_of({"d1.dict.yaml", "d3.dict.yaml"});
  const fs::path reordered = path_of({"d2.dict.yaml", "d1.dict.yaml"});
  EXPECT_NE(a, b);
  EXPECT_NE(a, reordered);
  EXPECT_TRUE(path_to_utf8(a.filename()).starts_with("d1.")) << a;
  EXPECT_TRUE(path_to_utf8(reordered.filename()).starts_with("d2.")) << reordered;

  // Two schemes sharing their first dictionary do not overwrite each other's cache.
  LogCapture log;
  const std::vector<scheme::DictSpec> one{spec("d1.dict.yaml", "", true), spec("d2.dict.yaml", "", true)};
  const std::vector<scheme::DictSpec> two{spec("d1.dict.yaml", "", true), spec("d3.dict.yaml", "", true)};
  ASSERT_TRUE(f.load(one));
  ASSERT_TRUE(f.load(two));
  auto first_again = f.load(one);
  ASSERT_TRUE(first_again);
  // With a shared cache file, the load of `two` would have replaced the cache of `one`; this third
  // load would then rebuild, and the count would be 0.
  EXPECT_EQ(log.count("Using combined cache"), 1u);
  EXPECT_EQ(items(*first_again, "b"), (Items{{"其", 5}}));
  EXPECT_TRUE(items(*first_again, "c").empty());
}

TEST(LoadDictionary, MissingDictionaryIsLeftOutAndTheCacheRebuiltEveryTime) {
  FixtureLoadDictionaryTest f;
  LogCapture log;
  const std::vector<scheme::DictSpec> dicts{spec("d3.dict.yaml", "", true), spec("gone.dict.yaml", "", true)};
  // The second round shows that a cache built with a source missing is not reused, so the
  // dictionary is picked up once it appears.
  for (int i = 0; i < 2; ++i) {
    auto merged = f.load(dicts);
    ASSERT_TRUE(merged);
    EXPECT_EQ(items(*merged, "c"), (Items{{"三", 7}}));
  }
  // The two leading spaces belong to the message of the combined route; load_single words its own
  // differently.
  EXPECT_EQ(log.count("  Failed to load " + path_to_utf8(f.schemes / "gone.dict.yaml")), 2u);
  EXPECT_EQ(log.count("Wrote combined cache"), 2u);
  EXPECT_EQ(log.count("Using combined cache"), 0u);
}

TEST(LoadDictionary, SourceEditedDuringTheBuildIsNotTrustedAfterwards) {
  FixtureLoadDictionaryTest f;
  // The file must exist although the stub below supplies the entries: a missing source alone would
  // force a rebuild every time, and the test would pass without showing anything about the edit.
  write_text(f.schemes / "py.dict.yaml", table(""));
  bool edit = true;
  // The pinyin loader runs after d1 was read: an edit of d1 at that moment must not be vouched
  // for by the fingerprint of the cache built from the older d1.
  const MergedPinyinLoader py = [&](const fs::path&) -> std::optional<LoadedDictionary> {
    // d1 comes first in the list, so its old bytes are already read and merged when this
    // overwrites it. The first cache therefore holds the old d1 under the old fingerprint.
    if (edit) write_text(f.schemes / "d1.dict.yaml", table("新\ta\t900\n"));
    lexicon::ParsedCodeTable t{lexicon::testing::code_map({{"pin", "拼", 1}}), 1};
    return lexicon::InMemory{std::make_shared<const lexicon::MemDict>(std::move(t))};
  };
  const std::vector<scheme::DictSpec> dicts{spec("d1.dict.yaml", "", true), spec("py.dict.yaml", "rime_pinyin", true)};
  auto first = f.load(dicts, py);
  ASSERT_TRUE(first);
  EXPECT_EQ(items(*first, "pin"), (Items{{"拼", 1}}));
  // From here on the sources stay still. The second load reads the new d1, finds another
  // fingerprint and rebuilds, which is how 新 appears.
  edit = false;
  auto second = f.load(dicts, py);
  ASSERT_TRUE(second);
  EXPECT_EQ(items(*second, "a"), (Items{{"新", 900}}));
}

TEST(LoadDictionary, EnglishIsLowerCasedOnlyWhenLoadedAlone) {
  FixtureLoadDictionaryTest f;
  write_text(f.schemes / "en.dict.yaml", table("Hi\tHI\t5\n"));
  auto alone = f.load({spec("en.dict.yaml", "english", true)});
  ASSERT_TRUE(alone);
  // The code HI becomes hi while the text Hi keeps its case. The merge below leaves the code as
  // HI.
  EXPECT_EQ(items(*alone, "hi"), (Items{{"Hi", 5}}));
  auto combined = f.load({spec("en.dict.yaml", "english", true), spec("d3.dict.yaml", "", true)});
  ASSERT_TRUE(combined);
  EXPECT_EQ(items(*combined, "HI"), (Items{{"Hi", 5}}));
  EXPECT_TRUE(items(*combined, "hi").empty());
}

TEST(LoadDictionary, CachesAreWrittenOnlyInsideTheCacheFolder) {
  for (bool with_folder : {true, false}) {
    FixtureLoadDictionaryTest f(with_folder);
    // Taken before any load, so that a file written next to the sources shows up as a difference.
    const auto sources = files_under(f.schemes);
    auto single = f.load({spec("./d3.dict.yaml", "", true)});
    auto combined = f.load({spec("d1.dict.yaml", "", true), spec("./d2.dict.yaml", "", true)});
    ASSERT_TRUE(single) << with_folder;
    ASSERT_TRUE(combined) << with_folder;
    EXPECT_EQ(items(*single, "c"), (Items{{"三", 7}})) << with_folder;
    EXPECT_EQ(items(*combined, "b"), (Items{{"其", 5}})) << with_folder;
    EXPECT_EQ(files_under(f.schemes), sources) << with_folder;
    size_t written = 0;
    // Walks the whole temporary folder: a file outside both "schemas" and "cache" fails the test
    // wherever it lands.
    for (const fs::path& p : files_under(f.dir.path())) {
      if (*p.begin() == "schemas") continue;
      EXPECT_EQ(*p.begin(), "cache") << p;
      ++written;
    }
    // At least one file with a cache folder, exactly none without.
    EXPECT_EQ(written > 0, with_folder);
    if (!with_folder) {
      EXPECT_TRUE(std::holds_alternative<lexicon::InMemory>(*combined));
    }
  }
}

TEST(LoadDictionary, ConcurrentCallsBuildTheCombinedCacheOnce) {
  FixtureLoadDictionaryTest f;
  LogCapture log;
  const std::vector<scheme::DictSpec> dicts{spec("d1.dict.yaml", "", true), spec("d2.dict.yaml", "", true)};
  // Sized before the threads start, so their references into it stay valid; each thread writes its
  // own element.
  std::vector<std::optional<LoadedDictionary>> results(4);
  {
    // The jthreads join at the end of this block, before any result is read.
    std::vector<std::jthread> threads;
    for (auto& r : results) threads.emplace_back([&] { r = f.load(dicts); });
  }
  for (const auto& r : results) {
    ASSERT_TRUE(r);
    EXPECT_EQ(items(*r, "b"), (Items{{"其", 5}}));
  }
  // The path lock lets one call build; the other three wait for it and then find a matching cache,
  // hence 1 and 3.
  EXPECT_EQ(log.count("Wrote combined cache"), 1u);
  EXPECT_EQ(log.count("Using combined cache"), 3u);
}

TEST(LoadDictionary, NoneWhenNothingLoads) {
  FixtureLoadDictionaryTest f;
  LogCapture log;
  // Four ways to end with nothing: no path, one missing file, a merge in which each file is
  // missing, and a path outside the scheme folder.
  EXPECT_FALSE(f.load({spec("", "", true)}));
  EXPECT_EQ(log.count("No usable dictionary in schema"), 1u);
  EXPECT_FALSE(f.load({spec("gone.dict.yaml", "", true)}));
  EXPECT_EQ(log.count("Failed to load dictionary: "), 1u);
  EXPECT_FALSE(f.load({spec("gone.dict.yaml", "", true), spec("lost.dict.yaml", "", true)}));
  EXPECT_FALSE(f.load({spec("../d1.dict.yaml", "", true)}));
  // None of them leaves a file behind, since the merge gives up before writing when it has no
  // entries.
  EXPECT_EQ(files_under(f.cache), std::set<fs::path>{});
}

TEST(LoadDictionary, PinyinDictionaryAloneGoesToThePinyinLoader) {
  FixtureLoadDictionaryTest f;
  std::vector<fs::path> asked;
  const MergedPinyinLoader py = [&](const fs::path& p) -> std::optional<LoadedDictionary> {
    asked.push_back(p);
    return std::nullopt;
  };
  EXPECT_FALSE(f.load({spec("py.dict.yaml", "rime_pinyin", true)}, py));
  // The loader is asked once, with the resolved path, and its empty answer is passed on without
  // trying another loader.
  EXPECT_EQ(asked, std::vector<fs::path>{f.schemes / "py.dict.yaml"});
  // Without a stub the real loader runs, and the missing file gives none as well.
  EXPECT_FALSE(f.load({spec("py.dict.yaml", "rime_pinyin", true)}));
}

TEST(LoadDictionary, PinyinSchemeKeepsSyllablesAndAbbreviationsInTheCombinedCache) {
  FixtureLoadDictionaryTest f;
  // 你好 weighs 50 here and the imported 拟好 weighs 60, both under "nihao", so the imported word
  // leads at first.
  write_text(f.schemes / "py.dict.yaml",
             "---\nname: py\nimport_tables: [ext]\n...\n你好\tni hao\t50\n南海\tnan hai\t40\n");
  write_text(f.schemes / "ext.dict.yaml", table("拟好\tni hao\t60\n"));
  LogCapture log;
  const std::vector<scheme::DictSpec> dicts{spec("py.dict.yaml", "rime_pinyin", true), spec("d3.dict.yaml", "", true)};
  // A failed ASSERT leaves just this lambda, so the test body carries on after it.
  const auto check = [&](const std::optional<LoadedDictionary>& combined, std::string_view best) {
    ASSERT_TRUE(combined);
    const auto& file = *std::get<lexicon::Mapped>(*combined).file;
    const auto words = file.lookup_exact(file.main_trie(), "nihao");
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].text, best);
    // Bits 0 and 2 are set because the syllables of "nihao" start at letters 0 and 2.
    for (const auto& w : words) EXPECT_EQ(w.syllable_mask, 0b101u) << w.text;
    ASSERT_TRUE(file.abbreviation_trie());
    std::vector<std::string> codes;
    // An entry of the abbreviation trie holds a full code as its text. "nh" leads to nihao before
    // nanhai, as 60 outweighs 40.
    for (const auto& e : file.lookup_exact(*file.abbreviation_trie(), "nh")) codes.push_back(e.text);
    EXPECT_EQ(codes, (std::vector<std::string>{"nihao", "nanhai"}));
    EXPECT_EQ(items(*combined, "c"), (Items{{"三", 7}}));
  };
  check(f.load(dicts), "拟好");
  EXPECT_EQ(log.count("Wrote combined cache"), 1u);
  check(f.load(dicts), "拟好");
  EXPECT_EQ(log.count("Using combined cache"), 1u);

  // An imported table of the pinyin dictionary is one of the combined cache's sources too.
  write_text(f.schemes / "ext.dict.yaml", table("拟好\tni hao\t10\n"));
  check(f.load(dicts), "你好");
  EXPECT_EQ(log.count("Wrote combined cache"), 2u);
  // The pinyin dictionary has a merged cache of its own beneath the combined one, and the edit
  // must make both rebuild.
  EXPECT_EQ(log.count("merged cache stale (sources changed), regenerating"), 1u);
}

TEST(LoadDictionary, PinyinDictionaryAndItsImportsStayInsideTheSchemeFolders) {
  FixtureLoadDictionaryTest f;
  write_text(f.dir / "outside.dict.yaml", table("外\twai\t1\n"));
  // Of the five imports, four are refused: a parent path, an absolute one, a drive path, and one
  // that climbs out through a subfolder. d3 is a plain name beside the dictionary and is taken.
  write_text(f.schemes / "py.dict.yaml",
             "---\nname: py\nimport_tables: [../outside, /etc/passwd, 'C:/x', sub/../../outside, d3]\n...\n"
             "你\tni\t1\n");
  LogCapture log;
  EXPECT_FALSE(f.load({spec("../outside.dict.yaml", "rime_pinyin", true)}));
  EXPECT_EQ(log.count("词库路径 ../outside.dict.yaml 不是方案目录内的相对路径"), 1u);

  auto py = f.load({spec("py.dict.yaml", "rime_pinyin", true)});
  ASSERT_TRUE(py);
  // Refused imports do not fail the load: the dictionary's own rows and those of d3 are there, and
  // "wai" from the outside file is not.
  EXPECT_EQ(items(*py, "ni"), (Items{{"你", 1}}));
  EXPECT_EQ(items(*py, "c"), (Items{{"三", 7}}));
  EXPECT_TRUE(items(*py, "wai").empty());
  EXPECT_EQ(log.count("不是本目录下的相对名称，已忽略"), 4u);
}

TEST(LoadCodetableDict, KeepsTheTableInMemoryWithoutACacheFolder) {
  for (bool with_folder : {true, false}) {
    FixtureLoadDictionaryTest f(with_folder);
    const auto before = files_under(f.dir.path());
    // Goes straight to the loader of a single code table, and loads although the spec has no
    // switch set.
    auto loaded = load_codetable_dict(spec("d3.dict.yaml"), f.schemes, std::nullopt);
    ASSERT_TRUE(loaded) << with_folder;
    EXPECT_EQ(items(*loaded, "c"), (Items{{"三", 7}})) << with_folder;
    EXPECT_EQ(std::holds_alternative<lexicon::Mapped>(*loaded), with_folder);
    // The set of files changes exactly when there is a cache folder to write to.
    EXPECT_EQ(files_under(f.dir.path()) == before, !with_folder);
  }
}

}  // namespace
}  // namespace kavelune::engine
