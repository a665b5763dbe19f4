/*
 * Runs EngineManager and purge_cache_dir against real files in temporary folders. Most manager
 * tests write small scheme files through Fixture, build a manager over them, then change a file,
 * the settings or the active scheme and check which answers change and which stay cached. Builds
 * are counted through captured log lines or a recording build hook. The schema-changed hook and
 * the cache folder belong to the whole process, so the tests that set them must allow for what
 * earlier or later tests in the same run see.
 */
#include "kavelune/engine/engine_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include "kavelune/base/test_dir.h"
#include "kavelune/base/toml.h"
#include "kavelune/engine/engine_testing.h"
#include "kavelune/engine/schema_id.h"
#include "kavelune/platform/platform_testing.h"
#include "kavelune/lexicon/lexicon_testing.h"

namespace kavelune::engine {
namespace {

namespace fs = std::filesystem;
using lexicon::testing::LogCapture;
using lexicon::testing::write_text;
using ::testing::ElementsAre;

// `extra` lands between the engine type and the dictionaries, so it can carry whole tables such as
// [engine.mixed] or [overlay]; the [[dictionaries]] header that follows closes whatever it opened.
// The icon label has two characters on purpose: a test can then see that only the first is taken.
std::string scheme_file(std::string_view id, std::string_view type, std::string_view dict, std::string_view extra = "") {
  return fmt::format("[schema]\nid = \"{0}\"\nname = \"名{0}\"\nicon_label = \"图标\"\n\n[engine]\ntype = \"{1}\"\n{3}\n"
                     "[[dictionaries]]\nid = \"main\"\npath = \"{2}\"\ndefault = true\n",
                     id, type, dict, extra);
}

// The code "a" is both a full code and the start of "aa" and "aw", so one query for "a" reaches
// all three entries, and the falling weights agree with the order the tests expect.
constexpr std::string_view kDict = "---\nname: t\nversion: \"1\"\n...\n工\ta\t100\n式\taa\t90\n工人\taw\t80\n";

// A data folder with the code-table schemes a, b, c and an English one.
struct Fixture : testing::DataFolder {
  // The three schemes share one dictionary and differ only in id and name. Only "a" is active, so
  // "b" and "c" have no engine until a test asks for one.
  Fixture() {
    write_file("t.dict.yaml", kDict);
    for (const char* id : {"a", "b", "c"}) write_scheme(id, scheme_file(id, "codetable", "t.dict.yaml"));
    settings.active = "a";
    settings.available = {"a", "b", "c"};
  }
};

TEST(SchemaId, OneValidatorForEveryBoundary) {
  // The refused ids cover path separators, a drive-like colon, doubled dots, spaces, non-ASCII
  // text, an overlong id and Windows device names, with or without an extension. Ids become file
  // names, so each of these could name something other than a scheme file.
  for (std::string_view bad : {"", "..", "a/b", "a\\b", "c:x", "con", "NUL.txt", "a..b", "空格", "a b",
                               "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}) {
    EXPECT_FALSE(is_valid_schema_id(bad)) << bad;
  }
  for (std::string_view good : {"wubi86", "a.b", "pinyin_simp", "x-1"}) EXPECT_TRUE(is_valid_schema_id(good)) << good;
}

TEST(EngineManager, DefaultsAndFilteringOfTheAvailableList) {
  Fixture f;
  // With neither an active scheme nor a list in the settings, wubi86 becomes both, although the
  // fixture writes no scheme of that name.
  EngineManager empty(EngineSettings{.user_data_dir = f.settings.user_data_dir}, f.resource, nullptr);
  EXPECT_EQ(empty.current_schema_id(), "wubi86");
  EXPECT_THAT(empty.available_schemas(), ElementsAre("wubi86"));

  // "missing" has no scheme file and drops out, while "b" and "a" keep the order of the settings.
  // The primary code table is then "b", the first one left, and not something taken from the
  // active scheme.
  f.settings.available = {"missing", "b", "a"};
  f.settings.active = "gone";
  EngineManager m(f.settings, f.resource, nullptr);
  EXPECT_THAT(m.available_schemas(), ElementsAre("b", "a"));  // gone is not listed, only kept active
  EXPECT_EQ(m.primary_codetable(), "b");
  EXPECT_EQ(m.current_engine_kind(), kNoEngineKind);
  // The active scheme has no file and so no engine; the caller still gets an ordinary empty output
  // rather than an error.
  EXPECT_EQ(m.convert("a", 5), ConvertOutput{});
}

TEST(EngineManager, ConvertsThroughTheActiveEngine) {
  Fixture f;
  EngineManager m(f.settings, f.resource, nullptr);
  EXPECT_TRUE(m.has_engine("a"));  // built before the manager is handed out
  const auto out = m.convert("a", 5);
  EXPECT_THAT(testing::texts(out.candidates), ElementsAre("工", "式", "工人"));
  // convert_with builds the engine of "b" on demand without making it active. That is why "b" has
  // a kind below while "c", never asked for, has none: cached_engine_kind only looks and does not
  // build.
  EXPECT_EQ(m.convert_with("b", "aa", 5).candidates.at(0).text, "式");
  EXPECT_EQ(m.cached_engine_kind("b"), static_cast<uint8_t>(EngineKind::code_table));
  EXPECT_EQ(m.cached_engine_kind("c"), kNoEngineKind);
  // Both "aa" and "aw" extend "a".
  EXPECT_TRUE(m.has_longer_code("a"));
}

TEST(EngineManager, ConcurrentEngineForBuildsOnce) {
  Fixture f;
  LogCapture log;
  // The constructor builds only the active "a", so the eight threads below race for a first build
  // of "c".
  EngineManager m(f.settings, f.resource, nullptr);
  std::vector<std::jthread> threads;
  std::atomic<int> yes{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] { yes += m.engine_for("c") ? 1 : 0; });
  }
  // Clearing the vector joins every jthread, so the counter and the log are read only after all
  // eight requests have ended.
  threads.clear();
  EXPECT_EQ(yes.load(), 8);
  // All eight callers get true but the load is logged once: the ones that lost the race found the
  // engine already cached.
  EXPECT_EQ(log.count("Loaded engine: c (type=CodeTable)"), 1u);
}

TEST(EngineManager, FailedBuildIsRememberedUntilTheFilesChange) {
  Fixture f;
  f.write_scheme("bad", scheme_file("bad", "codetable", "nothing.dict.yaml"));
  LogCapture log;
  EngineManager m(f.settings, f.resource, nullptr);
  // One logged failure for three requests shows that the second and third were answered from the
  // remembered failure without another build.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(m.engine_for("bad"));
  EXPECT_EQ(log.count("Failed to build engine for schema: bad"), 1u);
  // Rewriting the scheme file is enough for a new attempt; no invalidate_schema call comes in
  // between.
  f.write_scheme("bad", scheme_file("bad", "codetable", "t.dict.yaml") + "\n");
  EXPECT_TRUE(m.engine_for("bad"));
}

TEST(EngineManager, SwitchAndCycle) {
  Fixture f;
  f.settings.active = "b";
  // The hook is process-wide and outlives this test: it writes into a record that does too.
  static std::mutex hook_mutex;
  static std::vector<std::string> hook_log;
  set_schema_changed_hook([](const std::string& id) {
    std::lock_guard lock(hook_mutex);
    hook_log.push_back(id);
  });
  {
    std::lock_guard lock(hook_mutex);
    // In a repeated run the static record still holds the ids of the pass before, and the hook set
    // then is still the one in force.
    hook_log.clear();
  }
  EngineManager m(f.settings, f.resource, nullptr);
  const uint64_t before = m.switch_count();
  // A switch that changes nothing and a refused one both answer false, and neither moves the
  // counter or reaches the hook.
  EXPECT_FALSE(m.switch_schema("b"));  // already active
  EXPECT_FALSE(m.switch_schema("missing"));
  EXPECT_FALSE(m.switch_schema("../b"));
  EXPECT_EQ(m.switch_count(), before);
  // Cycling follows the available list a, b, c and wraps at its end: from b to c, then a, then b
  // again.
  EXPECT_EQ(m.cycle_schema(), "c");
  EXPECT_EQ(m.cycle_schema(), "a");
  EXPECT_EQ(m.cycle_schema(), "b");
  EXPECT_TRUE(m.switch_schema("a"));
  // Three cycles and one switch make four; the three refused calls above add nothing.
  EXPECT_EQ(m.switch_count(), before + 4);
  {
    std::lock_guard lock(hook_mutex);
    EXPECT_THAT(hook_log, ElementsAre("c", "a", "b", "a"));
  }
  set_schema_changed_hook([](const std::string&) {});  // filled once: ignored

  // c cannot be built: cycling from b skips it
  f.write_scheme("c", scheme_file("c", "codetable", "none.dict.yaml"));
  f.settings.active = "b";
  EngineManager m2(f.settings, f.resource, nullptr);
  // From b the next scheme is c, whose dictionary does not exist, so the cycle moves on and wraps
  // to a.
  EXPECT_EQ(m2.cycle_schema(), "a");
  f.settings.available = {"b"};
  EngineManager alone(f.settings, f.resource, nullptr);
  // With b alone in the list there is nowhere to go, and the result is none rather than b itself.
  EXPECT_EQ(alone.cycle_schema(), std::nullopt);
}

TEST(EngineManager, TheCurrentEngineFollowsEveryChangeOfSchemeOrEngine) {
  // current_engine keeps its answer between changes: after each kind of change it must be the
  // engine now built for the scheme now active, and a dropped engine must not be held on to.
  Fixture f;
  EngineManager m(f.settings, f.resource, nullptr);
  const auto is_current = [&m] {
    const auto engine = m.current_engine();  // first: it builds a dropped active engine again
    return engine && engine == m.cached_engine(m.current_schema_id());
  };
  ASSERT_TRUE(m.current_engine());
  EXPECT_TRUE(is_current());
  struct Change {
    const char* what;
    std::function<void()> make;
  };
  // The changes build on each other and their order matters: the manager starts at a, the switch
  // goes to b, the cycle to c, and only then is c the active scheme that gets invalidated.
  const std::vector<Change> changes{
      {"switch", [&] { ASSERT_TRUE(m.switch_schema("b")); }},
      {"cycle", [&] { ASSERT_EQ(m.cycle_schema(), "c"); }},
      {"invalidate the active scheme", [&] { m.invalidate_schema("c"); }},
      {"invalidate another scheme", [&] { m.invalidate_schema("a"); }},
      {"reload",
       [&] {
         f.settings.active = "a";
         m.reload(f.settings);
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    // Held weakly, so that the test itself does not keep alive an engine the manager should have
    // dropped.
    const std::weak_ptr<Engine> before = m.current_engine();
    const std::string id = m.current_schema_id();
    change.make();
    // Another scheme, or the same one's engine dropped: the engine before cannot answer.
    const bool other = m.current_schema_id() != id || !m.has_engine(id);
    // `other` must be known before this call: is_current asks for the current engine, which builds
    // a dropped one again and would make has_engine true.
    EXPECT_TRUE(is_current());
    // Invalidating "a" while "c" is active is the case where the engine must stay the same object.
    // Where the old engine was dropped, lock() gives null, which differs from the newly built one.
    EXPECT_EQ(m.current_engine() == before.lock(), !other);
  }
  // An engine dropped with its scheme is gone once nobody else holds it.
  const std::weak_ptr<Engine> active = m.current_engine();
  m.invalidate_schema(m.current_schema_id());
  // Checked before current_engine is asked again. That call would replace the manager's kept
  // answer, and a reference left behind by the invalidation would go unnoticed.
  EXPECT_TRUE(active.expired());
  EXPECT_TRUE(m.current_engine());  // built again on asking
  EXPECT_TRUE(is_current());
}

TEST(EngineManager, NamesIconsOverlaysAndInvalidation) {
  Fixture f;
  // This scheme states no id and an empty name, so both come from its file name. Its icon begins
  // with a character of four UTF-8 bytes, which a cut by bytes would break.
  f.write_scheme("sym", "[schema]\nname = \"\"\nicon_label = \"𠀀x\"\n[engine]\ntype = \"codetable\"\n"
                        "[overlay]\nkind = \"symbol\"\n[[dictionaries]]\nid = \"m\"\npath = \"t.dict.yaml\"\n");
  EngineManager m(f.settings, f.resource, nullptr);
  EXPECT_EQ(m.schema_name("a"), "名a");
  // An unknown scheme is named by its id, just as one with an empty name is.
  EXPECT_EQ(m.schema_name("nope"), "nope");
  EXPECT_EQ(m.schema_name("sym"), "sym");
  EXPECT_EQ(m.schema_icon_label("a"), "图");
  EXPECT_EQ(m.schema_icon_label("sym"), "𠀀");
  // The ids include "sym" although the settings do not list it as available.
  EXPECT_THAT(m.schema_ids(), ElementsAre("a", "b", "c", "sym"));
  const auto first = m.schema_entry(0);  // builds the list
  const auto overlays = m.list_schemas();
  ASSERT_EQ(overlays.size(), 1u);
  EXPECT_EQ(overlays[0].id, "sym");
  EXPECT_EQ(overlays[0].name, "sym");
  EXPECT_EQ(first, overlays[0]);
  EXPECT_EQ(m.schema_entry(1), std::nullopt);
  // The index counts within the overlay list, so "sym" is 0 and the ordinary scheme "a" has no
  // index at all.
  EXPECT_EQ(m.schema_index("sym"), 0u);
  EXPECT_EQ(m.schema_index("a"), std::nullopt);

  // cached until invalidated
  fs::remove(f.resource / "schemas" / "sym.schema.toml");
  EXPECT_EQ(m.list_schemas().size(), 1u);
  EXPECT_TRUE(m.engine_for("b"));
  // Invalidating "b" also forgets the overlay list as a whole, so the deleted "sym" disappears
  // although it was not the scheme named. The active scheme stays as it was.
  m.invalidate_schema("b");
  EXPECT_FALSE(m.has_engine("b"));
  EXPECT_TRUE(m.list_schemas().empty());
  EXPECT_EQ(m.schema_entry(0), std::nullopt);
  EXPECT_EQ(m.current_schema_id(), "a");
}

TEST(EngineManager, StorageKeysAndTypes) {
  Fixture f;
  // The type is written in mixed case to show that it is compared in lower case.
  f.write_scheme("py", scheme_file("py", "PinYin", "t.dict.yaml"));
  f.write_scheme("mix", scheme_file("mix", "Mixed", "t.dict.yaml", "[engine.mixed]\nprimary_schema = \"a\"\n"));
  f.write_scheme("mix0", scheme_file("mix0", "mixed", "t.dict.yaml"));
  EngineManager m(f.settings, f.resource, nullptr);
  // A pinyin scheme stores under the shared key "pinyin", whatever its id; other schemes, unknown
  // ones included, store under their own.
  EXPECT_EQ(m.storage_schema_id("py"), "pinyin");
  EXPECT_EQ(m.storage_schema_id("a"), "a");
  EXPECT_EQ(m.storage_schema_id("nope"), "nope");
  // For a mixed scheme the source decides: 1 leads to the primary scheme, here "a", 2 to "pinyin",
  // and 3 has no store. "mix0" names no primary scheme, so its source 1 has none either.
  EXPECT_EQ(m.storage_schema_id_for_source("mix", 1), "a");
  EXPECT_EQ(m.storage_schema_id_for_source("mix", 2), "pinyin");
  EXPECT_EQ(m.storage_schema_id_for_source("mix", 3), std::nullopt);
  EXPECT_EQ(m.storage_schema_id_for_source("mix0", 1), std::nullopt);
  EXPECT_EQ(m.engine_type_of("mix"), "mixed");
  // without a pinyin build in this library, no temporary-pinyin scheme can be had
  EXPECT_EQ(m.temp_pinyin_schema(), std::nullopt);
  EXPECT_EQ(m.pinyin_of("工"), "");
  EXPECT_FALSE(m.has_user_schema_file("a"));
  fs::create_directories(*f.settings.user_data_dir / "schemas" / "a.schema.toml");
  EXPECT_FALSE(m.has_user_schema_file("a"));  // a folder of that name
}

// A stand-in for the engines built in other libraries: answers only its kind.
struct KindOnlyEngine final : Engine {
  explicit KindOnlyEngine(EngineKind k) : k(k) {}
  Result<ConvertOutput> convert(std::string_view, size_t) const override { return ConvertOutput{}; }
  EngineKind kind() const override { return k; }
  EngineKind k;
};

TEST(EngineManager, PinyinByDictionaryTypeBuildsAndStoresAsPinyin) {
  Fixture f;
  // The dictionary's type says pinyin in every scheme made from this text; only the engine type
  // varies.
  constexpr std::string_view kByDict =
      "[schema]\nid = \"{0}\"\nname = \"n\"\n\n[engine]\ntype = \"{1}\"\n\n"
      "[[dictionaries]]\nid = \"main\"\npath = \"t.dict.yaml\"\ntype = \"rime_pinyin\"\ndefault = true\n";
  f.write_scheme("typeless", fmt::format(kByDict, "typeless", ""));
  // An empty engine type and an unrecognised one both leave the decision to the dictionary, while
  // the recognised "English" wins over it.
  f.write_scheme("odd", fmt::format(kByDict, "odd", "Quanpin"));
  f.write_scheme("en", fmt::format(kByDict, "en", "English"));
  std::vector<std::string> pinyin_builds;
  BuildHooks hooks;
  // The hook records each id it is asked to build, in a vector declared before the manager and so
  // outliving it.
  hooks.pinyin = [&](const BuildInputs& in, const scheme::Schema&) {
    pinyin_builds.push_back(in.id);
    return std::make_shared<KindOnlyEngine>(EngineKind::pinyin);
  };
  EngineManager m(f.settings, f.resource, nullptr, hooks);
  struct Case {
    std::string_view id;
    bool pinyin;
  };
  for (const Case& c : {Case{"typeless", true}, Case{"odd", true}, Case{"en", false}, Case{"a", false}}) {
    const bool built_as_pinyin = m.engine_for(c.id) && m.cached_engine_kind(c.id) == 0;
    // The engine actually built, the scheme test and the storage key must agree; otherwise a
    // scheme could convert as pinyin and keep its user data under another key.
    EXPECT_EQ(built_as_pinyin, c.pinyin) << c.id;
    EXPECT_EQ(m.is_pinyin_scheme(c.id), c.pinyin) << c.id;
    EXPECT_EQ(m.storage_schema_id(c.id), c.pinyin ? "pinyin" : std::string(c.id)) << c.id;
  }
  // Two entries in all: the other two schemes do not reach the pinyin hook, and asking for the
  // scheme test or the storage key builds nothing more.
  EXPECT_THAT(pinyin_builds, ElementsAre("typeless", "odd"));
}

TEST(EngineManager, CodetableSettingsInForce) {
  Fixture f;
  f.settings.codetable.top_code_commit = true;
  f.write_scheme("ov", scheme_file("ov", "codetable", "t.dict.yaml", "[overlay]\nkind = \"x\"\n"));
  f.write_scheme("own", scheme_file("own", "codetable", "t.dict.yaml", "[engine.codetable]\nshow_code_hint = false\n"));
  f.settings.available = {"a", "ov", "own"};
  EngineManager m(f.settings, f.resource, nullptr);
  EXPECT_TRUE(m.current_codetable_settings().top_code_commit);
  ASSERT_TRUE(m.switch_schema("ov"));
  // The configured top_code_commit = true must not show here, which is why the whole struct is
  // compared with the defaults.
  EXPECT_EQ(m.current_codetable_settings(), CodetableSettings{});  // special mode: built-in defaults
  ASSERT_TRUE(m.switch_schema("own"));
  // The scheme's own table overrides just the field it names; top_code_commit still comes from the
  // configuration.
  EXPECT_FALSE(m.current_codetable_settings().show_code_hint);
  EXPECT_TRUE(m.current_codetable_settings().top_code_commit);
  // The answer is kept (the key road asks for every key) until the settings or a scheme change.
  f.write_scheme("own", scheme_file("own", "codetable", "t.dict.yaml", "[engine.codetable]\nshow_code_hint = true\n"));
  // The file already says true, but the kept answer is still false; only the invalidation below
  // makes it read again.
  EXPECT_FALSE(m.current_codetable_settings().show_code_hint);
  m.invalidate_schema("own");
  EXPECT_TRUE(m.current_codetable_settings().show_code_hint);
  f.settings.codetable.top_code_commit = false;
  f.settings.active = "own";
  m.reload(f.settings);
  // "own" says nothing about top_code_commit, so the reloaded value shows through.
  EXPECT_FALSE(m.current_codetable_settings().top_code_commit);
}

TEST(EngineManager, OverridesSaveResetAndRefuseBrokenSchemes) {
  Fixture f;
  // The dot in "a.b" matters: treating ".b" as an extension would send its overrides to a file for
  // "a".
  f.settings.available = {"a", "a.b"};
  f.write_scheme("a.b", scheme_file("a.b", "codetable", "t.dict.yaml"));
  EngineManager m(f.settings, f.resource, nullptr);
  const fs::path overrides = *f.settings.user_data_dir / "schema_overrides";

  auto renamed = toml::table{{"schema", toml::table{{"name", "新名"}}}};
  // Asked before saving so that the old name is cached; the new name further down then shows that
  // it was forgotten.
  EXPECT_EQ(m.schema_name("a.b"), "名a.b");
  ASSERT_TRUE(m.save_schema_overrides_and_invalidate("a.b", renamed));
  ASSERT_TRUE(m.save_schema_overrides("a.b", renamed));
  EXPECT_TRUE(fs::exists(overrides / "a.b.toml"));
  // No temporary file may stay behind after a save.
  EXPECT_FALSE(fs::exists(overrides / "a.b.toml.tmp"));
  EXPECT_EQ(m.schema_name("a.b"), "新名");

  // a table that makes the scheme unreadable is refused and the old file stays
  auto broken = toml::table{{"engine", toml::table{{"type", 5}}}};
  EXPECT_FALSE(m.save_schema_overrides("a.b", broken));
  EXPECT_EQ(m.schema_name("a.b"), "新名");
  // An id that would lead out of the overrides folder is refused.
  EXPECT_FALSE(m.save_schema_overrides("../a", renamed));

  EXPECT_EQ(m.reset_schema_overrides("a.b"), true);
  EXPECT_EQ(m.schema_name("a.b"), "名a.b");
  // True means that an override was removed and false that there was none; neither is an error.
  EXPECT_EQ(m.reset_schema_overrides("a.b"), false);

  EngineManager no_dir(EngineSettings{.active = "a"}, f.resource, nullptr);
  // Without a user data folder a save is an error, while a reset merely has nothing to remove.
  EXPECT_EQ(no_dir.save_schema_overrides("a", renamed).error().message, "无 override 目录");
  EXPECT_EQ(no_dir.reset_schema_overrides("a"), false);
}

TEST(EngineManager, ConcurrentSavesLeaveOneWholeFile) {
  Fixture f;
  EngineManager m(f.settings, f.resource, nullptr);
  std::vector<std::jthread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&m, i] {
      for (int k = 0; k < 10; ++k) {
        // Every save must succeed, not just the last one, although eight threads write the same
        // file.
        EXPECT_TRUE(m.save_schema_overrides("a", toml::table{{"schema", toml::table{{"name", fmt::format("n{}", i)}}}}));
      }
    });
  }
  threads.clear();
  // Any thread may come last, so the name can be any of n0 to n7. Falling back to the file's own
  // name or to the id would not start with "n".
  EXPECT_THAT(m.schema_name("a"), ::testing::StartsWith("n"));
}

