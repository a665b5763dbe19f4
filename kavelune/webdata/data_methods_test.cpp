// The user-data methods through the dispatcher, on a core over the shipped schemes and the real
// store in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/base/time.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/assembly/make_coordinator.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/coordinator_testing.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/engine/engine_testing.h"
#include "kavelune/platform/platform_testing.h"
#include "kavelune/store/stats.h"
#include "kavelune/store/store.h"
#include "kavelune/webdata/data_dispatch.h"
#include "kavelune/webdata/stats_days.h"

namespace kavelune::webdata {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A core over the shipped schemes, system phrases and themes; `with_store` false runs without one.
class DataCore {
 public:
  // Each call makes a temporary folder and a core of its own, so tests do not see each other's
  // user data. A null result makes KV_DATA_CORE skip the test.
  static std::unique_ptr<DataCore> open(bool with_store = true) {
    // The constructor is private, out of reach of std::make_unique, hence the plain new.
    auto d = std::unique_ptr<DataCore>(new DataCore());
    // The callback adds the phrases, quick entries and themes to the folder that holds the two
    // tables named here.
    const auto data = engine::testing::shared_shipped_resources(
        "tables_phrases_and_themes", {"wubi86.dict.yaml", "pinyin_simp.dict.yaml"}, [](const fs::path& dir) {
          const fs::path src = fs::path(std::getenv("KV_TEST_DATA")) / "data";
          fs::copy_file(src / "system.phrases.toml", dir / "system.phrases.toml");
          fs::copy_file(src / "system.quick.toml", dir / "system.quick.toml");
          fs::copy(src / "themes", dir / "themes", fs::copy_options::recursive);
        });
    if (!data) return nullptr;
    coordinator::CoordinatorParts parts;
    parts.config = coordinator::testing::shipped_config("wubi86");
    parts.system_data_dir = *data;
    parts.user_data_dir = d->user();
    parts.local_data_dir = d->dir_.path() / "local";
    // Otherwise parts.store stays empty, which is how the answers given without a store are
    // tested.
    if (with_store) {
      auto st = store::Store::open(d->user());
      if (!st) return nullptr;
      parts.store = *st;
    }
    d->core_ = coordinator::make_coordinator(std::move(parts));
    return d;
  }

  // Goes through the dispatcher, so a test of a method also covers its table row. The context
  // leaves `restart` empty: system.restart then starts its thread and sends nothing.
  Result<json> call(std::string_view method, const json& params = json::object()) {
    return dispatch_webdata_method({.coordinator = core_}, method, params);
  }
  // Uses EXPECT because gtest's ASSERT macros work only in functions returning void. After a
  // failure the caller goes on with a null json.
  json ok(std::string_view method, const json& params = json::object()) {
    auto r = call(method, params);
    EXPECT_TRUE(r) << method << ": " << (r ? "" : r.error().message);
    return r ? *r : json();
  }
  // Gives "" when the call succeeded, so comparing with an expected text fails as well.
  std::string error(std::string_view method, const json& params = json::object()) {
    auto r = call(method, params);
    EXPECT_FALSE(r) << method << " answered " << (r ? r->dump() : "");
    return r ? std::string() : r.error().message;
  }
  // Only for a core opened with its store, since the pointer is dereferenced as it is.
  store::Store& store() { return *core_->store(); }
  coordinator::Coordinator& core() { return *core_; }
  // One level below the temporary folder, so that tests can put things beside the user data,
  // through parent_path(), and still have them inside that folder.
  fs::path user() const { return dir_.path() / "user"; }

