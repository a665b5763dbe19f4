#include "kavelune/engine/code_hints.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/engine/dict_files.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/engine_testing.h"
#include "kavelune/lexicon/lexicon_testing.h"

namespace kavelune::engine {
namespace {

namespace fs = std::filesystem;
using lexicon::testing::LogCapture;
using lexicon::testing::Row;
using lexicon::testing::write_text;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// Long enough that only a lock held across another build makes it run out.
constexpr auto kStuck = 20s;

lexicon::LoadedDictionary mem(std::initializer_list<Row> rows) {
  return testing::mem_system_dict("t", rows)->loaded();
}

CodeHintIndex index_of(std::initializer_list<Row> rows) {
  return std::make_shared<const lexicon::ReverseCodeIndex>(reverse_index_of(mem(rows), "t"));
}

TEST(CodeHintIndex, CodesShortestFirstThenByBytesEachOnce) {
  const auto index = index_of({{"rqyy", "人", 50},
                               {"r", "人", 100},
                               {"rq", "人", 80},
                               {"r", "人", 300},  // the same pair again: listed once
                               {"wqb", "的", 10},
                               {"wqa", "的", 20},
                               {"w", "的的", 5}});
  struct Case {
    std::string_view text, joined, longest;
  };
  for (const Case& c : std::initializer_list<Case>{{"人", "r/rq/rqyy", "rqyy"},
                                                   {"的", "wqa/wqb", "wqb"},
                                                   {"的的", "w", "w"},
                                                   {"无", "", ""},
                                                   {"", "", ""}}) {
    EXPECT_EQ(joined_codes(*index, c.text), c.joined) << c.text;
    EXPECT_EQ(longest_code(*index, c.text), c.longest) << c.text;
  }
  const lexicon::ReverseCodeIndex empty;
  EXPECT_EQ(joined_codes(empty, "人"), "");
  EXPECT_EQ(longest_code(empty, "人"), "");
}

CodeHintCache::Build counting(std::atomic<int>& builds) {
  return [&builds] {
    ++builds;
    return std::make_shared<const lexicon::ReverseCodeIndex>();
  };
}

TEST(CodeHintCache, KeepsTheLastAskedAndThePrimary) {
  CodeHintCache cache;
  std::atomic<int> builds{0};
  struct Step {
    std::string id;
    std::vector<std::string> cached;  // afterwards
    int builds;                       // in total
  };
  // "p" is the primary code table throughout.
  for (const Step& s : std::vector<Step>{{"a", {"a"}, 1},
                                         {"a", {"a"}, 1},
                                         {"b", {"b"}, 2},
                                         {"a", {"a"}, 3},  // rebuilt: only the last one stays
                                         {"p", {"p"}, 4},  // building the primary drops the rest
                                         {"a", {"a", "p"}, 5},
                                         {"b", {"b", "p"}, 6},
                                         {"p", {"b", "p"}, 6}}) {
    EXPECT_NE(cache.get(s.id, "p", counting(builds)), nullptr);
    EXPECT_EQ(cache.cached_ids(), s.cached) << s.id;
    EXPECT_EQ(builds.load(), s.builds) << s.id;
  }
  cache.clear();
  EXPECT_THAT(cache.cached_ids(), IsEmpty());
}

// The answers of an index are kept with it across views and never outlive it: a clear or an
// eviction that brings a new index of other dictionaries brings answers from that one.
TEST(CodeHintCache, AnswersAreKeptAndForgottenWithTheirIndex) {
  CodeHintCache cache;
  int builds = 0;
  // The dictionaries are made before the builds, each of which makes an index of its own from
  // one: GCC 12 for Windows reads the row lists' temporaries inside the lambda as maybe
  // uninitialized.
  const lexicon::LoadedDictionary older = mem({{"r", "人", 100}, {"rqyy", "人", 50}});
  const lexicon::LoadedDictionary newer = mem({{"w", "人", 10}});
  const CodeHintCache::Build build = [&]() -> CodeHintIndex {
    ++builds;
    return std::make_shared<const lexicon::ReverseCodeIndex>(reverse_index_of(builds == 1 ? older : newer, "t"));
  };
  const auto first = cache.answers("a", "p", build);
  for (int twice = 0; twice < 2; ++twice) {
    EXPECT_EQ(first->joined("人"), "r/rqyy");
    EXPECT_EQ(first->longest("人"), "rqyy");
    EXPECT_EQ(first->joined("无"), "");
    EXPECT_EQ(first->longest("无"), "");
  }
  EXPECT_EQ(cache.answers("a", "p", build), first);
  EXPECT_EQ(first->index(), cache.get("a", "p", build));
  EXPECT_EQ(builds, 1);

  cache.clear();
  const auto second = cache.answers("a", "p", build);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->joined("人"), "w");
  EXPECT_EQ(second->longest("人"), "w");
  // "b" evicts "a"; asked again, "a" is built anew, and so are its answers.
  cache.answers("b", "p", build);
  const auto third = cache.answers("a", "p", build);
  EXPECT_NE(third, second);
  EXPECT_EQ(third->index(), cache.get("a", "p", build));
  EXPECT_EQ(builds, 4);
}

// A build in progress on one thread must not hold up lookups of other indexes on another.
TEST(CodeHintCache, ABuildDoesNotBlockOtherIndexes) {
  CodeHintCache cache;
  std::atomic<int> builds{0};
  const CodeHintIndex primary = cache.get("p", "p", counting(builds));

  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  auto slow = std::async(std::launch::async, [&] {
    return cache.get("slow", "p", [&] {
      started.set_value();
      released.wait();
      return std::make_shared<const lexicon::ReverseCodeIndex>();
    });
  });
  started.get_future().wait();

  auto cached = std::async(std::launch::async, [&] { return cache.get("p", "p", counting(builds)); });
  auto other = std::async(std::launch::async, [&] { return cache.get("other", "p", counting(builds)); });
  const bool cached_ready = cached.wait_for(kStuck) == std::future_status::ready;
  const bool other_ready = other.wait_for(kStuck) == std::future_status::ready;
  release.set_value();
  ASSERT_TRUE(cached_ready) << "a cached index waited for another index's build";
  ASSERT_TRUE(other_ready) << "building one index waited for another index's build";
  EXPECT_EQ(cached.get(), primary);
  EXPECT_NE(slow.get(), nullptr);
  EXPECT_EQ(builds.load(), 2);  // p and other; the cached p was not rebuilt
}

TEST(CodeHintCache, ConcurrentRequestsShareOneBuild) {
  CodeHintCache cache;
  std::atomic<int> builds{0};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  const CodeHintCache::Build build = [&] {
    ++builds;
    released.wait();
    return std::make_shared<const lexicon::ReverseCodeIndex>();
  };
  std::vector<std::future<CodeHintIndex>> results;
  for (int i = 0; i < 6; ++i) {
    results.push_back(std::async(std::launch::async, [&] { return cache.get("x", "", build); }));
  }
  std::this_thread::sleep_for(50ms);  // lets the requests queue up behind the first build
  release.set_value();
  std::vector<CodeHintIndex> got;
  for (auto& r : results) got.push_back(r.get());
  EXPECT_EQ(builds.load(), 1);
  for (const auto& index : got) EXPECT_EQ(index, got.front());
}

// An index built from the dictionaries as they were before a clear must not be kept after it.
TEST(CodeHintCache, ClearDuringABuildKeepsNothingStale) {
  CodeHintCache cache;
  std::atomic<int> builds{0};
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  auto stale = std::async(std::launch::async, [&] {
    return cache.get("x", "x", [&] {
      ++builds;
      started.set_value();
      released.wait();
      return std::make_shared<const lexicon::ReverseCodeIndex>();
    });
  });
  started.get_future().wait();
  cache.clear();
  release.set_value();
  EXPECT_NE(stale.get(), nullptr);  // still answers its own request
  EXPECT_THAT(cache.cached_ids(), IsEmpty());
  cache.get("x", "x", counting(builds));
  EXPECT_EQ(builds.load(), 2);
  EXPECT_THAT(cache.cached_ids(), ElementsAre("x"));
}

std::string scheme_file_code_hints_test(std::string_view id, std::vector<std::string_view> dicts, std::string_view type = "codetable") {
  std::string text = fmt::format("[schema]\nid = \"{0}\"\nname = \"{0}\"\n\n[engine]\ntype = \"{1}\"\n", id, type);
  for (size_t i = 0; i < dicts.size(); ++i) {
    text += fmt::format("\n[[dictionaries]]\nid = \"d{}\"\npath = \"{}\"\ndefault = true\n", i, dicts[i]);
  }
  return text;
}

std::string dict_file(std::string_view body) { return "---\nname: t\nversion: \"1\"\n...\n" + std::string(body); }

// Schemes w (two dictionaries, the primary code table), a and b over a data folder.
struct FixtureCodeHintsTest : testing::DataFolder {
  FixtureCodeHintsTest() {
    write_file("main.dict.yaml", dict_file("人\trqyy\t50\n人\tr\t100\n人\trq\t80\n的\twqb\t10\n的\twqa\t20\n"));
    write_file("extra.dict.yaml", dict_file("人\tr\t300\n大\tdd\t7\n"));
    write_scheme("w", scheme_file_code_hints_test("w", {"main.dict.yaml", "extra.dict.yaml"}));
    write_scheme("a", scheme_file_code_hints_test("a", {"extra.dict.yaml"}));
    write_scheme("b", scheme_file_code_hints_test("b", {"main.dict.yaml"}));
    settings.active = "w";
    settings.available = {"w", "a", "b"};
  }
};

// Indexes made (built, or mapped from the file an earlier build wrote) for scheme `id`.
size_t builds_of(const LogCapture& log, std::string_view id) {
  return log.count(fmt::format("Built code-hint reverse index: {} (", id)) +
         log.count(fmt::format("Mapped code-hint reverse index: {} (", id));
}

TEST(EngineManagerCodeHints, HintsFromTheSchemesOwnDictionaries) {
  FixtureCodeHintsTest f;
  LogCapture log;
  EngineManager m(f.settings, f.resource, nullptr);
  ASSERT_EQ(m.primary_codetable(), "w");
  EXPECT_EQ(m.code_hint("w", "人"), "r/rq/rqyy");  // the pair in both dictionaries appears once
  EXPECT_EQ(m.code_hint("w", "的"), "wqa/wqb");
  EXPECT_EQ(m.code_hint("w", "大"), "dd");
  EXPECT_EQ(m.code_hint("w", "无"), "");
  EXPECT_EQ(m.hint_codes("人"), "rqyy");
  EXPECT_EQ(m.hint_codes("的"), "wqb");
  EXPECT_EQ(m.code_hint("a", "人"), "r");
  const auto index = m.code_hint_index("w");
  ASSERT_EQ(index->word_count(), 3u);
  EXPECT_EQ(index->word_of(index->key_at(0)), "人");  // first by its bytes
  EXPECT_EQ(index->key_at(0).weight, 300);             // the heavier copy of r counts
  EXPECT_EQ(builds_of(log, "w"), 1u);
  EXPECT_EQ(log.count("Built code-hint reverse index: w (3 texts)"), 1u);

  EXPECT_EQ(m.code_hint("", "人"), "");
  EXPECT_EQ(m.code_hint("missing", "人"), "");
  EXPECT_EQ(m.code_hint("missing", "人"), "");
  EXPECT_EQ(log.count("Built code-hint reverse index: (") + builds_of(log, "missing"), 0u);
}

TEST(EngineManagerCodeHints, PrimaryStaysCachedBesideTheLastAsked) {
  FixtureCodeHintsTest f;
  LogCapture log;
  EngineManager m(f.settings, f.resource, nullptr);
  EXPECT_EQ(m.hint_codes("人"), "rqyy");
  m.code_hint("a", "人");
  m.code_hint("b", "人");
  m.code_hint("a", "人");  // b replaced it: rebuilt
  EXPECT_EQ(m.hint_codes("人"), "rqyy");
  EXPECT_EQ(builds_of(log, "w"), 1u);
  EXPECT_EQ(builds_of(log, "a"), 2u);
  EXPECT_EQ(builds_of(log, "b"), 1u);
}

// A start makes no code-hint index until a hint is asked for; the first one builds it, leaves it
// in a file beside the dictionary's cache and maps that file, as the next start does. A file
// of other sources, or a damaged one, is built again; the hints stay the same either way.
TEST(EngineManagerCodeHints, MadeOnTheFirstHintAndMappedByTheNextStart) {
  FixtureCodeHintsTest f;
  set_cache_folder(f.settings.cache_dir);  // the process-wide folder is set up only once
  const auto hints_files = [&] {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(*f.settings.cache_dir)) {
      if (e.path().extension() == ".hints") out.push_back(e.path());
    }
    return out;
  };
  const auto start = [&](size_t built, size_t mapped) {
    LogCapture log;
    EngineManager m(f.settings, f.resource, nullptr);
    ASSERT_TRUE(m.engine_for("a"));
    ASSERT_TRUE(m.engine_for("w"));
    EXPECT_EQ(log.count("code-hint reverse index"), 0u);
    EXPECT_EQ(m.code_hint("w", "人"), "r/rq/rqyy");
    EXPECT_EQ(m.hint_codes("的"), "wqb");
    EXPECT_EQ(m.code_hint("w", "无"), "");
    EXPECT_EQ(log.count("Built code-hint reverse index: w (3 texts)"), built);
    EXPECT_EQ(log.count("Mapped code-hint reverse index: w (3 texts)"), mapped);
    // A build is used through the file it wrote, as the next start maps it, not as heap.
    EXPECT_TRUE(m.code_hint_index("w")->is_mapped());
  };
  start(1, 0);
  ASSERT_EQ(hints_files().size(), 1u);
  start(0, 1);
  ASSERT_TRUE(replace_file(hints_files().front(), "KvHintIndex/1"));
  start(1, 0);
  start(0, 1);
  f.write_file("main.dict.yaml", dict_file("人\trqyy\t50\n人\tr\t100\n人\trq\t80\n的\twqb\t10\n的\twqa\t20\n大\tdda\t1\n"));
  {
    LogCapture log;
    EngineManager m(f.settings, f.resource, nullptr);
    EXPECT_EQ(m.code_hint("w", "大"), "dd/dda");
    EXPECT_EQ(log.count("Built code-hint reverse index: w (3 texts)"), 1u);
  }
  set_cache_folder(std::nullopt);
}