TEST(EngineManager, DictSwitchOnlyOnBuiltEngines) {
  Fixture f;
  write_text(f.resource / "schemas" / "x.dict.yaml", "---\nname: x\n...\n★\tzz\t1\n");
  f.write_scheme("a", scheme_file("a", "codetable", "t.dict.yaml") +
                          "[[dictionaries]]\nid = \"sym\"\npath = \"x.dict.yaml\"\nenabled = false\n");
  EngineManager m(f.settings, f.resource, nullptr);
  EXPECT_TRUE(m.convert("zz", 5).candidates.empty());
  // The switch acts on the engine already built, and the next conversion sees it.
  EXPECT_TRUE(m.set_dict_enabled("a", "sym", true));
  EXPECT_EQ(m.convert("zz", 5).candidates.at(0).text, "★");
  // Nothing is built just to switch a dictionary: "b" has no engine, so the call answers false and
  // leaves it so.
  EXPECT_FALSE(m.set_dict_enabled("b", "sym", true));
  EXPECT_FALSE(m.has_engine("b"));
}

TEST(PurgeCacheDir, DeletesOnlyCacheExtensions) {
  kavelune::testing::TempDir dir;
  for (const char* name : {"x.qdat", "x.qdat.fp", "y.QDAT", "z.txt", ".qdat", "..qdat"}) write_text(dir / name, "1");
  fs::create_directories(dir / "sub");
  write_text(dir.path() / "sub" / "w.qdb", "1");
  uint64_t deleted = 0, failed = 0;
  purge_cache_dir(dir.path(), deleted, failed);
  // The four are x.qdat, x.qdat.fp, ..qdat and w.qdb in the subfolder. Matching is case-sensitive,
  // and ".qdat" stays because std::filesystem sees a name with a single leading dot as having no
  // extension, whereas "..qdat" has one.
  EXPECT_EQ(deleted, 4u);
  EXPECT_EQ(failed, 0u);
  for (const char* kept : {"y.QDAT", "z.txt", ".qdat"}) EXPECT_TRUE(fs::exists(dir / kept)) << kept;
  EXPECT_FALSE(fs::exists(dir / "..qdat"));
}