 private:
  DataCore() = default;
  // Declared before core_ because members are destroyed in reverse order: the core lets go before
  // the folder its files are in.
  kavelune::testing::TempDir dir_;
  std::shared_ptr<coordinator::Coordinator> core_;
};

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// body. The holder owns the core until the enclosing scope ends. The name is pasted into the
// holder's, so one test can open two cores. It expands to several statements and cannot be the
// body of an unbraced if.
#define KV_DATA_CORE(name, ...)            \
  auto name##_holder = DataCore::open(__VA_ARGS__); \
  if (!name##_holder) GTEST_SKIP() << "shipped tables not installed"; \
  DataCore& name = *name##_holder

// Folds each row into "code=text", such as "ccc=NI字", and keeps the order, so one comparison
// checks both the content and the sorting.
std::vector<std::string> codes_of(const json& items) {
  std::vector<std::string> out;
  for (const json& i : items) out.push_back(i["code"].get<std::string>() + "=" + i["text"].get<std::string>());
  return out;
}

// The first two adds name the same word, once as "ni hao" and once as "nihao"; the third carries a
// backslash and a t, which stand for a tab. The rest of the test checks both what the methods
// answer and what the store holds.
TEST(WordMethods, SpacedAndUnspacedCodesNameOneWordAndTextsTravelEscaped) {
  KV_DATA_CORE(d);
  d.ok("dict.add", {{"schemaId", "pinyin_simp"}, {"code", "ni hao"}, {"text", "你好"}, {"weight", 5}});
  d.ok("dict.add", {{"schemaId", "pinyin_simp"}, {"code", "nihao"}, {"text", "你好"}, {"weight", 9}});
  d.ok("dict.add", {{"schemaId", "pinyin_simp"}, {"code", "tab"}, {"text", "a\\tb"}});
  // Every pinyin scheme shares the words of the one key.
  const json page = d.ok("dict.listPaged", {{"schemaId", "shuangpin_xiaohe"}});
  // Three adds but two words: the second add found the row of the first, raised its weight from 5
  // to 9 and left the spaced code in place.
  EXPECT_EQ(page["total"], 2);
  EXPECT_EQ(page["items"][0], (json{{"code", "ni hao"}, {"enabled", true}, {"text", "你好"}, {"weight", 9}}));
  EXPECT_EQ(page["items"][1]["text"], "a\\tb");
  // Reads the store directly, under the key "pinyin" and not the scheme id, to show that a real
  // tab is stored and that the escape exists only in requests and answers.
  auto stored = d.store().lookup_user_words("pinyin", "tab");
  ASSERT_TRUE(stored && stored->size() == 1);
  EXPECT_EQ(stored->front().word, "a\tb");
  // An update without a weight sets it to 0 and keeps the mask; one of a missing word adds it.
  d.ok("dict.update", {{"schemaId", "pinyin_simp"}, {"code", "nihao"}, {"text", "你好"}});
  d.ok("dict.update", {{"schemaId", "pinyin_simp"}, {"code", "xin"}, {"text", "新"}, {"weight", 3}});
  // "xin" also has an n, yet is not found: the query is matched from the start of the code. The
  // `limit` of 0 does not empty this list.
  EXPECT_EQ(codes_of(d.ok("dict.search", {{"schemaId", "pinyin_simp"}, {"query", "n"}, {"limit", 0}})),
            (std::vector<std::string>{"ni hao=你好"}));
  EXPECT_EQ(d.ok("dict.search", {{"schemaId", "pinyin_simp"}, {"query", "ni hao"}})[0]["weight"], 0);
  d.ok("dict.remove", {{"schemaId", "pinyin_simp"}, {"code", "ni hao"}, {"text", "你好"}});
  // This word was never added; removing it must still succeed.
  d.ok("dict.remove", {{"schemaId", "pinyin_simp"}, {"code", "none"}, {"text", "无"}});
  // "tab" and "xin" are left after the removal above, hence 2.
  EXPECT_EQ(d.ok("dict.clear", {{"schemaId", "pinyin_simp"}}), 2);
}

// "Ni" occurs at the start of one code, inside another and in the text of a third word, each time
// in a different case, while "ddd" has it nowhere. Two words share the weight 3, so sorting by
// weight has a tie to keep stable.
TEST(WordMethods, ListPagedFindsByCodePrefixThenContentAndSortsStably) {
  KV_DATA_CORE(d);
  for (const auto& [code, text, weight] : std::initializer_list<std::tuple<const char*, const char*, int>>{
           {"Nixx", "甲", 1}, {"abni", "乙", 3}, {"ccc", "NI字", 3}, {"ddd", "丁", 7}}) {
    d.ok("dict.add", {{"schemaId", "wubi86"}, {"code", code}, {"text", text}, {"weight", weight}});
  }
  struct Case {
    json params;
    std::vector<std::string> want;
    uint64_t total;
  };
  // The first row finds three words regardless of case. In the second, `prefix` wins over `query`,
  // or "ddd" would be found. Sorted by weight downwards the order is 7, 3, 3, 1, with "abni" still
  // ahead of "ccc". "Weight" with a capital is no known sort key and leaves the default order. A
  // `limit` of 0 and an `offset` past the end both give an empty page, and the total stays 4.
  for (const Case& c : std::initializer_list<Case>{
           {{{"query", "Ni"}}, {"Nixx=甲", "abni=乙", "ccc=NI字"}, 3},
           {{{"prefix", "Ni"}, {"query", "ddd"}}, {"Nixx=甲", "abni=乙", "ccc=NI字"}, 3},
           {{{"sortBy", "weight"}, {"sortOrder", "desc"}}, {"ddd=丁", "abni=乙", "ccc=NI字", "Nixx=甲"}, 4},
           {{{"sortBy", "Weight"}}, {"Nixx=甲", "abni=乙", "ccc=NI字", "ddd=丁"}, 4},
           {{{"limit", 0}}, {}, 4},
           {{{"offset", 9}}, {}, 4},
           {{{"offset", 1}, {"limit", 2}}, {"abni=乙", "ccc=NI字"}, 4},
       }) {
    // A copy, because the case is const and the scheme id, the same for every row, is added here.
    json params = c.params;
    params["schemaId"] = "wubi86";
    const json page = d.ok("dict.listPaged", params);
    EXPECT_EQ(codes_of(page["items"]), c.want) << params.dump();
    EXPECT_EQ(page["total"], c.total) << params.dump();
  }
}

// Each request has one thing wrong with it, and the message shows which check answered.
TEST(DataMethods, ParametersAreCheckedBeforeAnythingIsTouched) {
  KV_DATA_CORE(d);
  // An empty `want` means that the method must fail but its text is not compared.
  struct Case {
    std::string_view method;
    json params;
    std::string_view want;
  };
  // Params that are an array count as having no members, and a member of the wrong type counts as
  // missing: `code` 5, `days` "30" and `enabled` "true" are all reported so. Ids holding "../", a
  // backslash or a colon are answered as schemes that do not exist. The last row gives the length
  // 3 to std::string because a literal alone would end at its NUL, leaving only "a".
  for (const Case& c : std::initializer_list<Case>{
           {"dict.add", json::array({"wubi86"}), "缺少参数 schemaId"},
           {"dict.add", {{"schemaId", "wubi86"}, {"code", 5}}, "缺少参数 code"},
           {"dict.listPaged", {{"schemaId", "../wubi86"}}, "方案不存在: ../wubi86"},
           {"temp.list", {{"schemaId", "a\\b"}}, "方案不存在: a\\b"},
           {"dict.export", {{"schemaId", "x:y"}}, "方案不存在: x:y"},
           {"schema.invalidate", {{"id", "../wubi86"}}, "方案不存在: ../wubi86"},
           {"shadow.pin", {{"schemaId", "wubi86"}, {"code", "a"}}, "缺少参数 word"},
           {"stats.daily", {{"from", "2026-01-01"}}, "缺少参数 to"},
           {"stats.pruneBefore", json::object(), "缺少参数 days"},
           {"stats.pruneBefore", {{"days", 0}}, "缺少参数 days"},
           {"stats.pruneBefore", {{"days", -4}}, "缺少参数 days"},
           {"stats.pruneBefore", {{"days", 2.5}}, "缺少参数 days"},
           {"stats.pruneBefore", {{"days", "30"}}, "缺少参数 days"},
           {"quick.setEnabled", {{"kind", "date"}, {"id", "x"}, {"enabled", "true"}}, "缺少参数 enabled"},
           {"quick.move", {{"kind", "Date"}, {"id", "x"}}, "未知的快捷输入类别: Date"},
           {"theme.getText", {{"slug", "a..b"}}, "非法主题 slug"},
           {"theme.preview", {{"name", "a/b"}}, "非法主题 slug"},
           {"theme.delete", {{"name", ""}}, "非法主题 slug"},
           {"theme.importFromUrl", {{"url", "http://x"}}, "URL 导入未启用（features.theme.import_url=false）"},
           // A NUL cannot be part of a stored key: the store's own refusal comes back.
           {"dict.add", {{"schemaId", "wubi86"}, {"code", std::string("a\0b", 3)}, {"text", "字"}}, ""},
       }) {
    // d.error already expects the refusal, so the row with the empty text is still a test.
    const std::string got = d.error(c.method, c.params);
    if (!c.want.empty()) { EXPECT_EQ(got, c.want) << c.method << " " << c.params.dump(); }
  }
}

TEST(DataMethods, WithoutAStoreEachMethodGivesItsFixedAnswer) {
  KV_DATA_CORE(d, false);
  // Holds the members these methods ask for, so that the answer is about the store and not about a
  // missing parameter.
  const json w{{"schemaId", "wubi86"}, {"code", "a"}, {"text", "b"}, {"word", "b"}, {"content", ""}};
  for (std::string_view m : {"dict.add", "dict.clear", "dict.search", "dict.listPaged", "dict.export", "dict.import",
                             "dict.previewImport", "temp.list", "temp.clear", "temp.promoteAll", "freq.listPaged",
                             "shadow.list", "phrase.list", "phrase.add", "phrase.listUser", "quick.export",
                             "quick.import"}) {
    EXPECT_EQ(d.error(m, w), "无持久化存储") << m;
  }
  EXPECT_EQ(d.error("phrase.import", json::object()), "无持久化存储");  // before the missing content
  // From here on the methods do answer: without a store, statistics are empty, clearing them
  // succeeds, and nothing is pruned or changed.
  EXPECT_EQ(d.ok("dict.stats"), json::array());
  EXPECT_EQ(d.ok("stats.daily", {{"from", "2026-01-01"}, {"to", "2026-01-03"}}), json::array());
  EXPECT_EQ(d.ok("stats.summary")["max_day_date"], "");
  EXPECT_EQ(d.ok("stats.clear"), (json{{"ok", true}}));
  EXPECT_EQ(d.ok("stats.pruneBefore", {{"days", 3}}), (json{{"pruned", 0}}));
  EXPECT_EQ(d.ok("phrase.resetSystem"), (json{{"changed", 0}, {"ok", true}}));
  // Encoding works from the scheme's table and not from stored words, so the code is the real one.
  EXPECT_EQ(d.ok("dict.encode", {{"schemaId", "wubi86"}, {"text", "工人"}}), "aaww");
  EXPECT_EQ(d.ok("dict.encodeWords", {{"schemaId", "wubi86"}, {"texts", {"工人", 5}}}),
            (json{{"codes", {"aaww", ""}}}));
  // A preview parses the content and saves nothing, so it needs no store either.
  EXPECT_EQ(d.ok("quick.previewImport", {{"content", "[[adjust]]\nkind = 'calc'\nmoved = [{id = 'a', index = 1}]\n"}})["kinds"],
            json::array({"calc"}));
}

// Exports one scheme in a form that two cores can be compared by.
std::string export_of(DataCore& d, std::string_view id) {
  std::string doc = d.ok("dict.export", {{"schemaId", id}})["content"].get<std::string>();
  // The export time is the one line that differs between two exports.
  std::string out;
  // Each kept line is written back with a newline, even a last line that had none. For "a\nb" the
  // first line ends at 1 and the next starts at 2; there no newline is found, so `end` becomes 3,
  // `at` becomes 4 and the loop stops with "a\nb\n".
  for (size_t at = 0; at < doc.size();) {
    size_t end = doc.find('\n', at);
    if (end == std::string::npos) end = doc.size();
    const std::string_view line(doc.data() + at, end - at);
    if (line.find("exported_at") == std::string_view::npos) out.append(line).push_back('\n');
    at = end + 1;
  }
  return out;
}

// Core `a` is filled and exported, core `b` imports the text, and then their exports must match.
// Comparing exports checks every section without spelling out its rows.
TEST(DictExportImport, ReplacingRoundTripRestoresEverySectionOfBothSchemes) {
  KV_DATA_CORE(a);
  KV_DATA_CORE(b);
  for (const char* id : {"wubi86", "pinyin_simp"}) {
    // The adds, the rules, the temporary word and the counts below fill the four sections that the
    // import reports. This text holds an escaped tab, and the next row a negative weight; both
    // have to survive the trip.
    a.ok("dict.add", {{"schemaId", id}, {"code", "ni hao"}, {"text", "x\\ty"}, {"weight", 7}});
    a.ok("dict.add", {{"schemaId", id}, {"code", "ggll"}, {"text", "工"}, {"weight", -2}});
    a.ok("shadow.pin", {{"schemaId", id}, {"code", "gg"}, {"word", "王"}, {"position", 2}, {"candId", "c1"}});
    a.ok("shadow.delete", {{"schemaId", id}, {"code", "gg"}, {"word", "五"}});
    // The calls on the store below bypass the methods, which turn a scheme id into the store's
    // key, so the key is worked out here: pinyin_simp keeps its rows under "pinyin".
    const std::string key = id == std::string_view("wubi86") ? "wubi86" : "pinyin";
    ASSERT_TRUE(a.store().learn_temp_word(key, "wo", "我", 20000, 0));
    ASSERT_TRUE(a.store().record_freq(key, "nihao", "x\ty"));
    // A count for a word that was never added as one, so the export must carry counts that have no
    // word behind them.
    ASSERT_TRUE(a.store().record_freq(key, "zz", "无"));
  }
  // Exists only in `b`. If replacing did not clear the section first, this row would show up in
  // b's export and the comparison would fail.
  b.ok("dict.add", {{"schemaId", "wubi86"}, {"code", "old"}, {"text", "旧"}});
  for (const char* id : {"wubi86", "pinyin_simp"}) {
    const std::string doc = a.ok("dict.export", {{"schemaId", id}})["content"];
    const json got = b.ok("dict.import", {{"schemaId", id}, {"content", doc}, {"strategy", "replace"}});
    ASSERT_EQ(got["sections"].size(), 4u) << got.dump();
    EXPECT_EQ(got["sections"][0]["added"], 2);
    EXPECT_EQ(export_of(b, id), export_of(a, id)) << id;
  }
  // The file names the key that the pinyin schemes share, not the scheme it was exported from.
  const std::string pinyin = export_of(a, "pinyin_simp");
  EXPECT_NE(pinyin.find("schema_id: pinyin\n"), std::string::npos) << pinyin;
  EXPECT_NE(pinyin.find("ni hao\tx\\ty"), std::string::npos) << pinyin;  // the freq row borrows the mask
  EXPECT_NE(pinyin.find("temp_words"), std::string::npos);
  EXPECT_NE(pinyin.find("10000"), std::string::npos);  // the temporary weight was capped when learned
}

TEST(DictExportImport, AFailingReplaceKeepsTheOldRowsAndProgramsStayOut) {
  KV_DATA_CORE(d);
  d.ok("dict.add", {{"schemaId", "wubi86"}, {"code", "old"}, {"text", "旧"}});
  // The second row's NUL is refused by the store after the section was cleared in the same
  // transaction: the clearing goes with it.
  const std::string bad = std::string("aa\t甲\nbb\tx") + '\0' + "y\n";
  // Uses call and not error because the text of the refusal is not part of what is tested here.
  EXPECT_FALSE(d.call("dict.import", {{"schemaId", "wubi86"}, {"content", bad}, {"strategy", "replace"}}));
  EXPECT_EQ(codes_of(d.ok("dict.listPaged", {{"schemaId", "wubi86"}})["items"]), std::vector<std::string>{"old=旧"});
  // The same past the first part that a long list is written in: the parts already written go
  // too, and the row is counted across the parts.
  std::string long_bad;
  // Rows 1 to 2000 are good and the bad one is appended after them, hence the "row 2001" looked
  // for below. A count restarted with each part would give a smaller number.
  for (int i = 0; i < 2000; ++i) long_bad += "a" + std::to_string(i) + "\t词" + std::to_string(i) + "\n";
  long_bad += std::string("bb\tx") + '\0' + "y\n";
  const auto refused = d.call("dict.import", {{"schemaId", "wubi86"}, {"content", long_bad}, {"strategy", "replace"}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("row 2001:"), std::string::npos) << refused.error().message;
  EXPECT_EQ(codes_of(d.ok("dict.listPaged", {{"schemaId", "wubi86"}})["items"]), std::vector<std::string>{"old=旧"});

  // Of three rows, the text in plain braces is a program and is skipped; the one whose brace is
  // escaped is ordinary text and is added, as is 甲. "Replace" shows that the case of the strategy
  // does not matter.
  const json got = d.ok("dict.import", {{"schemaId", "wubi86"},
                                        {"content", "aa\t甲\nbb\t{run(\"calc\")}\ncc\t\\{literal\n"},
                                        {"strategy", "Replace"}});
  EXPECT_EQ(got["sections"][0]["added"], 2) << got.dump();
  EXPECT_EQ(got["sections"][0]["skipped"], 1) << got.dump();
  // Two and not three: "old" was replaced.
  EXPECT_EQ(d.ok("dict.listPaged", {{"schemaId", "wubi86"}})["total"], 2);
}

TEST(DictExportImport, EngineCheckSectionsAndMerge) {
  KV_DATA_CORE(d);
  // Nothing has been added, yet the export names its engine, and that is enough for the checks
  // below.
  const std::string doc = d.ok("dict.export", {{"schemaId", "pinyin_simp"}})["content"];
  EXPECT_EQ(d.error("dict.import", {{"schemaId", "wubi86"}, {"content", doc}}),
            "该文件为「拼音」类型词库，与当前「码表」方案不一致，导入会导致编码错乱，已阻止。");
  // The same file that the import refuses is an ordinary answer here, so a client can ask before
  // it imports.
  const json preview = d.ok("dict.previewImport", {{"schemaId", "wubi86"}, {"content", doc}});
  EXPECT_EQ(preview["compatible"], false);
  EXPECT_EQ(preview["targetEngine"], "codetable");

  d.ok("dict.add", {{"schemaId", "wubi86"}, {"code", "aa"}, {"text", "甲"}, {"weight", 5}});
  // `sections` holds a number and a repeated name besides "words". The export still succeeds and
  // leaves out the section that was not asked for.
  const std::string wubi = d.ok("dict.export", {{"schemaId", "wubi86"}, {"sections", {"words", 5, "words"}}})["content"];
  EXPECT_EQ(wubi.find("--- !shadow"), std::string::npos);
  // The file has only words and the request wants only counts, so nothing is imported and the list
  // of sections is empty, without an error.
  const json none = d.ok("dict.import", {{"schemaId", "wubi86"}, {"content", wubi}, {"sections", {"freq"}}});
  EXPECT_EQ(none["sections"], json::array());
  // With no strategy given the import merges, and a row equal to the stored one counts as
  // unchanged.
  const json merged = d.ok("dict.import", {{"schemaId", "wubi86"}, {"content", wubi}});
  EXPECT_EQ(merged["sections"][0]["unchanged"], 1) << merged.dump();
}

TEST(TempAndFreqMethods, PromoteAllCountsAndPagesFollowOneLimitRule) {
  KV_DATA_CORE(d);
  // Bits 0 and 2 of the mask fall on the n and the h of "nihao", and the list below shows the code
  // split there, as "ni hao".
  ASSERT_TRUE(d.store().learn_temp_word("pinyin", "nihao", "你好", 10, 0b101));
  ASSERT_TRUE(d.store().learn_temp_word("pinyin", "wo", "我", 10, 0));
  EXPECT_EQ(d.ok("temp.list", {{"schemaId", "pinyin_simp"}})[0],
            (json{{"code", "ni hao"}, {"count", 1}, {"text", "你好"}}));
  // No temporary word has this text, so the call succeeds and promotes nothing; the count of 2 in
  // the next step proves it.
  d.ok("temp.promote", {{"schemaId", "pinyin_simp"}, {"code", "w o"}, {"text", "无"}});
  // Asked through another pinyin scheme than the one listed above; both reach the same words.
  EXPECT_EQ(d.ok("temp.promoteAll", {{"schemaId", "shuangpin_xiaohe"}}), 2);
  // Promoting took the words out of the temporary list, so none are left to clear, and the next
  // line finds them among the ordinary ones.
  EXPECT_EQ(d.ok("temp.clear", {{"schemaId", "pinyin_simp"}}), 0);
  EXPECT_EQ(d.ok("dict.listPaged", {{"schemaId", "pinyin_simp"}})["total"], 2);

  for (const char* code : {"aa", "bb", "cc"}) ASSERT_TRUE(d.store().record_freq("wubi86", code, "字"));
  // A `limit` of 0 is tried both with and without a sort key, and the two requests must agree.
  for (const json& params : {json{{"limit", 0}}, json{{"limit", 0}, {"sortBy", "code"}}}) {
    json p = params;
    p["schemaId"] = "wubi86";
    const json page = d.ok("freq.listPaged", p);
    EXPECT_EQ(page["items"], json::array()) << p.dump();
    EXPECT_EQ(page["total"], 3) << p.dump();
  }
  const json sorted = d.ok("freq.listPaged", {{"schemaId", "wubi86"}, {"sortBy", "code"}, {"sortOrder", "desc"}});
  EXPECT_EQ(sorted["items"][0]["code"], "cc");
  // The code "c c" finds the row stored as "cc": of three counts, two are left for the clear
  // below.
  d.ok("freq.delete", {{"schemaId", "wubi86"}, {"code", "c c"}, {"text", "字"}});
  EXPECT_EQ(d.ok("freq.clear", {{"schemaId", "wubi86"}}), 2);
}

// Rules for one code are added through both methods, listed through another pinyin scheme, and
// then removed.
TEST(ShadowMethods, PinsHidesAndRules) {
  KV_DATA_CORE(d);
  const json base{{"schemaId", "pinyin_simp"}, {"code", "ni hao"}, {"word", "你好"}};
  json p = base;
  p["position"] = 1;
  d.ok("shadow.pin", p);
  // With no `type`, addRule pins as shadow.pin does. The word already has a pin at 1, which this
  // moves to 3.
  p["position"] = 3;
  d.ok("shadow.addRule", p);
  p["type"] = "Hide";
  p["word"] = "拟好";
  d.ok("shadow.addRule", p);
  p["type"] = "hide";
  p["word"] = "泥号";
  d.ok("shadow.addRule", p);
  const json list = d.ok("shadow.list", {{"schemaId", "shuangpin_xiaohe"}});
  // Four calls but three rules, because the second call changed the pin of 你好 instead of adding
  // one.
  ASSERT_EQ(list.size(), 3u) << list.dump();
  // A pin is listed with its position; a hidden word is listed as "delete" and has no `position`
  // member. `candId` is null when the request gave none.
  EXPECT_EQ(list[1], (json{{"candId", nullptr}, {"code", "ni hao"}, {"position", 3}, {"type", "pin"}, {"word", "你好"}}));
  EXPECT_EQ(list[2], (json{{"candId", nullptr}, {"code", "ni hao"}, {"type", "delete"}, {"word", "泥号"}}));
  d.ok("shadow.removeRule", base);
  // No such rule was ever made, and the removal succeeds all the same.
  d.ok("shadow.removeRule", {{"schemaId", "wubi86"}, {"code", "x"}, {"word", "y"}});
  EXPECT_EQ(d.ok("shadow.list", {{"schemaId", "pinyin_simp"}}).size(), 2u);
  EXPECT_EQ(d.ok("shadow.list", {{"schemaId", "wubi86"}}), json::array());
}

TEST(StatsMethods, DaysRangesPruningAndTheLiveDay) {
  KV_DATA_CORE(d);
  // The dates are worked out from the current day through day numbers, so the expected values do
  // not depend on when the test runs.
  const std::string today = format_day(local_now());
  const int64_t t = *store::parse_day_key(today);
  store::DailyStats day;
  day.chinese = 10;
  // 30 and 31 lie on the two sides of the limit that the pruning below uses.
  for (int64_t back : {1, 30, 31, 400}) ASSERT_TRUE(d.store().put_daily_stats(format_day_number(t - back), day));
  const json days = d.ok("stats.daily", {{"from", format_day_number(t - 2)}, {"to", today}});
  // Both ends of the range count: t - 2, t - 1 and today. Only the middle day has a stored row;
  // the others are filled in, with an empty object for `bs`.
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[1]["tc"], 10);
  EXPECT_EQ(days[0]["bs"], json::object());
  // A range that ends before it starts is an empty list and not an error. The month 13 on the next
  // line is treated alike.
  EXPECT_EQ(d.ok("stats.daily", {{"from", today}, {"to", format_day_number(t - 1)}}), json::array());
  EXPECT_EQ(d.ok("stats.daily", {{"from", "2026-13-01"}, {"to", today}}), json::array());
  // 3659 days back and today itself make 3660 days, the longest range that is answered. One day
  // more is refused.
  EXPECT_EQ(d.ok("stats.daily", {{"from", format_day_number(t - 3659)}, {"to", today}}).size(), 3660u);
  EXPECT_FALSE(d.call("stats.daily", {{"from", format_day_number(t - 3660)}, {"to", today}}));
  // A count far beyond the range of usable dates must be refused and not wrap round to some valid
  // day.
  EXPECT_FALSE(d.call("stats.pruneBefore", {{"days", int64_t{1} << 40}}));
  // The rows of 31 and 400 days ago go; those of 1 and 30 days ago stay and are the two active
  // days below.
  EXPECT_EQ(d.ok("stats.pruneBefore", {{"days", 30}}), (json{{"pruned", 2}}));
  EXPECT_EQ(d.ok("stats.summary")["active_days"], 2);

  // Today has no row in the store. The live counts passed in supply it, so the range from
  // yesterday gives yesterday's stored row and then today's.
  store::DailyStats live;
  live.english = 1;
  const auto rows = daily_stats_with_today(d.store(), format_day_number(t - 1), today, live);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.back().first, today);
  // The range begins after today, and the live day must not be put into it.
  EXPECT_TRUE(daily_stats_with_today(d.store(), format_day_number(t + 1), today, live).empty());
}

TEST(ThemeMethods, NamesRollbackAndForce) {
  KV_DATA_CORE(d);
  const fs::path themes = d.user() / "themes";
  const json listed = d.ok("theme.list");
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed[0]["builtin"], true);
  // Built-in themes can be read and previewed like others, but the deletion below is refused.
  EXPECT_EQ(d.ok("theme.getText", {{"slug", "default"}})["slug"], "default");
  EXPECT_TRUE(d.ok("theme.preview", {{"name", "default"}}).is_object());
  EXPECT_EQ(d.error("theme.delete", {{"name", "default"}}), "内置主题不可删除或主题不存在: default");

