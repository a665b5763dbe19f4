// Backups and restores on a real store in a temporary user data folder.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>

#include "kavelune/base/file.h"
#include "kavelune/base/new_file.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bundle/archive.h"
#include "kavelune/bundle/backup.h"
#include "kavelune/bundle/entry_path.h"
#include "kavelune/bundle/manifest.h"
#include "kavelune/bundle/package.h"
#include "kavelune/bundle/restore.h"
#include "kavelune/bundle/zip_writer.h"
#include "kavelune/platform/platform_testing.h"
#include "kavelune/scheme/override_lock.h"
#include "kavelune/store/store.h"

namespace kavelune::bundle {
namespace {

using store::Store;

// A user's folders in miniature: a temporary folder with a real store under userdata and the
// user's own files beside it. `store` is declared after `dir`, so this struct's hold on the store
// goes before the folder object is destroyed.
struct UserFolder {
  kavelune::testing::TempDir dir;
  std::shared_ptr<Store> store;

  UserFolder() {
    // The clock stands still at 1700000000, so a last_used that the store stamps itself can be
    // compared as a fixed number, as the frequency line in the first test is. The check below is
    // EXPECT because gtest's fatal ASSERT macros cannot be used in a constructor.
    auto opened = Store::open(dir / "userdata", store::StoreOptions{.clock = [] { return int64_t{1700000000}; }});
    EXPECT_TRUE(opened) << opened.error().message;
    store = *opened;
  }
  BackupSources sources() const {
    // Filled by position, in the declared order of BackupSources: config, compat, schemas,
    // schema_overrides, themes, state. All six have the same type, so two swapped paths would
    // still compile and send files to the wrong place. Naming a path does not create it; fill()
    // makes the files and folders.
    return {dir / "config.toml", dir / "compat.toml", dir / "schemas", dir / "schema_overrides", dir / "themes",
            dir / "local" / "state.toml"};
  }
  RestoreTargets targets() const {
    // The same six paths as sources(), so what is exported from one UserFolder is expected at the
    // same relative place in another, and a bundle can also be restored over the folder it came
    // from.
    return {dir / "config.toml", dir / "compat.toml", dir / "schemas", dir / "schema_overrides", dir / "themes",
            dir / "local" / "state.toml"};
  }
  std::filesystem::path operator/(const std::string& name) const { return dir / name; }
};

// Gives the store three schemes (pinyin, wubi86, shadowonly), one phrase, one day of statistics
// with its totals, and writes the files beside it. No schema_overrides folder is made, and later
// tests count on that. The ASSERTs return from this function alone: after a failure here the
// calling test is marked failed but still runs on.
void fill(UserFolder& u) {
  Store& s = *u.store;
  ASSERT_TRUE(s.add_user_word("pinyin", "nihao", "你好", 80, 0b101));
  ASSERT_TRUE(s.add_user_word("wubi86", "wqvb", "你好", 10, 0));
  ASSERT_TRUE(s.learn_temp_word("pinyin", "zaijian", "再见", 5, 0b1001));
  // Learned a second time, so that the source word has two learnings behind it while the restored
  // one is expected with a count of 1.
  ASSERT_TRUE(s.learn_temp_word("pinyin", "zaijian", "再见", 5, 0b1001));
  // One use at the fixed clock: this becomes the line with count 1 and last_used 1700000000 in
  // userdata/freq/pinyin.jsonl.
  ASSERT_TRUE(s.record_freq("pinyin", "nihao", "你好"));
  // This scheme has a pin and a hidden candidate but no words and no frequencies. A backup has to
  // find it all the same, and then writes all four of its entries.
  ASSERT_TRUE(s.pin_candidate("shadowonly", "a", "啊", std::nullopt, 0));
  ASSERT_TRUE(s.hide_candidate("shadowonly", "a", "阿"));
  ASSERT_TRUE(s.put_phrase("dz", "地址", store::PhraseValue{.weight = 1, .position = 2}));
  store::DailyStats day;
  day.chinese = 42;
  ASSERT_TRUE(s.put_daily_stats("2026-01-02", day));
  ASSERT_TRUE(s.put_stats_meta(store::StatsMeta{.total_chars = 42, .first_day = "2026-01-02"}));
  ASSERT_TRUE(replace_file(u / "config.toml", "[ui]\nfont_size = 18\n"));
  ASSERT_TRUE(replace_file(u / "compat.toml", "# compat\n"));
  std::filesystem::create_directories(u / "local");
  ASSERT_TRUE(replace_file(u / "local" / "state.toml", "ascii = false\n"));
  std::filesystem::create_directories(u / "schemas" / "sub");
  ASSERT_TRUE(replace_file(u / "schemas" / "sub" / "a.schema.toml", "[schema]\nid = \"a\"\n"));
  ASSERT_TRUE(replace_file(u / "schemas" / "b.dict.yaml", "---\n"));
  std::filesystem::create_directories(u / "themes");
  ASSERT_TRUE(replace_file(u / "themes" / "dark.toml", "name = \"dark\"\n"));
}

// Joins type and path as "dict userdata/user_words/pinyin.qdict" in manifest order, so one
// comparison of vectors checks types, names and order together.
std::vector<std::string> types_of(const Manifest& m) {
  std::vector<std::string> out;
  for (const ContentEntry& e : m.contents) out.push_back(e.type + " " + e.path);
  return out;
}

TEST(BackupRestoreTest, BackupListsEverythingInOrderAndRestoresIntoAnEmptyFolder) {
  UserFolder from;
  fill(from);
  // The folder "out" does not exist yet, so this also covers the making of the output's parent
  // folders.
  Result<BackupOutcome> done = export_backup_bundle(*from.store, from.sources(), from / "out" / "b.zip",
                                                    "2026-01-02T03:04:05+08:00", true, true);
  ASSERT_TRUE(done) << done.error().message;
  Result<Manifest> m = read_bundle_manifest(from / "out" / "b.zip");
  ASSERT_TRUE(m) << m.error().message;
  // 21 entries: three configuration and state files, then four for each of the three schemes
  // (words, temporary words, frequencies, pins) with the schemes sorted by id, then the phrases,
  // two for the statistics, two scheme files and one theme. The scheme files are sorted by
  // relative name, so "b.dict.yaml" comes before "sub/a.schema.toml". The override folder does not
  // exist; it adds no entry and is no error.
  const std::vector<std::string> expected = {
      "config config/config.toml", "compat config/compat.toml", "state state/state.toml",
      "dict userdata/user_words/pinyin.qdict", "temp userdata/temp_words/pinyin.qdict",
      "freq userdata/freq/pinyin.jsonl", "shadow userdata/shadow/pinyin.jsonl",
      "dict userdata/user_words/shadowonly.qdict", "temp userdata/temp_words/shadowonly.qdict",
      "freq userdata/freq/shadowonly.jsonl", "shadow userdata/shadow/shadowonly.jsonl",
      "dict userdata/user_words/wubi86.qdict", "temp userdata/temp_words/wubi86.qdict",
      "freq userdata/freq/wubi86.jsonl", "shadow userdata/shadow/wubi86.jsonl",
      "phrase userdata/phrases.qdict", "stats userdata/stats.jsonl", "stats_meta userdata/stats_meta.json",
      "schema_file schemas/b.dict.yaml", "schema_file schemas/sub/a.schema.toml", "theme_file themes/dark.toml"};
  EXPECT_EQ(types_of(*m), expected);
  EXPECT_EQ(done->entries.size(), expected.size());
  Result<std::string> freq = read_zip_entry(from / "out" / "b.zip", "userdata/freq/pinyin.jsonl");
  // The keys stand in alphabetical order (code, count, last_used, text), unlike the totals entry
  // below, which keeps the declared order of its fields.
  EXPECT_EQ(freq.value_or(""), "{\"code\":\"nihao\",\"count\":1,\"last_used\":1700000000,\"text\":\"你好\"}\n");
  EXPECT_EQ(read_zip_entry(from / "out" / "b.zip", "userdata/freq/wubi86.jsonl").value_or("?"), "");
  EXPECT_EQ(read_zip_entry(from / "out" / "b.zip", "userdata/stats_meta.json").value_or(""),
            R"({"total_chars":42,"first_day":"2026-01-02","streak_current":0,"streak_max":0,"streak_last_day":"","max_speed":0})");

  UserFolder to;
  // The fourth argument chooses replacing (true) or merging (false); the last one names the
  // sections to restore, and nullopt means all of them.
  Result<RestoreReport> report = restore_backup_bundle(from / "out" / "b.zip", *to.store, to.targets(), true, std::nullopt);
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_EQ(report->restored.size(), expected.size());
  EXPECT_TRUE(report->conflicts.empty());
  // Sorted and without repeats, although each scheme comes back through four entries.
  EXPECT_EQ(report->schemas_touched, (std::vector<std::string>{"pinyin", "shadowonly", "wubi86"}));
  EXPECT_EQ(to.store->export_user_words("pinyin").value(), from.store->export_user_words("pinyin").value());
  auto temps = to.store->scan_temp_words("pinyin", {}, 0).value();
  ASSERT_EQ(temps.size(), 1u);
  EXPECT_EQ(temps[0].count, 1u);  // a restored temporary word starts again
  EXPECT_EQ(temps[0].syllable_mask, 0b1001u);
  // Whole rows are compared, so last_used has to survive as well as the count; a restore that
  // stamped the current time would fail on a clock that moves, and one that counted anew would
  // fail here.
  EXPECT_EQ(to.store->scan_freq("pinyin", {}, 0, 0).value().rows, from.store->scan_freq("pinyin", {}, 0, 0).value().rows);
  EXPECT_EQ(to.store->list_shadow("shadowonly").value(), from.store->list_shadow("shadowonly").value());
  EXPECT_EQ(to.store->get_phrase("dz", "地址").value(), (store::PhraseValue{.weight = 1, .position = 2}));
  EXPECT_EQ(to.store->get_stats_meta().value().total_chars, 42u);
  EXPECT_EQ(to.store->get_daily_stats("2026-01-02").value().chinese, 42u);
  EXPECT_EQ(read_file(to / "schemas" / "sub" / "a.schema.toml").value_or(""), "[schema]\nid = \"a\"\n");
  EXPECT_EQ(read_file(to / "local" / "state.toml").value_or(""), "ascii = false\n");
  EXPECT_EQ(read_file(to / "themes" / "dark.toml").value_or(""), "name = \"dark\"\n");
}

TEST(BackupRestoreTest, SwitchesLeaveOutStateAndStatistics) {
  UserFolder from;
  fill(from);
  // fill() stored a day and its totals and wrote state.toml, and sources() names that file, so it
  // is the two false switches alone that keep these entries out.
  ASSERT_TRUE(export_backup_bundle(*from.store, from.sources(), from / "b.zip", "t", false, false));
  Result<Manifest> m = read_bundle_manifest(from / "b.zip");
  ASSERT_TRUE(m);
  for (const ContentEntry& e : m->contents) {
    EXPECT_TRUE(e.type != "state" && e.type != "stats" && e.type != "stats_meta") << e.type;
  }
  UserFolder empty;
  // The opposite case: both switches on, but an empty store and no folders. The phrases and both
  // statistics entries are written even with nothing in them, there are no scheme entries because
  // there are no schemes, and the state is skipped because its source is absent.
  ASSERT_TRUE(export_backup_bundle(*empty.store, BackupSources{}, empty / "e.zip", "t", true, true));
  EXPECT_EQ(types_of(read_bundle_manifest(empty / "e.zip").value()),
            (std::vector<std::string>{"phrase userdata/phrases.qdict", "stats userdata/stats.jsonl",
                                      "stats_meta userdata/stats_meta.json"}));
}

// The frequency lines are written without building JSON values; they must read as the JSON
// writer would have written them, escapes included, and come back whole.
TEST(BackupRestoreTest, FrequencyTextsThatNeedEscapesRoundTrip) {
  UserFolder from;
  // A quote, a backslash and a tab each need an escape in JSON; the fourth row needs none, so the
  // plain path is covered beside the escaped one.
  const std::vector<store::FreqRow> rows{{"a", "引\"号", 1, 5}, {"b", "反\\斜", 2, 6}, {"c", "制\t表", 3, 7}, {"d", "平常", 4, 8}};
  ASSERT_TRUE(from.store->merge_freq("s", rows));
  ASSERT_TRUE(export_backup_bundle(*from.store, BackupSources{}, from / "b.zip", "t", false, false));
  std::string expected;
  // The expected text is built from what the store returns, not from `rows`, so that it follows
  // the store's own order and values.
  const store::FreqPage stored = from.store->scan_freq("s", {}, 0, 0).value();
  for (const store::FreqRow& row : stored.rows) {
    // nlohmann::json keeps object keys sorted, so dump() gives code, count, last_used, text
    // whatever the order in this initializer. The entry has to match it byte for byte.
    expected += nlohmann::json{{"code", row.code}, {"count", row.count}, {"last_used", row.last_used}, {"text", row.text}}.dump();
    expected += '\n';
  }
  EXPECT_EQ(read_zip_entry(from / "b.zip", "userdata/freq/s.jsonl").value_or(""), expected);
  UserFolder to;
  ASSERT_TRUE(restore_backup_bundle(from / "b.zip", *to.store, to.targets(), true, std::nullopt));
  EXPECT_EQ(to.store->scan_freq("s", {}, 0, 0).value().rows, stored.rows);
}

// A bundle of the given entries, in this order, as another version might write it.
std::filesystem::path bundle_of(const UserFolder& u, const std::vector<std::tuple<std::string, std::string, std::string, std::string>>& entries,
                                const char* name = "crafted.zip") {
  // Each tuple is (type, path, bytes, scheme), while add_entry() takes path, bytes, type. Three of
  // these are plain strings, so the compiler would not notice a mix-up. Nothing here checks names
  // or contents, which lets the tests list climbing paths, unknown types and the same file twice.
  Result<BundleWriter> w = BundleWriter::open(u / name, "t");
  for (const auto& [type, path, bytes, scheme] : entries) {
    // The scheme goes into the entry's metadata, not its path. A tuple without a scheme gives an
    // entry without that metadata, which the restore treats differently for word lists (see
    // MergingAndSections).
    EXPECT_TRUE(w->add_entry(path, bytes, type, scheme.empty() ? std::string() : scheme_meta(scheme)));
  }
  EXPECT_TRUE(w->finish());
  return u / name;
}

// One word, 你好, with weight 5 and count 2. Its code "ni hao" ends up at the same word as the
// "nihao" that fill() adds with weight 80, so the merge test can expect a single row.
const std::string kWords = "kavelune_dict:\n  version: 1\n  sections: [words]\n  columns:\n    words: [code, text, weight, count]\n---\n--- !words\nni hao\t你好\t5\t2\n";

TEST(BackupRestoreTest, ADamagedEntryChangesNothing) {
  UserFolder u;
  fill(u);
  const auto before_words = u.store->export_user_words("pinyin").value();
  // `bad` is appended to a bundle of good entries, and `error` is a piece of text that the message
  // must contain, not the whole message.
  struct Case {
    const char* what;
    std::tuple<std::string, std::string, std::string, std::string> bad;
    const char* error;
  };
  // The cases fail at different depths: on the content, on the entry's name, and in the store
  // itself. The last scheme key has a zero byte inside, so its length 3 is given; without it the
  // string would end after "a".
  const Case cases[] = {
      {"a word list without its header", {"dict", "userdata/user_words/pinyin2.qdict", "no header", "pinyin"}, "KaveluneDict"},
      {"a climbing scheme file", {"schema_file", "schemas/../x.toml", "x", ""}, "非法条目(路径穿越): schemas/../x.toml"},
      {"a device name", {"theme_file", "themes/aux.toml", "x", ""}, "非法条目(文件名不可用): themes/aux.toml"},
      {"statistics totals that are no JSON", {"stats_meta", "userdata/stats_meta.json", "{", ""}, ""},
      // Fails in the store, after the clear and the import of the entries before it: the
      // store's part is one transaction, so those are undone too.
      {"a scheme key the store refuses", {"dict", "userdata/user_words/x.qdict", kWords, std::string("a\0b", 3)}, ""},
  };
  for (const Case& c : cases) {
    // The bad entry comes last, behind entries that would each leave a trace: a changed config
    // file, other words, a phrase list without phrases, and files in folders that do not exist
    // yet. Had any of them taken effect before the failure, a check below would show it.
    const auto path = bundle_of(u, {{"config", "config/config.toml", "new config", ""},
                                    {"dict", "userdata/user_words/pinyin.qdict", kWords, "pinyin"},
                                    {"phrase", "userdata/phrases.qdict", "kavelune_dict:\n  version: 1\n---\n", ""},
                                    {"theme_file", "themes/made/deep/theme.toml", "x", ""},
                                    {"schema_override_file", "schema_overrides/new/a.toml", "x", ""},
                                    c.bad});
    Result<RestoreReport> r = restore_backup_bundle(path, *u.store, u.targets(), true, std::nullopt);
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.error().message.find(c.error), std::string::npos) << c.what << ": " << r.error().message;
    EXPECT_EQ(u.store->export_user_words("pinyin").value(), before_words) << c.what;
    // The bundle's phrase list does not hold this phrase, so replacing would have cleared it. That
    // it is still there shows that the clear was undone too.
    EXPECT_TRUE(u.store->get_phrase("dz", "地址").value()) << c.what;
    EXPECT_EQ(read_file(u / "config.toml").value_or(""), "[ui]\nfont_size = 18\n") << c.what;
    // A temporary stands beside its target under the target's name plus ".kaveluneinput.tmp".
    EXPECT_FALSE(std::filesystem::exists(u / "config.toml.kaveluneinput.tmp")) << c.what;
    // The folders it made for its files go again; the ones that stood before stay.
    EXPECT_FALSE(std::filesystem::exists(u / "themes" / "made")) << c.what;
    // fill() made no schema_overrides, so the folder itself has to go and not just "new" inside
    // it. The themes folder did stand before, so there only "made" and what is below it goes.
    EXPECT_FALSE(std::filesystem::exists(u / "schema_overrides")) << c.what;
    EXPECT_TRUE(std::filesystem::is_directory(u / "themes")) << c.what;
  }
  // A scheme package is refused before anything is read.
  Result<ZipWriter> zip = ZipWriter::create();
  // Written by hand because bundle_of() has no way to choose the kind. The archive holds nothing
  // but this manifest, so the refusal can come from the kind alone.
  Manifest scheme;
  scheme.kind = ArchiveKind::Scheme;
  ASSERT_TRUE(zip->add("manifest.toml", manifest_toml(scheme), dos_time_now()));
  ASSERT_TRUE(zip->finish_to(u / "scheme.zip"));
  Result<RestoreReport> r = restore_backup_bundle(u / "scheme.zip", *u.store, u.targets(), true, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "不是整机备份(kind=Scheme)");
}

TEST(BackupRestoreTest, MergingAndSections) {
  UserFolder u;
  fill(u);
  // Besides plain entries this lists two that a restore passes over without an error: a word list
  // with no scheme in its metadata, and the unknown type "future". Neither is reported as restored
  // or as a conflict.
  const auto path = bundle_of(u, {{"config", "config/config.toml", "restored", ""},
                                  {"dict", "userdata/user_words/nometa.qdict", kWords, ""},
                                  {"dict", "userdata/user_words/pinyin.qdict", kWords, "pinyin"},
                                  {"future", "userdata/future.bin", "?", ""},
                                  {"stats", "userdata/stats.jsonl", "", ""},
                                  {"stats_meta", "userdata/stats_meta.json", "{\"total_chars\":7}", ""},
                                  {"schema_override_file", "schema_overrides/o.toml", "o", ""}});
  // An empty list of sections selects nothing and leaves the report at its default, whereas
  // nullopt selects everything.
  Result<RestoreReport> none = restore_backup_bundle(path, *u.store, u.targets(), false, std::vector<std::string>{});
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, RestoreReport{});