// A cache file that goes between the listing and its deletion (a compile moving its temporary
// into place, or retiring its old fingerprint) is nothing left to delete, not a failure: the
// listing of "a" deletes the file it has just listed.
void delete_the_listed_file(const fs::path& folder) {
  if (folder.filename() == "a") fs::remove(folder / "x.qdat");
}

TEST(PurgeCacheDir, AFileGoneSinceTheListingIsNoFailure) {
  kavelune::testing::TempDir dir;
  for (const char* name : {"a/x.qdat", "b/x.qdat", "own.qdb"}) write_text(dir / name, "1");
  // The hook is process-wide, so it is taken out again right after the purge, before later tests
  // walk folders.
  platform::set_walk_hook_for_test(&delete_the_listed_file);
  uint64_t deleted = 0, failed = 0;
  purge_cache_dir(dir.path(), deleted, failed);
  platform::set_walk_hook_for_test(nullptr);
  EXPECT_EQ(failed, 0u);
  // b/x.qdat and own.qdb are counted; a/x.qdat, already gone when its turn comes, counts neither
  // as deleted nor as failed.
  EXPECT_EQ(deleted, 2u);
  for (const char* name : {"a/x.qdat", "b/x.qdat", "own.qdb"}) EXPECT_FALSE(fs::exists(dir / name)) << name;
}