  const std::string good = "[meta]\nname = 'mine'\n";
  // "a/b" cannot name a folder under themes, so the name in the text is used. The same kind of
  // name inside the text, two steps below, is an error, as nothing is left to fall back on.
  EXPECT_EQ(d.ok("theme.importFromText", {{"yaml", good}, {"slug", "a/b"}})["slug"], "mine");
  // The theme was made by the line before, so the same text is now refused for want of `force`.
  EXPECT_EQ(d.error("theme.importFromText", {{"yaml", good}}), "主题已存在（force=false）: mine");
  EXPECT_EQ(d.error("theme.importFromText", {{"yaml", "[meta]\nname = 'x/y'\n"}}), "非法主题 slug");
  EXPECT_EQ(d.error("theme.importFromText", {{"yaml", "[meta]\nversion = '1'\n"}}), "主题缺少 meta.name");
  EXPECT_EQ(d.error("theme.importFromText", {{"yaml", "[meta]\nname = ' '\n"}}), "主题 meta.name 为空");

  // A failing check puts back what was there: the old text, or nothing but a folder it made.
  const std::string broken = "base = 'missing'\n[meta]\nname = 'mine'\n";
  // `force` gets past the existing "mine", and the base that does not exist then makes the check
  // fail. The message goes on with a reason, so only its start is compared.
  EXPECT_TRUE(d.error("theme.importFromText", {{"yaml", broken}, {"force", true}}).starts_with("主题依赖校验失败："));
  EXPECT_EQ(*read_file(themes / "mine" / "theme.toml"), good);
  fs::create_directories(themes / "kept");
  (void)replace_file(themes / "kept" / "notes.txt", "mine");
  // The folder was there before the import and holds another file: that file must survive, and no
  // theme.toml may be left beside it.
  EXPECT_FALSE(d.call("theme.importFromText", {{"yaml", broken}, {"slug", "kept"}}));
  EXPECT_TRUE(fs::exists(themes / "kept" / "notes.txt"));
  EXPECT_FALSE(fs::exists(themes / "kept" / "theme.toml"));
  // This folder did not exist before, so the failed import has to take it away again.
  EXPECT_FALSE(d.call("theme.importFromText", {{"yaml", broken}, {"slug", "fresh"}}));
  EXPECT_FALSE(fs::exists(themes / "fresh"));

#ifndef _WIN32
  // Over a theme file that cannot be read, a forced import refuses instead of losing it.
  fs::create_directories(themes / "locked" / "theme.toml");
  // A folder stands where the file should be, which makes reading fail whatever rights the user
  // running the test has.
  EXPECT_FALSE(d.call("theme.importFromText", {{"yaml", "[meta]\nname = 'locked'\n"}, {"force", true}}));
  EXPECT_TRUE(fs::is_directory(themes / "locked" / "theme.toml"));
#endif
  d.ok("theme.delete", {{"name", "mine"}});
  EXPECT_FALSE(fs::exists(themes / "mine"));
}