// A scheme's first hint reads the dictionary its engine build loaded, where that build loaded the
// one that load_dictionary gives (a single dictionary), instead of reading the sources again: the
// hints are then those of the table the engine types from, until the scheme is built again. Two
// dictionaries merge into a combined file the engine does not read, and a scheme without an
// engine has nothing to hand over: both load their dictionaries. Compiled and in-memory alike.
TEST(EngineManagerCodeHints, TheFirstHintReadsTheDictionaryTheEngineLoaded) {
  for (const bool compiled : {false, true}) {
    FixtureCodeHintsTest f;
    if (compiled) set_cache_folder(f.settings.cache_dir);
    EngineManager m(f.settings, f.resource, nullptr);
    ASSERT_TRUE(m.engine_for("b"));
    ASSERT_TRUE(m.engine_for("w"));
    f.write_file("main.dict.yaml", dict_file("人\tr\t100\n大\tdda\t1\n"));
    LogCapture log;
    EXPECT_EQ(m.code_hint("b", "人"), "r/rq/rqyy") << compiled;
    EXPECT_EQ(m.code_hint("b", "大"), "") << compiled;
    EXPECT_EQ(log.count("Loading dictionary:"), 0u) << compiled;
    EXPECT_EQ(m.code_hint("w", "大"), "dd/dda") << compiled;  // its sources, read again
    EXPECT_EQ(m.code_hint("a", "大"), "dd") << compiled;      // no engine built
    EXPECT_EQ(log.count("Loading dictionary:"), 1u) << compiled;  // a's (w's merge logs otherwise)
    m.invalidate_schema("b");
    ASSERT_TRUE(m.engine_for("b"));
    EXPECT_EQ(m.code_hint("b", "大"), "dda") << compiled;
    EXPECT_EQ(m.code_hint("b", "人"), "r") << compiled;
    EXPECT_EQ(log.count("Loading dictionary:"), 1u) << compiled;
    // A dictionary switched may change what the scheme's list selects: read again.
    m.set_dict_enabled("b", "d0", true);
    EXPECT_EQ(m.code_hint("b", "大"), "dda") << compiled;
    EXPECT_EQ(log.count("Loading dictionary:"), 2u) << compiled;
    if (compiled) set_cache_folder(std::nullopt);
  }
}

