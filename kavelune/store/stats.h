// kavelune/store/stats.h: one day's usage counters and the all-time summary, as records and as
// the compact JSON the store keeps them in (`stats_daily` by day key, `meta` under
// "stats_meta").
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"

namespace kavelune::store {

inline constexpr std::string_view kStatsMetaKey = "stats_meta";
// Every source number the commit paths use is below this.
inline constexpr size_t kStatSourceCount = 12;

struct SchemaStats {
  uint32_t total_chars = 0;
  uint32_t commit_count = 0;
  uint32_t code_len_sum = 0;
  uint32_t code_len_count = 0;
  std::array<uint32_t, 5> cand_pos_dist{};

  friend bool operator==(const SchemaStats&, const SchemaStats&) = default;
};

// Every counter saturates at 4294967295 rather than wrapping.
struct DailyStats {
  uint32_t chinese = 0;
  uint32_t english = 0;
  uint32_t punct = 0;
  uint32_t other = 0;
  std::array<uint32_t, 24> hours{};  // characters per local hour
  uint32_t commit_count = 0;
  uint32_t code_len_sum = 0;
  uint32_t code_len_count = 0;
  std::array<uint32_t, 6> code_len_dist{};  // code lengths 1..5 and 6 or more
  std::array<uint32_t, 5> cand_pos_dist{};  // candidate positions 0..3 and 4 or more
  uint32_t active_seconds = 0;
  // Transparent, so that a commit finds its scheme without building a key.
  std::map<std::string, SchemaStats, std::less<>> by_schema;
  std::vector<uint32_t> by_source;  // characters per commit source

  friend bool operator==(const DailyStats&, const DailyStats&) = default;
};

struct StatsMeta {
  uint64_t total_chars = 0;
  std::string first_day;  // day key; empty until set
  uint32_t streak_current = 0;
  uint32_t streak_max = 0;
  std::string streak_last_day;
  uint32_t max_speed = 0;  // characters per minute

  friend bool operator==(const StatsMeta&, const StatsMeta&) = default;
};

inline uint32_t sat_add(uint32_t a, uint64_t b) {
  const uint64_t sum = a + b;
  return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}
inline uint64_t sat_add64(uint64_t a, uint64_t b) { return a + b < a ? UINT64_MAX : a + b; }

// chinese + english + punct + other, saturated at 32 bits.
uint32_t day_chars(const DailyStats& day);
// The day's speed in characters per minute, when the day had at least 100 characters and 60
// active seconds.
std::optional<uint32_t> day_speed(const DailyStats& day);
// Adds `from` into `into`, counter by counter.
void add_daily_stats(DailyStats& into, const DailyStats& from);

// Compact JSON, fields in record order; `by_schema` and `by_source` left out when empty.
std::string encode_daily_stats(const DailyStats& stats);
std::string encode_schema_stats(const SchemaStats& stats);
std::string encode_stats_meta(const StatsMeta& meta);

// An object with any subset of the fields (unknown keys skipped, a key twice is invalid) or an
// array of the values in order. Counters must be integers within their width; the fixed
// arrays must hold exactly 24, 6 and 5 numbers.
Result<DailyStats> parse_daily_stats(std::string_view text);
Result<StatsMeta> parse_stats_meta(std::string_view text);
Result<DailyStats> daily_stats_from_json(const nlohmann::json& value);
Result<SchemaStats> schema_stats_from_json(const nlohmann::json& value);
Result<StatsMeta> stats_meta_from_json(const nlohmann::json& value);

// Every key of every object in ascending byte order, as the statistics export writes it.
nlohmann::json daily_stats_sorted_json(const DailyStats& stats);

// Days since 1970-01-01 of a "%Y-%m-%d" key; nothing when it is not a date.
std::optional<int64_t> parse_day_key(std::string_view key);

}  // namespace kavelune::store