// Links into a folder outside the user data: deleting goes no further than the link, and an
// import does not write through one.
TEST(ThemeMethods, LinkedFoldersAreNeitherEmptiedNorWrittenThrough) {
  KV_DATA_CORE(d);
  const fs::path themes = d.user() / "themes";
  // Beside the user folder, so it is outside the user data but still within the temporary folder.
  const fs::path elsewhere = d.user().parent_path() / "elsewhere";
  const std::string theirs = "[meta]\nname = 'theirs'\n";
  fs::create_directories(elsewhere / "art");
  fs::create_directories(themes / "own");
  ASSERT_TRUE(replace_file(elsewhere / "theme.toml", theirs));
  ASSERT_TRUE(replace_file(elsewhere / "art" / "bg.png", "png"));
  ASSERT_TRUE(replace_file(themes / "own" / "theme.toml", "[meta]\nname = 'own'\n"));
  // Two cases: a theme folder that is itself a link, and a real theme folder with a link inside
  // it.
  const platform::testing::FolderLink linked(elsewhere, themes / "linked");
  const platform::testing::FolderLink art(elsewhere / "art", themes / "own" / "art");
  ASSERT_TRUE(linked.made());
  ASSERT_TRUE(art.made());

  // Without `force` the answer is the usual one for an existing theme. The refusal to write
  // through the link shows only once `force` is given.
  EXPECT_EQ(d.error("theme.importFromText", {{"yaml", "[meta]\nname = 'linked'\n"}}), "主题已存在（force=false）: linked");
  EXPECT_EQ(d.error("theme.importFromText", {{"yaml", "[meta]\nname = 'linked'\n"}, {"force", true}}),
            "不写入链接指向之处: " + path_to_utf8(themes / "linked"));
  EXPECT_EQ(*read_file(elsewhere / "theme.toml"), theirs);

  // Where links cannot be removed as links, the deletion fails at the link instead.
  const bool removable = platform::directory_links_removable();
  for (const char* name : {"own", "linked"}) {
    // Whether the deletion succeeds and whether the entry is gone must both follow what the
    // platform can do, so the same lines hold on every system.
    EXPECT_EQ(d.call("theme.delete", {{"name", name}}).has_value(), removable) << name;
    EXPECT_EQ(platform::entry_kind(themes / name) == platform::EntryKind::Missing, removable) << name;
  }
  // Checked after both deletions: one was made through the link to the folder, the other on a
  // theme linking to its "art" folder.
  EXPECT_EQ(*read_file(elsewhere / "theme.toml"), theirs);
  EXPECT_EQ(*read_file(elsewhere / "art" / "bg.png"), "png");
}