  Result<RestoreReport> merged = restore_backup_bundle(path, *u.store, u.targets(), false, std::nullopt);
  ASSERT_TRUE(merged) << merged.error().message;
  // When merging, a file that already exists is kept and its entry reported as a conflict. The
  // override file did not exist, so it is written and listed as restored.
  EXPECT_EQ(merged->conflicts, (std::vector<std::string>{"config/config.toml"}));
  EXPECT_EQ(merged->restored, (std::vector<std::string>{"userdata/user_words/pinyin.qdict", "userdata/stats.jsonl",
                                                        "schema_overrides/o.toml"}));
  EXPECT_EQ(merged->schemas_touched, (std::vector<std::string>{"pinyin"}));
  EXPECT_EQ(read_file(u / "config.toml").value_or(""), "[ui]\nfont_size = 18\n");
  EXPECT_EQ(u.store->get_stats_meta().value().total_chars, 42u);  // totals only come back when replacing
  EXPECT_EQ(u.store->export_user_words("pinyin").value().size(), 1u);  // merged into the same word
  // The stored word had weight 80 and the bundle's has 5; the merge must not lower it.
  EXPECT_EQ(u.store->export_user_words("pinyin").value()[0].weight, 80);

  // The one section "stats" covers both entry types, the days and the totals. Replacing, the
  // totals now come back: 42 becomes 7.
  Result<RestoreReport> stats = restore_backup_bundle(path, *u.store, u.targets(), true, std::vector<std::string>{"stats"});
  ASSERT_TRUE(stats) << stats.error().message;
  EXPECT_EQ(stats->restored, (std::vector<std::string>{"userdata/stats.jsonl", "userdata/stats_meta.json"}));
  EXPECT_EQ(u.store->get_stats_meta().value().total_chars, 7u);
  // The day that fill() stored, 2026-01-02, was cleared by the replacing restore of this section.
  EXPECT_TRUE(u.store->list_daily_stats("0000-01-01", "9999-12-31").value().empty());
  // Nothing else was cleared: a bundle without user words leaves them.
  EXPECT_EQ(u.store->export_user_words("wubi86").value().size(), 1u);
}

