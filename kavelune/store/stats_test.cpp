#include "kavelune/store/stats.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kavelune/store/stats_export.h"
#include "kavelune/store/store_testing.h"

namespace kavelune::store {
namespace {

using namespace ::testing;
using namespace store::testing;

constexpr std::string_view kZeroDay =
    R"({"chinese":0,"english":0,"punct":0,"other":0,"hours":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],)"
    R"("commit_count":0,"code_len_sum":0,"code_len_count":0,"code_len_dist":[0,0,0,0,0,0],)"
    R"("cand_pos_dist":[0,0,0,0,0],"active_seconds":0})";

std::string hours23() {
  std::string h = "[0";
  for (int i = 1; i < 23; ++i) h += ",0";
  return h + "]";
}

TEST(StatsJson, WrittenInFieldOrderWithEmptyCollectionsLeftOut) {
  EXPECT_EQ(encode_daily_stats({}), kZeroDay);
  DailyStats d;
  d.chinese = 7;
  d.by_schema["wubi86"] = SchemaStats{3, 1, 4, 1, {1, 0, 0, 0, 0}};
  d.by_source = {0, 3};
  const std::string text = encode_daily_stats(d);
  EXPECT_THAT(text, HasSubstr(R"("active_seconds":0,"by_schema":{"wubi86":{"total_chars":3,"commit_count":1,)"
                              R"("code_len_sum":4,"code_len_count":1,"cand_pos_dist":[1,0,0,0,0]}},"by_source":[0,3]})"));
  EXPECT_EQ(parse_daily_stats(text), d);
  StatsMeta m{UINT64_MAX, "2024-01-01", 2, 3, "2024-01-02", 100};
  EXPECT_EQ(encode_stats_meta(m), R"({"total_chars":18446744073709551615,"first_day":"2024-01-01",)"
                                  R"("streak_current":2,"streak_max":3,"streak_last_day":"2024-01-02","max_speed":100})");
  EXPECT_EQ(parse_stats_meta(encode_stats_meta(m)), m);
}

TEST(StatsJson, ReadStrictly) {
  DailyStats five_one;
  five_one.chinese = 5;
  five_one.english = 1;
  DailyStats max_chinese;
  max_chinese.chinese = UINT32_MAX;
  DailyStats later_scheme;
  later_scheme.by_schema["a"].total_chars = 2;
  DailyStats scheme_named_in_hanzi;
  scheme_named_in_hanzi.by_schema["方案"].total_chars = 2;
  auto written_day = [](std::string_view from, const std::string& to) {
    std::string text(kZeroDay);
    return text.replace(text.find(from), from.size(), to);
  };
  auto scheme_day = [](int chars) {
    return encode_schema_stats(SchemaStats{static_cast<uint32_t>(chars), 0, 0, 0, {}});
  };
  struct Case {
    std::string text;
    std::optional<DailyStats> want;
    std::string_view message = "";
  };
  for (const Case& c : std::vector<Case>{
           {"{}", DailyStats{}},
           {R"({"date":"2024-01-01","chinese":5,"english":1})", five_one},
           {"[5, 1]", five_one},
           {R"({"chinese":4294967295})", max_chinese},
           {R"({"by_schema":{"a":{"total_chars":1},"a":{"total_chars":2}}})", later_scheme},
           {R"({"chinese":1,"chinese":2})", std::nullopt},
           {R"({"chinese":4294967296})", std::nullopt},
           {R"({"chinese":-1})", std::nullopt},
           {R"({"chinese":1.0})", std::nullopt},
           {R"({"hours":)" + hours23() + "}", std::nullopt, "an array of length 24"},
           {R"({"code_len_dist":[0,0,0,0,0]})", std::nullopt, "an array of length 6"},
           {R"({"by_schema":{"a":{"cand_pos_dist":[0]}}})", std::nullopt, "an array of length 5"},
           {R"({"by_schema":{"a":{"x":1,"x":2}}})", std::nullopt},
           {R"({"by_schema":{"a":[1,2,3,4,[0,0,0,0,0],6]}})", std::nullopt, "struct SchemaStats"},
           {"[0,0,0,0," + hours23() + "]", std::nullopt},
           {"[0,0,0,0,0,0,0,0,0,0,0,{},[],0]", std::nullopt, "struct DailyStats"},
           {R"("text")", std::nullopt, "struct DailyStats"},
           {"not json", std::nullopt},
           // The written form, which summaries read without the JSON reader, by the same rules.
           {written_day(R"("chinese":0)", R"("chinese":4294967295)"), max_chinese},
           {written_day(R"("chinese":0)", R"("chinese":4294967296)"), std::nullopt},
           {written_day(R"("chinese":0)", R"("chinese":05)"), std::nullopt},
           {written_day(R"("chinese":0)", R"("chinese":-0)"), std::nullopt},
           {written_day(R"("hours":[0,)", R"("hours":[)"), std::nullopt},
           {written_day(R"("active_seconds":0)", R"("active_seconds":0,"by_schema":{"a":)" + scheme_day(1) +
                                                     R"(,"a":)" + scheme_day(2) + "}"),
            later_scheme},
           {written_day(R"("active_seconds":0)", R"("active_seconds":0,"by_schema":{"方案":)" + scheme_day(2) + "}"),
            scheme_named_in_hanzi},
           {written_day(R"("active_seconds":0)", R"("active_seconds":0,"by_source":[])"), DailyStats{}},
           {std::string(kZeroDay) + " ", DailyStats{}},
           {std::string(kZeroDay) + "}", std::nullopt},
       }) {
    Result<DailyStats> got = parse_daily_stats(c.text);
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got && c.want) {
      EXPECT_EQ(*got, *c.want) << c.text;
    }
    if (!got && !c.message.empty()) {
      EXPECT_THAT(got.error().message, HasSubstr(c.message)) << c.text;
    }
  }
  EXPECT_THAT(parse_stats_meta(R"({"total_chars":-1})").error().message, HasSubstr("u64"));
  EXPECT_THAT(parse_stats_meta("[1,2,3,4,5,6,7]").error().message, HasSubstr("struct StatsMeta"));
  EXPECT_FALSE(parse_stats_meta(R"({"first_day":5})"));
  EXPECT_EQ(parse_stats_meta(R"([9,"2024-01-01"])").value().first_day, "2024-01-01");
}

TEST(DayKey, ParsesCalendarDatesOnly) {
  EXPECT_EQ(parse_day_key("1970-01-01"), 0);
  EXPECT_EQ(parse_day_key("2024-03-01").value() - parse_day_key("2024-02-28").value(), 2);
  EXPECT_EQ(parse_day_key("2023-03-01").value() - parse_day_key("2023-02-28").value(), 1);
  for (std::string_view bad : {"2023-02-29", "2024-13-01", "2024-01-00", "2024-01-01x", "day", "", "2024/01/01"}) {
    EXPECT_FALSE(parse_day_key(bad)) << bad;
  }
}

class DailyStatsStore : public StoreTest {
 protected:
  void put_raw(std::string_view key, std::string_view value) {
    store.reset();
    RawDb(dir.path()).put("stats_daily", key, value);
    store = open_store(dir.path());
  }
  std::vector<std::string> listed(std::string_view from, std::string_view to) {
    std::vector<std::string> out;
    const auto days = store->list_daily_stats(from, to);
    EXPECT_TRUE(days);
    for (const auto& [key, day] : days.value_or(std::vector<std::pair<std::string, DailyStats>>{})) {
      out.push_back(key);
    }
    return out;
  }
  void put_day(std::string_view key, uint32_t chinese, uint32_t active = 0) {
    DailyStats d;
    d.chinese = chinese;
    d.active_seconds = active;
    ASSERT_TRUE(store->put_daily_stats(key, d));
  }
};

TEST_F(DailyStatsStore, MissingAndUndecodableDaysReadAsDefault) {
  EXPECT_EQ(store->get_daily_stats("2024-01-01"), DailyStats{});
  EXPECT_EQ(store->get_stats_meta(), StatsMeta{});
  ASSERT_TRUE(store->put_daily_stats("2024-01-01", store->get_daily_stats("2024-01-01").value()));
  put_raw("2024-01-02", R"({"hours":)" + hours23() + "}");
  put_raw("2024-01-03", "[5,1]");
  EXPECT_EQ(RawDb(dir.path()).get("stats_daily", "2024-01-01"), std::string(kZeroDay));
  EXPECT_EQ(store->get_daily_stats("2024-01-02"), DailyStats{});
  EXPECT_EQ(store->get_daily_stats("2024-01-03").value().english, 1u);
  EXPECT_THAT(listed("0000-01-01", "9999-12-31"), ElementsAre("2024-01-01", "2024-01-03"));
}

TEST_F(DailyStatsStore, ListsBothBoundsPrunesBelowTheCutoff) {
  for (std::string_view day : {"2024-01-01", "2024-01-02", "2024-01-05", "2024-01-06"}) put_day(day, 1);
  EXPECT_THAT(listed("2024-01-02", "2024-01-05"), ElementsAre("2024-01-02", "2024-01-05"));
  EXPECT_THAT(listed("2024-01-05", "2024-01-02"), IsEmpty());
  EXPECT_EQ(store->prune_stats_before("2024-01-05"), 2u);
  EXPECT_THAT(listed("0000-01-01", "9999-12-31"), ElementsAre("2024-01-05", "2024-01-06"));
  EXPECT_EQ(store->prune_stats_before("2024-01-05"), 0u);
}

TEST_F(DailyStatsStore, ClearKeepsOtherMetaKeys) {
  put_day("2024-01-01", 3);
  ASSERT_TRUE(store->put_stats_meta(StatsMeta{3, "2024-01-01"}));
  ASSERT_TRUE(store->set_phrase_sys_hash("abc"));
  ASSERT_TRUE(store->clear_stats());
  EXPECT_THAT(listed("0000-01-01", "9999-12-31"), IsEmpty());
  EXPECT_EQ(store->get_stats_meta(), StatsMeta{});
  EXPECT_EQ(store->read_schema_version(), 1u);
  EXPECT_EQ(store->get_phrase_sys_hash().value(), "abc");
}

TEST_F(DailyStatsStore, RebuildCountsRunsTotalsAndSpeed) {
  EXPECT_EQ(store->rebuild_stats_meta(), StatsMeta{});
  EXPECT_EQ(store->get_stats_meta(), StatsMeta{});
  // Speeds: 99 chars / 600 s no; 100 / 60 s gives 100; 120 / 59 s no.
  put_day("2024-01-01", 99, 600);
  put_day("2024-01-02", 100, 60);
  put_day("2024-01-04", 120, 59);
  put_day("2024-01-05", 1);
  put_day("2024-01-06", 1);
  put_raw("not-a-day", "{\"chinese\":2}");
  const StatsMeta want{323, "2024-01-01", 3, 3, "2024-01-06", 100};
  EXPECT_EQ(store->rebuild_stats_meta(), want);
  EXPECT_EQ(store->get_stats_meta(), want);
}

TEST_F(DailyStatsStore, ExportLinesSortKeysAndDays) {
  EXPECT_EQ(write_stats_jsonl(*store), "");
  DailyStats d;
  d.by_schema["wubi86"].total_chars = 2;
  d.by_schema["pinyin"].total_chars = 1;
  d.by_source = {4};
  ASSERT_TRUE(store->put_daily_stats("2024-01-05", d));
  ASSERT_TRUE(store->put_daily_stats("2024-01-03", DailyStats{}));
  put_raw("2024-01-04", "[1,2,3,4,5,6,7,8,9,10,11,12,13,14]");
  const std::string zeros24 = "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]";
  const std::string schema = R"("cand_pos_dist":[0,0,0,0,0],"code_len_count":0,"code_len_sum":0,"commit_count":0,)";
  EXPECT_EQ(write_stats_jsonl(*store),
            R"({"date":"2024-01-03","stat":{"active_seconds":0,"cand_pos_dist":[0,0,0,0,0],"chinese":0,)"
            R"("code_len_count":0,"code_len_dist":[0,0,0,0,0,0],"code_len_sum":0,"commit_count":0,"english":0,)"
            R"("hours":)" + zeros24 + R"(,"other":0,"punct":0}})" "\n"
            R"({"date":"2024-01-05","stat":{"active_seconds":0,"by_schema":{"pinyin":{)" + schema +
            R"("total_chars":1},"wubi86":{)" + schema + R"("total_chars":2}},"by_source":[4],)"
            R"("cand_pos_dist":[0,0,0,0,0],"chinese":0,"code_len_count":0,"code_len_dist":[0,0,0,0,0,0],)"
            R"("code_len_sum":0,"commit_count":0,"english":0,"hours":)" + zeros24 + R"(,"other":0,"punct":0}})" "\n");
}

}  // namespace
}  // namespace kavelune::store
