// Usage statistics: the days of a range, the summary, clearing and pruning. The stored days are
// combined with the collector's live counters of today.
#include <chrono>
#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kavelune/base/time.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/store/stat_collector.h"
#include "kavelune/store/stats.h"
#include "kavelune/store/store.h"
#include "kavelune/webdata/conventions.h"
#include "kavelune/webdata/data_methods.h"
#include "kavelune/webdata/data_params.h"
#include "kavelune/webdata/stats_days.h"

namespace kavelune::webdata {

using nlohmann::json;

std::string format_day_number(int64_t days) {
  const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{days}}};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

std::vector<std::pair<std::string, store::DailyStats>> daily_stats_with_today(store::Store& st, std::string_view first,
                                                                              std::string_view today,
                                                                              const store::DailyStats& live) {
  std::vector<std::pair<std::string, store::DailyStats>> days;
  if (auto listed = st.list_daily_stats(first, today)) days = std::move(*listed);
  bool matched = false;
  for (auto& [day, stats] : days) {
    if (day == today) {
      stats = live;
      matched = true;
    }
  }
  if (!matched && !(today < first) && (live.chinese | live.english | live.punct | live.other) != 0) {
    days.emplace_back(std::string(today), live);
  }
  return days;
}

namespace {

// One request answers at most this many days (ten years): every day is one record.
constexpr int64_t kMaxDailyRange = 3660;
// The earliest day a four-digit "%Y-%m-%d" key can name: 0000-01-01.
constexpr int64_t kEarliestDay = -719528;

json day_record(std::string_view day, const store::DailyStats& s) {
  json bs = json::object();
  for (const auto& [id, sc] : s.by_schema) {
    bs[id] = json{{"clc", sc.code_len_count}, {"cls", sc.code_len_sum}, {"cn", sc.commit_count},
                  {"cpd", sc.cand_pos_dist}, {"tc", sc.total_chars}};
  }
  return json{{"as", s.active_seconds}, {"bs", std::move(bs)},   {"cc", s.chinese},
              {"clc", s.code_len_count}, {"cld", s.code_len_dist}, {"cls", s.code_len_sum},
              {"cn", s.commit_count},    {"cpd", s.cand_pos_dist}, {"d", day},
              {"ec", s.english},         {"h", s.hours},           {"oc", s.other},
              {"pc", s.punct},           {"src", s.by_source},     {"tc", store::day_chars(s)}};
}

uint32_t cap32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v); }

uint32_t chars_per_minute(uint64_t chars, uint64_t seconds) {
  if (chars == 0 || seconds == 0) return 0;
  const uint64_t product = std::min<uint64_t>(uint64_t{cap32(chars)} * 60, UINT32_MAX);
  return static_cast<uint32_t>(product / std::max<uint64_t>(cap32(seconds), 5));
}

}  // namespace

Result<json> stats_daily(coordinator::Coordinator& c, const json& params) {
  KV_TRY(from, read_required_string(params, "from"));
  KV_TRY(to, read_required_string(params, "to"));
  store::Store* st = c.store().get();
  if (!st) return json::array();
  const auto first = store::parse_day_key(*from), last = store::parse_day_key(*to);
  if (!first || !last || *last < *first) return json::array();
  if (*last - *first + 1 > kMaxDailyRange) return fail("日期范围过大：最多 {} 天", kMaxDailyRange);
  KV_TRY(rows, st->list_daily_stats(*from, *to));
  std::map<std::string, store::DailyStats, std::less<>> by_day(std::make_move_iterator(rows->begin()),
                                                               std::make_move_iterator(rows->end()));
  if (const auto& collector = c.stat_collector()) {
    const std::string today = format_day(local_now());
    store::DailyStats live = collector->today_snapshot();
    if (!(today < *from) && !(today > *to) && store::day_chars(live) > 0) by_day[today] = std::move(live);
  }
  json out = json::array();
  const store::DailyStats empty;
  for (int64_t d = *first; d <= *last; ++d) {
    const std::string day = format_day_number(d);
    auto it = by_day.find(day);
    out.push_back(day_record(day, it == by_day.end() ? empty : it->second));
  }
  return out;
}