TEST(BackupRestoreTest, LinesOfCountsStatisticsAndPins) {
  UserFolder u;
  // The stored side of the merge for "k"/"old": count 7, last used at 100. The bundle brings count
  // 3 and last used 200, so each side is ahead in one field.
  ASSERT_TRUE(u.store->merge_freq("s", std::vector<store::FreqRow>{{"k", "old", 7, 100}}));
  store::DailyStats kept;
  kept.chinese = 1;
  ASSERT_TRUE(u.store->put_daily_stats("2026-01-01", kept));
  // Odd values and odd lines together. A carriage return or spaces around a line do no harm, a
  // missing or mistyped number reads as 0, and a line that is no JSON, no object, or has a code
  // that is no string is skipped without failing the restore.
  const std::string freq =
      "{\"code\":\"a\",\"text\":\"wide\",\"count\":4294967301,\"last_used\":1}\n"
      "{\"code\":\"b\",\"text\":\"neg\",\"count\":-1}\r\n"
      "  {\"code\":\"c\",\"text\":\"float\",\"count\":2.5,\"last_used\":\"x\"}  \n"
      "{\"code\":\"k\",\"text\":\"old\",\"count\":3,\"last_used\":200}\n"
      "not json\n[1]\n{\"code\":1,\"text\":\"x\"}\n";
  // One day that is already stored, one new day given twice, a key that is no date, a record with
  // a key twice, and a record with both "stat" and "stats". Which of them win depends on the mode,
  // so the same bundle is restored twice below.
  const std::string stats =
      "{\"date\":\"2026-01-01\",\"stats\":{\"chinese\":99}}\n"
      "{\"date\":\"2026-01-03\",\"stats\":{\"chinese\":3}}\n"
      "{\"date\":\"2026-01-03\",\"stats\":{\"chinese\":4}}\n"
      "{\"date\":\"../../etc\",\"stats\":{\"chinese\":5}}\n"
      "{\"date\":\"2026-01-04\",\"stats\":{\"chinese\":1,\"chinese\":2}}\n"
      "{\"date\":\"2026-01-05\",\"stat\":{\"chinese\":6},\"stats\":{\"chinese\":7}}\n";
  const std::string shadow = "{\"code\":\"a\",\"rec\":{\"pinned\":[{\"word\":\"A\",\"position\":0},{\"word\":\"B\",\"position\":1,\"cand_id\":\"b1\"}],\"deleted\":[\"C\"]}}\n";
  const auto path = bundle_of(u, {{"freq", "userdata/freq/s.jsonl", freq, "s"},
                                  {"stats", "userdata/stats.jsonl", stats, ""},
                                  {"shadow", "userdata/shadow/s.jsonl", shadow, "s"}});
  ASSERT_TRUE(restore_backup_bundle(path, *u.store, u.targets(), false, std::nullopt));
  const auto rows = u.store->scan_freq("s", {}, 0, 0).value().rows;
  // The freq entry has seven lines; the last three are dropped.
  ASSERT_EQ(rows.size(), 4u);
  // The count keeps its low 32 bits: 4294967301 is 4294967296 + 5, so 5 is left.
  EXPECT_EQ(rows[0], (store::FreqRow{"a", "wide", 5, 1}));
  // A negative count becomes 0 instead of wrapping to a huge one, and the line had no last_used,
  // which reads as 0.
  EXPECT_EQ(rows[1], (store::FreqRow{"b", "neg", 0, 0}));
  EXPECT_EQ(rows[2], (store::FreqRow{"c", "float", 0, 0}));
  // Merging takes the larger of each field: max(7, 3) = 7 for the count and max(100, 200) = 200
  // for last_used.
  EXPECT_EQ(rows[3], (store::FreqRow{"k", "old", 7, 200}));
  const auto days = u.store->list_daily_stats("0000-01-01", "9999-12-31").value();
  ASSERT_EQ(days.size(), 3u);  // the key that is no date, and the record with a key twice, are left out
  EXPECT_EQ(days[0].second.chinese, 1u);  // merging keeps a stored day
  EXPECT_EQ(days[1].second.chinese, 3u);  // the first line of a new day wins
  EXPECT_EQ(days[2].second.chinese, 6u);  // "stat" is read before the older "stats"
  const auto record = u.store->get_shadow("s", "a").value();
  ASSERT_TRUE(record);
  ASSERT_EQ(record->pinned.size(), 2u);
  EXPECT_EQ(record->pinned[0].word, "A");
  EXPECT_EQ(record->pinned[1].cand_id, std::optional<std::string>("b1"));
  EXPECT_EQ(record->deleted, (std::vector<std::string>{"C"}));

  // The same bundle again, now replacing, on top of what the merge left behind. Differences from
  // the results above come from the mode alone.
  ASSERT_TRUE(restore_backup_bundle(path, *u.store, u.targets(), true, std::nullopt));
  const auto replaced = u.store->list_daily_stats("0000-01-01", "9999-12-31").value();
  ASSERT_EQ(replaced.size(), 3u);
  // The bundle's 99 takes the place of the stored 1 that merging kept.
  EXPECT_EQ(replaced[0].second.chinese, 99u);
  EXPECT_EQ(replaced[1].second.chinese, 4u);  // replacing: the last line of a day wins
  // Replacing drops the stored 7, so the bundle's own count of 3 stands.
  EXPECT_EQ(u.store->scan_freq("s", {}, 0, 0).value().rows[3], (store::FreqRow{"k", "old", 3, 200}));
}