// A theme folder holding each kind of link (as "bg.png", or as "theme.toml" for an import),
// against each method that walks or writes it: the deletion removes the link as a link or
// refuses before anything of the theme goes, the backup leaves the link out and says so, the
// import refuses to write through it, and nothing outside the user data changes.
TEST(ThemeMethods, EveryKindOfLinkInAThemeStaysALink) {
  using platform::testing::LinkRow;
  // Every kind of link meets every method, and SCOPED_TRACE names the pair in a failure.
  for (const LinkRow row : platform::testing::kLinkRows) {
    for (const std::string method : {"theme.delete", "backup.create", "theme.importFromText"}) {
      SCOPED_TRACE(std::string(platform::testing::row_name(row)) + " x " + method);
      // Opened inside the loop, so each pair starts from a folder of its own and no link or file
      // carries over.
      KV_DATA_CORE(d);
      const fs::path own = d.user() / "themes" / "own";
      fs::create_directories(own);
      // For an import the link itself takes the place of theme.toml, so no real file may be there
      // first.
      if (method != "theme.importFromText") {
        ASSERT_TRUE(replace_file(own / "theme.toml", "[meta]\nname = 'own'\n"));
      }
      const bool import = method == "theme.importFromText";
      const platform::testing::LinkScene scene(row, own / (import ? "theme.toml" : "bg.png"), d.user().parent_path() / "outside");
      if (row == LinkRow::Junction && !scene.made()) continue;  // none on POSIX or Wine 8
      ASSERT_TRUE(scene.made());
      if (method == "theme.delete") {
        const auto done = d.call("theme.delete", {{"name", "own"}});
        // The link still being there is what tells a refused deletion from a finished one. Each
        // outcome has its own checks.
        if (platform::entry_kind(own / "bg.png") == platform::EntryKind::Link) {
          // Only where a link cannot go as a link, and then with the reason.
          EXPECT_FALSE(platform::links_removable());
          ASSERT_FALSE(done);
          EXPECT_NE(done.error().message.find("链接未删除"), std::string::npos) << done.error().message;
          // The swapped folder is left out of this claim; for it, only the reason given and the
          // untouched outside are checked.
          if (row != LinkRow::SwappedFolder) {
            EXPECT_TRUE(platform::path_exists(own / "theme.toml"));  // refused before anything went
          }
        } else if (row != LinkRow::SwappedFolder) {
          EXPECT_TRUE(done.has_value()) << done.error().message;
        }
      } else if (import) {
        const auto done = d.call("theme.importFromText", {{"yaml", "[meta]\nname = 'own'\n"}, {"force", true}});
        // The swapped folder's answer is not fixed, so for it the check after the branches is the
        // one that counts.
        if (row != LinkRow::SwappedFolder) {
          ASSERT_FALSE(done);
          EXPECT_EQ(done.error().message, "不写入链接指向之处: " + path_to_utf8(own / "theme.toml"));
        }
      } else {
        // The archive is written beside the user folder, so it does not lie among the files being
        // backed up.
        const json answer = d.ok("backup.create", {{"path", path_to_utf8(d.user().parent_path() / "b.zip")}});
        // The swapped folder was listed as a folder: its file is left out as reached through a link.
        const char* left_out = row == LinkRow::SwappedFolder ? "themes/own/bg.png/own.txt" : "themes/own/bg.png";
        EXPECT_EQ(answer.value("leftOut", json()), json::array({{{"path", left_out}, {"reason", "链接，未备份"}}}));
      }
      // Runs for each pair, whatever the method answered.
      EXPECT_TRUE(scene.outside_untouched());
    }
  }
}