// A cache folder holding each kind of link, named like a cache file: the purge removes the link
// as a link (or counts it failed where the system cannot), never enters it and never deletes
// the cache files outside it points at.
TEST(PurgeCacheDir, NeverReachesThroughALink) {
  using platform::testing::LinkRow;
  for (const LinkRow row : platform::testing::kLinkRows) {
    SCOPED_TRACE(platform::testing::row_name(row));
    kavelune::testing::TempDir dir;
    const fs::path cache = dir / "cache";
    write_text(cache / "own.qdat", "1");
    // The link carries a cache extension, so its name alone would make it something to delete.
    platform::testing::LinkScene scene(row, cache / "entry.qdat", dir / "outside");
    if (row == LinkRow::Junction && !scene.made()) continue;  // none on POSIX or Wine 8
    ASSERT_TRUE(scene.made());
    // These targets have cache extensions too, so a purge that followed the link would delete
    // them.
    scene.add_outside("folder/inner.qdat");
    scene.add_outside("file.qdb");
    uint64_t deleted = 0, failed = 0;
    purge_cache_dir(cache, deleted, failed);
    EXPECT_FALSE(fs::exists(cache / "own.qdat"));
    // A folder swapped for a link once entered is a folder the purge does not remove.
    if (row != LinkRow::SwappedFolder && platform::entry_kind(cache / "entry.qdat") == platform::EntryKind::Link) {
      // A link still in place is acceptable only where the system cannot remove links, and then it
      // must be the one failure counted.
      EXPECT_FALSE(platform::links_removable());
      EXPECT_EQ(failed, 1u);
    }
    EXPECT_TRUE(scene.outside_untouched());
  }
}