TEST(EngineManagerCodeHints, NoPrimaryNoHintCodes) {
  FixtureCodeHintsTest f;
  f.settings.active = "gone";
  f.settings.available = {"gone"};
  EngineManager m(f.settings, f.resource, nullptr);
  EXPECT_EQ(m.primary_codetable(), "");
  EXPECT_EQ(m.hint_codes("人"), "");
  EXPECT_EQ(m.code_hint("b", "人"), "r/rq/rqyy");
}

// Both caches derive from the dictionaries, so every change to them drops both.
TEST(EngineManagerCodeHints, DerivedCachesDroppedByEveryChange) {
  FixtureCodeHintsTest f;
  const std::vector<std::pair<std::string_view, std::function<void(EngineManager&)>>> changes{
      {"invalidate another scheme", [](EngineManager& m) { m.invalidate_schema("b"); }},
      {"switch a dictionary", [](EngineManager& m) { m.set_dict_enabled("w", "d1", false); }},
      {"switch a dictionary of an unbuilt engine", [](EngineManager& m) { m.set_dict_enabled("a", "x", true); }},
      {"reload", [&](EngineManager& m) { m.reload(f.settings); }},
  };
  for (const auto& [name, change] : changes) {
    LogCapture log;
    EngineManager m(f.settings, f.resource, nullptr);
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(m.hint_codes("人"), "rqyy") << name;
      EXPECT_EQ(m.single_char_table("w")->size(), 3u) << name;
      EXPECT_EQ(m.single_char_table("w")->size(), 3u) << name;
      if (round == 0) change(m);
    }
    EXPECT_EQ(builds_of(log, "w"), 2u) << name;
    EXPECT_EQ(log.count("Built single-char full-code table: w (3 chars, cap=0)"), 2u) << name;
  }
}

TEST(EngineManagerCodeHints, ShippedWubi86OverTheRealTable) {
  kavelune::testing::TempDir dir;
  if (!engine::testing::shipped_resources(dir.path(), {"wubi86.dict.yaml"})) GTEST_SKIP() << engine::testing::kNoShippedData;
  EngineSettings settings;
  settings.cache_dir = dir / "cache";
  EngineManager m(settings, dir.path(), nullptr);
  ASSERT_EQ(m.primary_codetable(), "wubi86");
  struct Case {
    std::string_view text, hint, longest;
  };
  for (const Case& c : std::initializer_list<Case>{{"工", "a/aaa/aaaa", "aaaa"},
                                                   {"中", "k/kh/khk", "khk"},
                                                   {"中国", "khlg", "khlg"},
                                                   {"无此字词", "", ""}}) {
    EXPECT_EQ(m.code_hint("wubi86", c.text), c.hint) << c.text;
    EXPECT_EQ(m.hint_codes(c.text), c.longest) << c.text;
  }
}

}  // namespace
}  // namespace kavelune::engine