// The journal is a file in the user's folder, and it names paths whole: whatever it names, only
// a restore's own temporaries beside their targets in that folder are moved or removed.
TEST(BackupRestoreTest, AnInterruptedRestoreTouchesOnlyItsOwnTemporaries) {
  UserFolder u;
  kavelune::testing::TempDir elsewhere;
  const std::filesystem::path user = u / "userdata";
  // Four files that the journal will name. The first has no temporary's name, the second has one
  // but lies in another folder, the third lies just above the user data folder, and the fourth is
  // a real leftover beside its target.
  ASSERT_TRUE(replace_file(elsewhere / "letter.txt", "mine"));
  ASSERT_TRUE(replace_file(elsewhere / "notes.txt.kaveluneinput.tmp", "mine"));
  ASSERT_TRUE(replace_file(u / "config.toml.kaveluneinput.tmp", "mine"));
  ASSERT_TRUE(replace_file(user / "config.toml.kaveluneinput.tmp", "staged"));
  // A journal line for a file: the temporary, a tab, the target, a newline, both paths in UTF-8.
  const auto line = [](const std::filesystem::path& temp, const std::filesystem::path& target) {
    return path_to_utf8(temp) + "\t" + path_to_utf8(target) + "\n";
  };
  // The first line is the mark by which recovery asks the store whether the restore was committed.
  // The pairs then try, in turn, a source that is no temporary with a target inside the folder, a
  // proper pair wholly outside, a pair that begins with the user folder's path but climbs out
  // through "..", and a proper pair inside.
  ASSERT_TRUE(replace_file(user / "restore.journal",
                           "mark\n" + line(elsewhere / "letter.txt", user / "config.toml") +
                               line(elsewhere / "notes.txt.kaveluneinput.tmp", elsewhere / "notes.txt") +
                               line(user / ".." / "config.toml.kaveluneinput.tmp", user / ".." / "config.toml") +
                               line(user / "config.toml.kaveluneinput.tmp", user / "config.toml")));
  ASSERT_TRUE(finish_interrupted_restore(*u.store));
  EXPECT_EQ(read_file(elsewhere / "letter.txt").value_or(""), "mine");
  EXPECT_EQ(read_file(elsewhere / "notes.txt.kaveluneinput.tmp").value_or(""), "mine");
  EXPECT_EQ(read_file(u / "config.toml.kaveluneinput.tmp").value_or(""), "mine");
  EXPECT_FALSE(std::filesystem::exists(user / "config.toml.kaveluneinput.tmp"));  // the store never committed
  // The journal is removed although three of its lines were passed over, so they are not tried
  // again at each start.
  EXPECT_FALSE(std::filesystem::exists(user / "restore.journal"));
}