// The shipped scheme over the real Wubi 86 table.
TEST(EngineManager, ShippedWubi86OverTheRealTable) {
  kavelune::testing::TempDir dir;
  if (!engine::testing::shipped_resources(dir.path(), {"wubi86.dict.yaml"})) GTEST_SKIP() << engine::testing::kNoShippedData;
  EngineSettings settings;
  settings.cache_dir = dir / "cache";
  set_cache_folder(settings.cache_dir);  // the process-wide folder is set up only once
  for (int pass = 0; pass < 2; ++pass) {  // the second one reads the cache
    // The settings name no scheme, so the default wubi86 is the one built.
    EngineManager m(settings, dir.path(), nullptr);
    ASSERT_TRUE(m.has_engine("wubi86"));
    struct Case {
      const char* code;
      const char* first;
    };
    for (const auto& c : std::initializer_list<Case>{{"g", "一"}, {"r", "的"}, {"w", "人"}, {"q", "我"}, {"a", "工"},
                                                     {"k", "中"}, {"gggg", "王"}, {"ggtt", "五笔"}, {"yyyy", "言"},
                                                     {"wq", "你"}}) {
      const auto out = m.convert(c.code, 50);
      ASSERT_FALSE(out.candidates.empty()) << c.code;
      EXPECT_EQ(out.candidates[0].text, c.first) << c.code;
    }
    EXPECT_EQ(m.current_engine()->max_code_length(), 4u);
  }
  EXPECT_TRUE(fs::exists(dir.path() / "cache" / "schemas" / "wubi86.qdat"));
  // The folder lies in this test's temporary directory, so the process must not go on using it
  // afterwards.
  set_cache_folder(std::nullopt);
}