Result<json> stats_summary(coordinator::Coordinator& c, const json&) {
  store::Store* st = c.store().get();
  const auto& collector = c.stat_collector();
  if (!st || !collector) {
    return json{{"active_days", 0},    {"avg_code_len", 0.0}, {"daily_avg", 0},      {"first_select_rate", 0.0},
                {"max_day_chars", 0},  {"max_day_date", ""},  {"max_speed", 0},      {"month_chars", 0},
                {"overall_speed", 0},  {"streak_current", 0}, {"streak_max", 0},     {"today_chars", 0},
                {"today_chinese", 0},  {"today_english", 0},  {"today_speed", 0},    {"total_chars", 0},
                {"week_chars", 0}};
  }
  const store::DailyStats live = collector->today_snapshot();
  const store::StatsMeta meta = collector->meta_snapshot();
  const LocalTime now = local_now();
  const std::string today = format_day(now);
  const int64_t today_n = store::parse_day_key(today).value_or(0);
  const uint32_t today_chars = store::day_chars(live);

  uint64_t active_days = 0;
  bool today_stored = false;
  if (auto all = st->list_daily_stats("0000-01-01", "9999-12-31")) {
    for (const auto& [day, s] : *all) {
      if (store::day_chars(s) > 0) ++active_days;
      if (day == today) today_stored = true;
    }
  }
  if (!today_stored && today_chars > 0) ++active_days;

  auto sum_chars = [&](const std::string& first) {
    uint64_t sum = 0;
    for (const auto& [day, s] : daily_stats_with_today(*st, first, today, live)) sum += store::day_chars(s);
    return sum;
  };
  const uint64_t week = sum_chars(format_day_number(today_n - now.weekday));
  const uint64_t month = sum_chars(fmt::format("{:04}-{:02}-01", now.year, now.month));

  uint64_t chars = 0, seconds = 0, len_sum = 0, len_count = 0, first_pick = 0, picks = 0;
  uint32_t best = 0;
  std::string best_day;
  for (const auto& [day, s] : daily_stats_with_today(*st, format_day_number(today_n - 90), today, live)) {
    const uint32_t total = store::day_chars(s);
    chars += total;
    seconds += s.active_seconds;
    len_sum += s.code_len_sum;
    len_count += s.code_len_count;
    first_pick += s.cand_pos_dist[0];
    for (uint32_t n : s.cand_pos_dist) picks += n;
    if (total > best) best = total, best_day = day;
  }
  return json{{"active_days", active_days},
              {"avg_code_len", len_count ? static_cast<double>(len_sum) / static_cast<double>(len_count) : 0.0},
              {"daily_avg", active_days ? meta.total_chars / active_days : 0},
              {"first_select_rate", picks ? static_cast<double>(first_pick) / static_cast<double>(picks) : 0.0},
              {"max_day_chars", best},
              {"max_day_date", best_day},
              {"max_speed", meta.max_speed},
              {"month_chars", month},
              {"overall_speed", chars_per_minute(chars, seconds)},
              {"streak_current", meta.streak_current},
              {"streak_max", meta.streak_max},
              {"today_chars", today_chars},
              {"today_chinese", live.chinese},
              {"today_english", live.english},
              {"today_speed", chars_per_minute(today_chars, live.active_seconds)},
              {"total_chars", meta.total_chars},
              {"week_chars", week}};
}

Result<json> stats_clear(coordinator::Coordinator& c, const json&) {
  if (store::Store* st = c.store().get()) {
    if (auto r = st->clear_stats(); !r) return std::unexpected(r.error());
  }
  if (const auto& collector = c.stat_collector()) collector->reset();
  return ok_object();
}

// `days` must be a whole number of at least 1: a missing or malformed value must not delete every
// day before today.
Result<json> stats_prune_before(coordinator::Coordinator& c, const json& params) {
  const json* days = find_param(params, "days");
  if (!days || !days->is_number_integer() || (days->is_number_unsigned() ? days->get<uint64_t>() == 0
                                                                         : days->get<int64_t>() < 1)) {
    return std::unexpected(missing_param_error("days"));
  }
  store::Store* st = c.store().get();
  if (!st) return json{{"pruned", 0}};
  const int64_t today_n = store::parse_day_key(format_day(local_now())).value_or(0);
  const bool huge = days->is_number_unsigned() && days->get<uint64_t>() > uint64_t{INT64_MAX};
  if (huge || today_n - kEarliestDay < days->get<int64_t>()) return fail("days 超出可表示的日期范围");
  KV_TRY(pruned, st->prune_stats_before(format_day_number(today_n - days->get<int64_t>())));
  if (const auto& collector = c.stat_collector()) collector->flush();
  if (auto r = st->rebuild_stats_meta(); !r) return std::unexpected(r.error());
  if (const auto& collector = c.stat_collector()) collector->reload();
  return json{{"pruned", *pruned}};
}

}  // namespace kavelune::webdata