// A killed restore leaves the folders it made for its files: the next start takes away those
// left empty (the files' part never committed), deepest first, and keeps one that holds a file
// (the committed file moved into it, or the user's own). A folder line naming a place outside
// the user data folder takes nothing away.
TEST(BackupRestoreTest, AnInterruptedRestoreTakesAwayTheEmptyFoldersItMade) {
  for (const bool committed : {false, true}) {
    SCOPED_TRACE(committed ? "committed" : "not committed");
    UserFolder u;
    const std::filesystem::path user = u / "userdata";
    const std::filesystem::path deep = user / "themes" / "new" / "deep";
    std::filesystem::create_directories(deep);
    std::filesystem::create_directories(user / "themes" / "kept");
    std::filesystem::create_directories(u / "outside");
    ASSERT_TRUE(replace_file(user / "themes" / "kept" / "mine.toml", "mine"));
    // The numbered form of a temporary's name, used when the plain one is taken; recovery has to
    // know it as its own too.
    ASSERT_TRUE(replace_file(deep / "x.toml.kaveluneinput.1.tmp", "staged"));
    if (committed) {
      // An empty transaction that leaves "mark" in the store, the same text as the journal's first
      // line. Recovery then takes the restore as committed and moves the temporary to its target;
      // without the mark it deletes the temporary.
      ASSERT_TRUE(u.store->apply_in_one_transaction([] { return Result<void>{}; }, "mark"));
    }
    std::string journal = "mark\n";
    // Parents are listed before their children, so taking the folders in this order would find
    // "new" still holding "deep". Both spellings of "outside" name an empty folder, which a plain
    // removal of empty folders would take; it is the check of the place that has to keep it.
    for (const std::filesystem::path& folder : {user / "themes", user / "themes" / "new", deep,
                                                user / "themes" / "kept", u / "outside", user / ".." / "outside"}) {
      journal += "folder\t" + path_to_utf8(folder) + "\n";
    }
    journal += path_to_utf8(deep / "x.toml.kaveluneinput.1.tmp") + "\t" + path_to_utf8(deep / "x.toml") + "\n";
    ASSERT_TRUE(replace_file(user / "restore.journal", journal));
    ASSERT_TRUE(finish_interrupted_restore(*u.store));
    // Not committed, the staged file goes, which empties "deep" and then "new". Committed, "deep"
    // holds x.toml, so both stay.
    EXPECT_EQ(std::filesystem::exists(user / "themes" / "new"), committed);
    EXPECT_EQ(kavelune::testing::read_text(deep / "x.toml"), committed ? "staged" : "");
    EXPECT_FALSE(std::filesystem::exists(deep / "x.toml.kaveluneinput.1.tmp"));
    EXPECT_EQ(kavelune::testing::read_text(user / "themes" / "kept" / "mine.toml"), "mine");
    EXPECT_TRUE(std::filesystem::is_directory(u / "outside"));
    EXPECT_FALSE(std::filesystem::exists(user / "restore.journal"));
  }
}