TEST(EngineManager, TheFirstManagerSetsUpTheCacheFolderForTheProcess) {
  Fixture f;
  reset_cache_folder_for_testing();
  EngineSettings without = f.settings;
  without.cache_dir.reset();
  EngineSettings other = f.settings;
  other.cache_dir = f.dir / "other";
  // The order is the point: the first manager sets the folder, and neither one without a cache
  // folder nor one with another changes it later.
  for (const EngineSettings* settings : {&f.settings, &without, &other}) {
    EngineManager m(*settings, f.resource, nullptr);
    EXPECT_EQ(cache_folder(), f.dir / "cache");
  }
  EXPECT_TRUE(fs::is_directory(f.dir / "cache"));
  // The later folder is not even created.
  EXPECT_FALSE(fs::exists(f.dir / "other"));
  set_cache_folder(std::nullopt);
}

TEST(EngineManager, InstallingAMissingDictionaryLetsTheNextRequestBuild) {
  // Each layer gets its own fixture, so a dictionary installed in one cannot satisfy the other.
  for (const char* layer : {"res", "user"}) {
    Fixture f;
    f.write_scheme("late", scheme_file("late", "codetable", "sub/late.dict.yaml"));
    LogCapture log;
    EngineManager m(f.settings, f.resource, nullptr);
    EXPECT_FALSE(m.engine_for("late")) << layer;
    EXPECT_FALSE(m.engine_for("late")) << layer;
    EXPECT_EQ(log.count("Failed to build engine for schema: late"), 1u) << layer;
    // The scheme file is left alone and the folder "sub" did not exist when the build failed, so
    // the change must be noticed where the dictionary would appear, in the resource layer and in
    // the user layer.
    fs::create_directories(f.dir / layer / "schemas" / "sub");
    write_text(f.dir / layer / "schemas" / "sub" / "late.dict.yaml", kDict);
    EXPECT_TRUE(m.engine_for("late")) << layer;
  }
}

}  // namespace
}  // namespace kavelune::engine