TEST(QuickMethods, MovesSwitchesAndTheSettingsText) {
  KV_DATA_CORE(d);
  const json list = d.ok("quick.list");
  ASSERT_FALSE(list.empty());
  // The entry is taken from the list and not written out, so the test does not hang on the ids in
  // the shipped file.
  const std::string id = list[1]["id"], kind = list[1]["kind"];
  // The index is sent as text, and the import below still counts one moved entry.
  d.ok("quick.move", {{"kind", kind}, {"id", id}, {"index", "3"}});
  // Switched off twice on purpose: the import must count one disabled entry, not two.
  d.ok("quick.setEnabled", {{"kind", kind}, {"id", id}, {"enabled", false}});
  d.ok("quick.setEnabled", {{"kind", kind}, {"id", id}, {"enabled", false}});
  // Kept from before the reset, so that the import has to bring the settings back from the text
  // alone.
  const std::string text = d.ok("quick.export")["content"];
  d.ok("quick.resetKind", {{"kind", kind}});
  // Two exports in a row must give the same text; the comparison after the import relies on that.
  EXPECT_EQ(d.ok("quick.export")["content"], d.ok("quick.export")["content"]);
  // The strategy is accepted in capitals too.
  const json got = d.ok("quick.import", {{"content", text}, {"strategy", "REPLACE"}});
  EXPECT_EQ(got["disabled"], 1) << got.dump();
  EXPECT_EQ(got["moved"], 1) << got.dump();
  EXPECT_EQ(d.ok("quick.export")["content"], text);
  // rfind with position 0 looks only at the start, so this tests for a prefix; what follows it is
  // the detail of the parse error.
  EXPECT_EQ(d.error("quick.import", {{"content", "[[adjust"}}).rfind("不是一份有效的快捷输入设置文件: ", 0), 0u);
}