// Whatever stands at a temporary's name (a stale temporary, a user's file or folder, the next
// name taken too) is passed over for a free name: the restore writes its file and leaves what
// stood there as it was.
TEST(BackupRestoreTest, WhatStandsAtATemporarysNameIsPassedOver) {
  UserFolder from;
  fill(from);
  ASSERT_TRUE(export_backup_bundle(*from.store, from.sources(), from / "b.zip", "t", false, true));
  struct Case {
    const char* target;
    bool folder;      // a folder stands at the name, else a file
    bool next_taken;  // so does the first other name
  };
  for (const Case c : {Case{"themes/dark.toml", false, false}, Case{"themes/dark.toml", true, false},
                       Case{"config.toml", false, true}, Case{"config.toml", true, true}}) {
    SCOPED_TRACE(std::string(c.target) + (c.folder ? " folder" : " file") + (c.next_taken ? ", next taken" : ""));
    UserFolder to;
    std::filesystem::create_directories(to / "themes");
    const std::filesystem::path target = to.dir.path() / path_from_utf8(c.target);
    // The names come from the functions that the restore's naming is built on, not from literals,
    // so the obstacles stand where the restore would first try to write.
    std::vector<std::filesystem::path> planted{extracted_temp_path(target)};
    if (c.next_taken) planted.push_back(NewFile::fresh_name(planted[0], 1));
    for (const auto& at : planted) {
      if (c.folder) {
        std::filesystem::create_directories(at);
        // A file inside the planted folder shows whether the folder was emptied or replaced, which
        // the folder's mere existence would not.
        ASSERT_TRUE(replace_file(at / "inside.txt", "mine"));
      } else {
        ASSERT_TRUE(replace_file(at, "mine"));
      }
    }
    Result<RestoreReport> report = restore_backup_bundle(from / "b.zip", *to.store, to.targets(), true, std::nullopt);
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_EQ(kavelune::testing::read_text(target),
              kavelune::testing::read_text(from.dir.path() / path_from_utf8(c.target)));
    for (const auto& at : planted) EXPECT_EQ(kavelune::testing::read_text(c.folder ? at / "inside.txt" : at), "mine");
    // Counts each name with ".kaveluneinput." in it, plain or numbered, beside the target. If the
    // number equals what was planted, the restore left none of its own behind; a leftover would
    // make it one more.
    size_t temporaries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path())) {
      temporaries += path_to_utf8(entry.path().filename()).find(".kaveluneinput.") != std::string::npos;
    }
    EXPECT_EQ(temporaries, planted.size());
  }
}

TEST(BackupRestoreTest, TotalsListedBeforeTheDaysSurviveTheirClear) {
  UserFolder u;
  // The totals come first in the manifest. Replacing clears the stored statistics, so a clear that
  // ran when the days' entry is reached would wipe the 9 just written.
  const auto path = bundle_of(u, {{"stats_meta", "userdata/stats_meta.json", "{\"total_chars\":9}", ""},
                                  {"stats", "userdata/stats.jsonl", "{\"date\":\"2026-02-01\",\"stats\":{}}\n", ""}});
  ASSERT_TRUE(restore_backup_bundle(path, *u.store, u.targets(), true, std::nullopt));
  EXPECT_EQ(u.store->get_stats_meta().value().total_chars, 9u);
  EXPECT_EQ(u.store->list_daily_stats("0000-01-01", "9999-12-31").value().size(), 1u);
}

// In manifest order: merging, the second entry for one file finds it written; replacing, it
// writes over the first.
TEST(BackupRestoreTest, AFileListedTwiceFollowsTheManifestOrder) {
  // Two pairs that reach one file each. Both "config" entries go to config.toml, because the type
  // and not the entry's path decides the target, and "themes/a/./t.toml" is the same file as
  // "themes/a/t.toml". The duplicates must be seen by target, not by comparing entry names.
  const std::vector<std::tuple<std::string, std::string, std::string, std::string>> entries = {
      {"config", "config/config.toml", "one", ""},
      {"theme_file", "themes/a/t.toml", "A", ""},
      {"config", "config/again.toml", "two", ""},
      {"theme_file", "themes/a/./t.toml", "B", ""}};
  UserFolder merging;
  Result<RestoreReport> merged =
      restore_backup_bundle(bundle_of(merging, entries), *merging.store, merging.targets(), false, std::nullopt);
  ASSERT_TRUE(merged) << merged.error().message;
  EXPECT_EQ(merged->restored, (std::vector<std::string>{"config/config.toml", "themes/a/t.toml"}));
  EXPECT_EQ(merged->conflicts, (std::vector<std::string>{"config/again.toml", "themes/a/./t.toml"}));
  EXPECT_EQ(read_file(merging / "config.toml").value_or(""), "one");
  EXPECT_EQ(read_file(merging / "themes" / "a" / "t.toml").value_or(""), "A");

  UserFolder replacing;
  Result<RestoreReport> replaced =
      restore_backup_bundle(bundle_of(replacing, entries), *replacing.store, replacing.targets(), true, std::nullopt);
  ASSERT_TRUE(replaced) << replaced.error().message;
  // Each entry counts as restored, also the first ones, whose contents were written over by the
  // later ones.
  EXPECT_EQ(replaced->restored, (std::vector<std::string>{"config/config.toml", "themes/a/t.toml", "config/again.toml",
                                                          "themes/a/./t.toml"}));
  EXPECT_TRUE(replaced->conflicts.empty());
  EXPECT_EQ(read_file(replacing / "config.toml").value_or(""), "two");
  EXPECT_EQ(read_file(replacing / "themes" / "a" / "t.toml").value_or(""), "B");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(replacing.dir.path())) {
    EXPECT_EQ(entry.path().string().find("kaveluneinput.tmp"), std::string::npos) << entry.path();
  }
}

// A restore or package import that writes a scheme's files waits while a settings save of that
// scheme holds its override lock, so it never lands between the save's read and write.
TEST(BackupRestoreTest, WritersOfASchemesFilesTakeItsOverrideLock) {
  UserFolder u;
  const auto bundle = bundle_of(u, {{"schema_override_file", "schema_overrides/o.toml", "restored", ""}});
  Result<ZipWriter> package = ZipWriter::create();
  ASSERT_TRUE(package->add("o.schema.toml", "[schema]\nid = \"o\"\n", dos_time_now()));
  ASSERT_TRUE(package->finish_to(u / "o.zip"));
  struct Case {
    // The two writers return different types of result, so each is wrapped to give just success or
    // failure.
    std::function<bool()> write;
    std::filesystem::path written;
  };
  const Case cases[] = {
      {[&] { return restore_backup_bundle(bundle, *u.store, u.targets(), true, std::nullopt).has_value(); },
       u / "schema_overrides" / "o.toml"},
      {[&] { return import_scheme_package(u / "o.zip", u / "schemas", true, nullptr).has_value(); },
       u / "schemas" / "o.schema.toml"},
  };
  for (const Case& c : cases) {
    // The lock belongs to scheme "o", the scheme that both writers touch: the restore through the
    // file name o.toml, the import through the package's o.schema.toml.
    std::unique_lock held(scheme::schema_override_lock("o"));
    // std::launch::async forces another thread. A deferred call would not start until get(), and
    // wait_for() would then report `deferred`, not `timeout`.
    std::future<bool> writer = std::async(std::launch::async, c.write);
    // Still running after 200 ms means that the writer is waiting for the lock. The checks are
    // EXPECT on purpose of control flow: an early return would destroy `writer` first, whose
    // destructor waits for its thread, while `held` still keeps that thread waiting.
    EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout) << c.written;
    EXPECT_FALSE(std::filesystem::exists(c.written));
    // Must come before get(), or the two threads would wait for each other without end.
    held.unlock();
    EXPECT_TRUE(writer.get()) << c.written;
    EXPECT_TRUE(std::filesystem::exists(c.written));
  }
}

// A backup leaves out what its own restore would refuse the whole bundle for, names it with the
// restore's reason, and the rest restores. Scheme ids that Windows takes for one another run on
// both builds; the file names only natively, where a folder can hold them (Windows has no file
// named "what?.png" and no two names that differ in case alone in one folder).
TEST(BackupRestoreTest, ABackupLeavesOutWhatItsRestoreRefuses) {
  UserFolder u;
  fill(u);
  // Differs from fill()'s "wubi86" in case alone. "W" is 0x57 and "w" is 0x77, so this id sorts
  // first and its entries are the ones written.
  ASSERT_TRUE(u.store->add_user_word("Wubi86", "a", "工", 1, 0));
  std::vector<LeftOut> expected;
  // Scheme ids in byte order: "Wubi86" comes first, "wubi86" is its twin.
  for (std::string_view kind : {"user_words/", "temp_words/", "freq/", "shadow/"}) {
    const std::string ext = kind == "user_words/" || kind == "temp_words/" ? ".qdict" : ".jsonl";
    const std::string first = fmt::format("userdata/{}Wubi86{}", kind, ext);
    const std::string twin = fmt::format("userdata/{}wubi86{}", kind, ext);
    // The restore's duplicate message names the entry met first and then the one that clashes with
    // it; the entry left out is the second.
    expected.push_back({twin, fmt::format("归档条目重名(不分大小写): {} 与 {}", first, twin)});
  }
  // A name one folder deeper than an archive may hold.
  std::filesystem::path deep = u / "themes";
  std::string deep_name = "themes/";
  // Adds kMaxEntryDepth - 1 folders. With "themes" in front and "x.toml" behind, the name has
  // kMaxEntryDepth + 1 parts, one too many: for a limit of 4 it would be themes/a/a/a/x.toml, five
  // parts.
  for (size_t i = 2; i < kMaxEntryDepth + 1; ++i) {
    deep /= "a";
    deep_name += "a/";
  }
  std::filesystem::create_directories(deep);
  ASSERT_TRUE(replace_file(deep / "x.toml", "x"));
  // The reason is taken from the check itself, so this holds the backup to the same text and not
  // to a copy of it.
  expected.push_back({deep_name + "x.toml", check_entry_bounds(deep_name + "x.toml").error().message});
#ifndef _WIN32
  // Every kind of name check_entry_path refuses, each the reason the restore gives.
  for (std::string name : {"what?.png", "a<b", "a>b", "a|b", "a\"b", "a*b", "a:b", "aux.txt", "CON", "lpt1.png", "com9",
                           "nul", "dot.", "space ", "ctl\x01", "tab\tname"}) {
    ASSERT_TRUE(replace_file(u / "themes" / name, "x")) << name;
    Result<std::string> refused = check_entry_path("themes/" + name, "themes/");
    ASSERT_FALSE(refused) << name;
    expected.push_back({"themes/" + name, refused.error().message});
  }
  // Folders (or files) that differ in case alone, and a name that is no UTF-8.
  std::filesystem::create_directories(u / "themes" / "T");
  std::filesystem::create_directories(u / "themes" / "t");
  ASSERT_TRUE(replace_file(u / "themes" / "T" / "a.toml", "1"));
  ASSERT_TRUE(replace_file(u / "themes" / "t" / "a.toml", "2"));
  expected.push_back({"themes/t/a.toml", "归档条目重名(不分大小写): themes/T/a.toml 与 themes/t/a.toml"});
  // The byte 0xFF occurs in no valid UTF-8, so the name cannot be an entry's name. The outcome
  // shows it with U+FFFD in that byte's place.
  ASSERT_TRUE(replace_file(u / "themes" / "bad\xff.png", "x"));
  expected.push_back({"themes/bad\uFFFD.png", "stream did not contain valid UTF-8: themes/bad\uFFFD.png"});
#endif
  Result<BackupOutcome> done = export_backup_bundle(*u.store, u.sources(), u / "b.zip", "t", false, false);
  ASSERT_TRUE(done) << done.error().message;
  const auto by_path = [](const LeftOut& a, const LeftOut& b) { return a.path < b.path; };
  std::vector<LeftOut> left = done->left_out;
  // Guards the begin() + 4 below, which would run past the end of a shorter list.
  ASSERT_GE(left.size(), 4u);
  // The first four are the scheme entries, whose order is part of what is tested, so they stay as
  // they came. The theme files after them were put into `expected` in another order than the walk
  // meets them, so both tails are sorted by path before comparing.
  std::sort(left.begin() + 4, left.end(), by_path);
  std::sort(expected.begin() + 4, expected.end(), by_path);
  EXPECT_EQ(left, expected);

  UserFolder to;
  Result<RestoreReport> report = restore_backup_bundle(u / "b.zip", *to.store, to.targets(), true, std::nullopt);
  ASSERT_TRUE(report) << report.error().message;
  // The backup promises that what it wrote can be restored: the restored list is the written list,
  // complete and in the same order.
  EXPECT_EQ(report->restored, done->entries);
  EXPECT_EQ(to.store->export_user_words("Wubi86").value().size(), 1u);
  EXPECT_EQ(read_file(to / "themes" / "dark.toml").value_or(""), "name = \"dark\"\n");
}