TEST(PhraseMethods, EditsKeepSystemPhrasesAndMovesSurviveTheSync) {
  KV_DATA_CORE(d);
  // The weight 2.5 is not stored as 2 or 3: the row gets 1800. The negative position is stored
  // unchanged, and the escaped line break becomes a real one, as the lookup shows.
  d.ok("phrase.add", {{"code", "zz"}, {"text", "a\\nb"}, {"weight", 2.5}, {"position", -3}});
  auto added = d.store().get_phrase("zz", "a\nb");
  ASSERT_TRUE(added && *added);
  EXPECT_EQ((*added)->weight, 1800);
  EXPECT_EQ((*added)->position, -3);
  EXPECT_FALSE((*added)->overrides_system);

  // A system phrase moved to a new text: the user's row stays through a sync, the system row
  // stays switched off.
  d.ok("phrase.update", {{"code", "rq"}, {"text", "$Y-$MM-$DD"}, {"newText", "$Y/$MM/$DD"}});
  // The core's own list of system phrases is synced into the store again, which would undo the
  // move if the sync did not respect the user's edits.
  auto list = d.core().resources().system_phrases;
  ASSERT_TRUE(d.store().sync_system_phrases(list));
  auto moved = d.store().get_phrase("rq", "$Y/$MM/$DD");
  auto left = d.store().get_phrase("rq", "$Y-$MM-$DD");
  ASSERT_TRUE(moved && *moved && left && *left);
  EXPECT_FALSE((*moved)->is_system);
  EXPECT_TRUE((*left)->is_system);
  EXPECT_FALSE((*left)->enabled);

  // Removing a system phrase does not take its row away: it is still found below, enabled and
  // marked as the system's.
  d.ok("phrase.remove", {{"code", "rq"}, {"text", "$Y年$M月$D日"}});
  auto back = d.store().get_phrase("rq", "$Y年$M月$D日");
  ASSERT_TRUE(back && *back);
  EXPECT_TRUE((*back)->is_system && (*back)->enabled);

  const json user = d.ok("phrase.listUser", {{"sortBy", "code"}, {"sortOrder", "desc"}});
  // The user's rows are "zz" and the moved "rq"; sorted by code downwards, "zz" is first.
  EXPECT_EQ(user["total"], 2);
  EXPECT_EQ(user["items"][0]["code"], "zz");
  EXPECT_EQ(user["items"][0]["text"], "a\\nb");
  d.ok("phrase.setEnabled", {{"code", "zz"}, {"text", "a\\nb"}, {"enabled", false}});
  // Taken while both user phrases exist, so the import after the reset has two rows to bring back.
  const std::string doc = d.ok("phrase.export")["content"];
  d.ok("phrase.resetDefault");
  EXPECT_EQ(d.ok("phrase.listUser")["total"], 0);
  EXPECT_EQ(d.ok("phrase.import", {{"content", doc}})["imported"], 2);
  EXPECT_GE(d.ok("phrase.resetSystem")["changed"], 5);
  // The move above had switched this system phrase off; after the resets it must be on again.
  auto enabled_again = d.store().get_phrase("rq", "$Y-$MM-$DD");
  ASSERT_TRUE(enabled_again && *enabled_again);
  EXPECT_TRUE((*enabled_again)->enabled);
}

// What a method answers, in short: an error's text, a list, or an object's member names.
std::string answer_outline(const Result<json>& r) {
  // Lists are reduced to the word "array" and objects to their keys, because the values depend on
  // the shipped data and on the day.
  if (!r) return r.error().message;
  if (!r->is_object()) return r->type_name();
  std::string out;
  // nlohmann::json keeps object keys sorted by default, so the expected outlines are in
  // alphabetical order, such as "{changed,ok}".
  for (const auto& item : r->items()) out += (out.empty() ? "" : ",") + item.key();
  return "{" + out + "}";
}