// A theme folder that links outside the user data: a backup does not take what it holds, and a
// restore does not write into it.
TEST(BackupRestoreTest, LinkedFoldersAreNeitherPackedNorWrittenThrough) {
  UserFolder u;
  fill(u);
  std::filesystem::create_directories(u / "outside");
  ASSERT_TRUE(replace_file(u / "outside" / "theme.toml", "theirs"));
  const platform::testing::FolderLink link(u / "outside", u / "themes" / "linked");
  ASSERT_TRUE(link.made());
  Result<BackupOutcome> done = export_backup_bundle(*u.store, u.sources(), u / "b.zip", "t", false, false);
  ASSERT_TRUE(done) << done.error().message;
  for (const std::string& entry : done->entries) EXPECT_FALSE(entry.starts_with("themes/linked")) << entry;
  // "linked" sorts after "dark.toml", so anything packed through the link would stand at the end,
  // behind this entry.
  EXPECT_EQ(done->entries.back(), "themes/dark.toml");

  // The good config entry comes before the one that leads through the link. Its file must stay as
  // it was, since one refused target refuses the whole restore.
  const auto path = bundle_of(u, {{"config", "config/config.toml", "new config", ""},
                                  {"theme_file", "themes/linked/theme.toml", "ours", ""}});
  Result<RestoreReport> r = restore_backup_bundle(path, *u.store, u.targets(), true, std::nullopt);
  ASSERT_FALSE(r);
  // The message names the link itself, not the file that was to be written below it.
  EXPECT_EQ(r.error().message, "不写入链接指向之处: " + path_to_utf8(u / "themes" / "linked"));
  EXPECT_EQ(read_file(u / "outside" / "theme.toml").value_or(""), "theirs");
  EXPECT_EQ(read_file(u / "config.toml").value_or(""), "[ui]\nfont_size = 18\n");
}

// A restore into a user folder holding each kind of link where it writes: at a theme folder
// and a theme file it restores, at a temporary's name and at the journal's. Each is refused or
// passed over, none is written through, and nothing outside changes.
TEST(BackupRestoreTest, RestoreNeverWritesThroughALink) {
  UserFolder from;
  fill(from);
  std::filesystem::create_directories(from / "themes" / "own");
  // Puts a file below themes/own into the bundle, so that the restore has to go through that
  // folder, where the loop below places a link.
  ASSERT_TRUE(replace_file(from / "themes" / "own" / "x.toml", "name = \"own\"\n"));
  ASSERT_TRUE(export_backup_bundle(*from.store, from.sources(), from / "b.zip", "t", false, true));
  using platform::testing::LinkRow;
  for (const LinkRow row : platform::testing::kLinkRows) {
    for (const std::string at : {"themes/own", "themes/dark.toml", "themes/dark.toml.kaveluneinput.tmp", "journal"}) {
      SCOPED_TRACE(std::string(platform::testing::row_name(row)) + " at " + at);
      UserFolder to;
      std::filesystem::create_directories(to / "themes");
      const std::filesystem::path entry =
          at == "journal" ? to.store->path().parent_path() / "restore.journal" : to.dir.path() / path_from_utf8(at);
      const platform::testing::LinkScene scene(row, entry, to / "outside");
      if (row == LinkRow::Junction && !scene.made()) continue;  // none on POSIX or Wine 8
      ASSERT_TRUE(scene.made());
      Result<RestoreReport> report = restore_backup_bundle(from / "b.zip", *to.store, to.targets(), true, std::nullopt);
      // A link at the theme folder or the theme file lies on the path to a target, so the restore
      // must refuse. At the temporary's or the journal's name both a refusal and a success are
      // accepted, and so they are for the SwappedFolder row; there the checks below decide.
      const bool into_link = row != LinkRow::SwappedFolder && (at == "themes/own" || at == "themes/dark.toml");
      if (into_link) {
        ASSERT_FALSE(report);
        EXPECT_NE(report.error().message.find("不写入链接指向之处"), std::string::npos) << report.error().message;
      }
      // A restore that reports success must have written the real file, not just avoided the link.
      if (report) { EXPECT_EQ(kavelune::testing::read_text(to / "themes" / "dark.toml"), "name = \"dark\"\n"); }
      // Checked for each row and place, whether the restore was refused or went through.
      EXPECT_TRUE(scene.outside_untouched());
    }
  }
}

}  // namespace
}  // namespace kavelune::bundle