// Every data method by the name the settings program sends, and what it answers to a request
// without params: each name reaches its own method, a name differing by a byte reaches none, and
// the answers stay as they were. Last in the file: schema.rebuildCache empties the cache folder
// the other tests' cores share.
TEST(DataMethodTable, EveryNameReachesItsMethodAndAnyOtherIsUnknown) {
  KV_DATA_CORE(d);
  struct Case {
    std::string_view method;
    std::string_view outline;
  };
  // Collects the names tried, for the comparison with the table after the loop. The views point at
  // string literals and stay valid once the list of cases is gone.
  std::set<std::string_view> listed;
  for (const Case& c : std::initializer_list<Case>{
           {"dict.add", "缺少参数 schemaId"},
           {"dict.clear", "缺少参数 schemaId"},
           {"dict.stats", "array"},
           {"dict.search", "缺少参数 schemaId"},
           {"dict.update", "缺少参数 schemaId"},
           {"dict.remove", "缺少参数 schemaId"},
           {"dict.encode", "缺少参数 schemaId"},
           {"dict.listPaged", "缺少参数 schemaId"},
           {"dict.genPinyin", "缺少参数 text"},
           {"dict.export", "缺少参数 schemaId"},
           {"dict.import", "缺少参数 schemaId"},
           {"dict.encodeWords", "缺少参数 schemaId"},
           {"dict.previewImport", "缺少参数 schemaId"},
           {"temp.list", "缺少参数 schemaId"},
           {"temp.clear", "缺少参数 schemaId"},
           {"temp.remove", "缺少参数 schemaId"},
           {"temp.promote", "缺少参数 schemaId"},
           {"temp.promoteAll", "缺少参数 schemaId"},
           {"freq.clear", "缺少参数 schemaId"},
           {"freq.delete", "缺少参数 schemaId"},
           {"freq.listPaged", "缺少参数 schemaId"},
           {"shadow.pin", "缺少参数 schemaId"},
           {"shadow.list", "缺少参数 schemaId"},
           {"shadow.delete", "缺少参数 schemaId"},
           {"shadow.addRule", "缺少参数 schemaId"},
           {"shadow.removeRule", "缺少参数 schemaId"},
           {"phrase.add", "缺少参数 code"},
           {"phrase.list", "array"},
           {"phrase.update", "缺少参数 code"},
           {"phrase.remove", "缺少参数 code"},
           {"phrase.export", "{content}"},
           {"phrase.import", "缺少参数 content"},
           {"phrase.resetSystem", "{changed,ok}"},
           {"phrase.resetDefault", "{ok}"},
           {"phrase.listUser", "{items,total}"},
           {"phrase.listSystem", "array"},
           {"phrase.setEnabled", "缺少参数 code"},
           {"quick.list", "array"},
           {"quick.move", "缺少参数 kind"},
           {"quick.export", "{content}"},
           {"quick.import", "缺少参数 content"},
           {"quick.resetKind", "缺少参数 kind"},
           {"quick.previewImport", "缺少参数 content"},
           {"quick.setEnabled", "缺少参数 kind"},
           {"quick.resetEntry", "缺少参数 kind"},
           {"theme.list", "array"},
           {"theme.delete", "缺少参数 name"},
           {"theme.preview", "缺少参数 name"},
           {"theme.getText", "缺少参数 slug"},
           {"theme.importFromText", "缺少参数 yaml"},
           {"theme.importFromUrl", "URL 导入未启用（features.theme.import_url=false）"},
           {"schema.list", "array"},
           {"schema.active", "{id}"},
           {"schema.setActive", "缺少参数 id"},
           {"schema.saveConfig", "缺少参数 id"},
           {"schema.invalidate", "缺少参数 id"},
           {"schema.references", "{}"},
           {"schema.resetConfig", "缺少参数 id"},
           {"schema.rebuildCache", "{failed,removed}"},
           {"schema.setDictEnabled", "缺少参数 id"},
           {"schema.layouts", "array"},
           {"schema.delete", "缺少参数 id"},
           {"schema.getConfig", "缺少参数 id"},
           {"stats.daily", "缺少参数 from"},
           {"stats.summary",
            "{active_days,avg_code_len,daily_avg,first_select_rate,max_day_chars,max_day_date,max_speed,month_chars,"
            "overall_speed,streak_current,streak_max,today_chars,today_chinese,today_english,today_speed,total_chars,"
            "week_chars}"},
           {"stats.clear", "{ok}"},
           {"stats.pruneBefore", "缺少参数 days"},
           {"backup.create", "缺少参数 path"},
           {"backup.inspect", "缺少参数 path"},
           {"backup.restore", "缺少参数 path"},
           {"scheme.exportPackage", "缺少参数 id"},
           {"scheme.importPackage", "缺少参数 path"},
           {"scheme.previewImport", "缺少参数 path"},
           {"system.restart", "{ok}"},
       }) {
    listed.insert(c.method);
    // json() is null and not an empty object, so this also shows that the methods cope with params
    // that are no object at all. Where something is missing, the first parameter a method asks for
    // appears in its answer.
    EXPECT_EQ(answer_outline(d.call(c.method, json())), c.outline) << c.method;
  }
  std::set<std::string_view> served;
  // insert reports false in `second` for a name already present, which catches a repeated row: the
  // lookup would never reach the later one.
  for (const WebdataMethod& m : webdata_methods()) EXPECT_TRUE(served.insert(m.name).second) << m.name << " twice";
  // Works in both directions: a row added to the table without a case above fails here, and so
  // does a case whose row was taken out.
  EXPECT_EQ(served, listed);
  // The router's own methods are not data methods either.
  for (std::string_view name : {"Dict.add", "dict.add ", " dict.add", "dict.ad", "dict.addX", "dict", "", "config.get",
                                "system.info"}) {
    // Names differing in case, by a space, by a missing letter or by an added one are all unknown:
    // the comparison covers every byte and the length.
    const std::string want = "unknown method: " + std::string(name);
    EXPECT_EQ(answer_outline(d.call(name, json())), want);
    // The same answer without a coordinator shows that the name is looked up before the
    // coordinator is checked.
    EXPECT_EQ(answer_outline(dispatch_webdata_method({}, name, json())), want);
  }
  // Without a coordinator only the methods that need none answer.
  EXPECT_EQ(answer_outline(dispatch_webdata_method({}, "dict.add", json())), "dict.add: not built into this program");
  // Inspecting a backup uses nothing of the coordinator, but its row goes through `run`, so it is
  // refused like the others.
  EXPECT_EQ(answer_outline(dispatch_webdata_method({}, "backup.inspect", json())),
            "backup.inspect: not built into this program");
  // Its row has `run_alone`, which is tried before the coordinator is looked at.
  EXPECT_EQ(answer_outline(dispatch_webdata_method({}, "schema.references", json())), "{}");
}

}  // namespace
}  // namespace kavelune::webdata
