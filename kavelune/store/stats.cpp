/*
 * Turns usage statistics into stored JSON text and back, and implements the `Store` calls that
 * keep them: one record per day plus one summary. Encoding writes the fields in a fixed order
 * without spaces. Reading a day first tries `CompactDayReader`, which knows exactly that form, and
 * otherwise goes through the strict JSON parser and the field tables, which accept more shapes and
 * give error messages. The helpers for adding days, speed and day numbers are used both by the
 * collector and by `rebuild_stats_meta`, which recomputes the summary from the stored days.
 */
#include "kavelune/store/stats.h"

#include <charconv>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kavelune/store/keys.h"
#include "kavelune/store/store.h"
#include "kavelune/store/store_p.h"
#include "kavelune/base/strict_json.h"

namespace kavelune::store {
namespace {

using nlohmann::json;

// Quotes and escapes a string as JSON. Bytes that are not valid UTF-8 are replaced, where the
// library's default would throw.
std::string json_text(std::string_view text) {
  return json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

template <size_t N>
void append_array(std::string& out, const std::array<uint32_t, N>& values) {
  out += '[';
  for (size_t i = 0; i < N; ++i) fmt::format_to(std::back_inserter(out), "{}{}", i ? "," : "", values[i]);
  out += ']';
}

// Separates a wrong value from a wrong type. For a `u32`, -1 and 4294967296 are integers out of
// range and give "invalid value", while 1.5 or a string gives "invalid type".
Result<uint64_t> unsigned_of(const json& v, uint64_t max, std::string_view width) {
  if (v.is_number_unsigned() && v.get<uint64_t>() <= max) return v.get<uint64_t>();
  if (v.is_number_integer()) return fail("invalid value: integer `{}`, expected {}", v.dump(), width);
  return fail("invalid type: {}, expected {}", json_kind(v), width);
}

Result<void> set_u32(uint32_t& out, const json& v) {
  Result<uint64_t> n = unsigned_of(v, UINT32_MAX, "u32");
  if (!n) return std::unexpected(n.error());
  out = static_cast<uint32_t>(*n);
  return {};
}

template <size_t N>
Result<void> set_array(std::array<uint32_t, N>& out, const json& v) {
  if (!v.is_array()) return fail("invalid type: {}, expected an array of length {}", json_kind(v), N);
  // Fixed arrays must match in length exactly; a shorter one is an error and is not filled up with
  // zeros.
  if (v.size() != N) return fail("invalid length {}, expected an array of length {}", v.size(), N);
  for (size_t i = 0; i < N; ++i) {
    if (Result<void> r = set_u32(out[i], v[i]); !r) return r;
  }
  return {};
}

Result<void> set_text(std::string& out, const json& v) {
  if (!v.is_string()) return fail("invalid type: {}, expected a string", json_kind(v));
  out = v.get<std::string>();
  return {};
}

// One record's reader: its field names in written order and a setter by index.
template <typename Rec, size_t N, typename Set>
Result<Rec> record_from_json(const json& v, const std::array<std::string_view, N>& fields, std::string_view shape,
                             Set set) {
  // Starts from the defaults, so a field absent from the input keeps its default.
  Rec out;
  // A record may also be an array of values in field order. It may be shorter than the table but
  // not longer: `[5]` read as a `StatsMeta` sets `total_chars` to 5 and leaves the rest.
  if (v.is_array()) {
    if (v.size() > N) return fail("invalid length {}, expected {} with {} elements", v.size(), shape, N);
    for (size_t i = 0; i < v.size(); ++i) {
      if (Result<void> r = set(out, i, v[i]); !r) return fail("{} for `{}`", r.error().message, fields[i]);
    }
    return out;
  }
  if (!v.is_object()) return fail("invalid type: {}, expected {}", json_kind(v), shape);
  // Keys that match no field are passed over without an error.
  for (const auto& [key, item] : v.items()) {
    for (size_t i = 0; i < N; ++i) {
      if (key != fields[i]) continue;
      if (Result<void> r = set(out, i, item); !r) return fail("{} for `{}`", r.error().message, fields[i]);
    }
  }
  return out;
}

constexpr std::array<std::string_view, 5> kSchemaFields = {"total_chars", "commit_count", "code_len_sum",
                                                           "code_len_count", "cand_pos_dist"};
// The position of a name is the index its setter switches on, and also its place in the array
// form. A new field therefore goes at the end, together with a case in the setter; moving one
// would change what array records mean.
constexpr std::array<std::string_view, 13> kDailyFields = {
    "chinese",       "english",        "punct",         "other",          "hours",     "commit_count", "code_len_sum",
    "code_len_count", "code_len_dist", "cand_pos_dist", "active_seconds", "by_schema", "by_source"};
constexpr std::array<std::string_view, 6> kMetaFields = {"total_chars",    "first_day",       "streak_current",
                                                         "streak_max",     "streak_last_day", "max_speed"};

Result<void> set_schema_field(SchemaStats& s, size_t i, const json& v) {
  switch (i) {
    case 0: return set_u32(s.total_chars, v);
    case 1: return set_u32(s.commit_count, v);
    case 2: return set_u32(s.code_len_sum, v);
    case 3: return set_u32(s.code_len_count, v);
    // `record_from_json` passes indexes below the table size, so the default case is the last
    // field, here index 4.
    default: return set_array(s.cand_pos_dist, v);
  }
}

Result<void> set_daily_field(DailyStats& d, size_t i, const json& v) {
  switch (i) {
    case 0: return set_u32(d.chinese, v);
    case 1: return set_u32(d.english, v);
    case 2: return set_u32(d.punct, v);
    case 3: return set_u32(d.other, v);
    case 4: return set_array(d.hours, v);
    case 5: return set_u32(d.commit_count, v);
    case 6: return set_u32(d.code_len_sum, v);
    case 7: return set_u32(d.code_len_count, v);
    case 8: return set_array(d.code_len_dist, v);
    case 9: return set_array(d.cand_pos_dist, v);
    case 10: return set_u32(d.active_seconds, v);
    case 11: {
      if (!v.is_object()) return fail("invalid type: {}, expected a map", json_kind(v));
      for (const auto& [id, item] : v.items()) {
        Result<SchemaStats> s = schema_stats_from_json(item);
        if (!s) return std::unexpected(s.error());
        // A later entry for the same id replaces the earlier one; their counts are not added up.
        d.by_schema.insert_or_assign(id, *s);
      }
      return {};
    }
    default: {
      if (!v.is_array()) return fail("invalid type: {}, expected a sequence", json_kind(v));
      // Unlike the fixed arrays, this list takes any length, so records with fewer or more sources
      // than today's list can still be read.
      d.by_source.assign(v.size(), 0);
      for (size_t k = 0; k < v.size(); ++k) {
        if (Result<void> r = set_u32(d.by_source[k], v[k]); !r) return r;
      }
      return {};
    }
  }
}

Result<void> set_meta_field(StatsMeta& m, size_t i, const json& v) {
  switch (i) {
    case 0: {
      Result<uint64_t> n = unsigned_of(v, UINT64_MAX, "u64");
      if (!n) return std::unexpected(n.error());
      m.total_chars = *n;
      return {};
    }
    case 1: return set_text(m.first_day, v);
    case 2: return set_u32(m.streak_current, v);
    case 3: return set_u32(m.streak_max, v);
    case 4: return set_text(m.streak_last_day, v);
    default: return set_u32(m.max_speed, v);
  }
}

// Day number counted from 1970-01-01. The year is taken to start in March, which puts the leap day
// at its end, so January and February belong to the year before. Years are then grouped in blocks
// of 400, each 146097 days long. For 2024-01-01 that is year 2023, block 5, year 23 of the block:
// 5 * 146097 + 8706 - 719468 = 19723.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from 1 March. With March as month 0 the formula gives the days before
  // a month: 0 for March, 155 / 5 = 31 for April, 308 / 5 = 61 for May. Adding -3 to the unsigned
  // month wraps around and still ends at the right value.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Reads 1 to `max` digits.
std::optional<int64_t> digits(std::string_view& s, size_t max) {
  size_t n = 0;
  int64_t value = 0;
  while (n < s.size() && n < max && s[n] >= '0' && s[n] <= '9') value = value * 10 + (s[n++] - '0');
  if (n == 0) return std::nullopt;
  s.remove_prefix(n);
  return value;
}

using Days = std::vector<std::pair<std::string, DailyStats>>;

// The decodable days with from <= key (<= to), in key order.
Result<Days> list_days(Txn& txn, std::string_view from, std::optional<std::string_view> to) {
  Days out;
  // Returning false ends the scan. Stopping at the first key past `to` relies on the scan going in
  // key order, and keys such as 2024-01-02 sort as text the way their dates do.
  Result<void> scanned = txn.scan(Table::stats_daily, "", [&](std::string_view key, std::string_view value) {
    if (to && key > *to) return false;
    if (key < from) return true;
    // A record that cannot be decoded is left out, so one bad day does not make the whole list
    // fail.
    if (Result<DailyStats> day = parse_daily_stats(value)) out.emplace_back(std::string(key), std::move(*day));
    return true;
  });
  if (!scanned) return std::unexpected(scanned.error());
  return out;
}

}  // namespace

uint32_t day_chars(const DailyStats& d) {
  return sat_add(sat_add(sat_add(d.chinese, d.english), d.punct), d.other);
}

// Characters per minute of active time, or nothing below 100 characters or 60 seconds. The second
// limit also rules out a division by zero.
std::optional<uint32_t> day_speed(const DailyStats& d) {
  const uint32_t chars = day_chars(d);
  if (chars < 100 || d.active_seconds < 60) return std::nullopt;
  // The product is formed in 64 bits so that it cannot wrap, and goes through `sat_add` before the
  // division. 150 characters in 90 seconds give 9000 / 90 = 100.
  return sat_add(0, uint64_t{chars} * 60) / d.active_seconds;
}

// Adds counter by counter with saturation, so a full counter stays at its maximum and does not
// wrap to a small number.
void add_daily_stats(DailyStats& into, const DailyStats& from) {
  into.chinese = sat_add(into.chinese, from.chinese);
  into.english = sat_add(into.english, from.english);
  into.punct = sat_add(into.punct, from.punct);
  into.other = sat_add(into.other, from.other);
  for (size_t i = 0; i < into.hours.size(); ++i) into.hours[i] = sat_add(into.hours[i], from.hours[i]);
  into.commit_count = sat_add(into.commit_count, from.commit_count);
  into.code_len_sum = sat_add(into.code_len_sum, from.code_len_sum);
  into.code_len_count = sat_add(into.code_len_count, from.code_len_count);
  for (size_t i = 0; i < 6; ++i) into.code_len_dist[i] = sat_add(into.code_len_dist[i], from.code_len_dist[i]);
  for (size_t i = 0; i < 5; ++i) into.cand_pos_dist[i] = sat_add(into.cand_pos_dist[i], from.cand_pos_dist[i]);
  into.active_seconds = sat_add(into.active_seconds, from.active_seconds);
  for (const auto& [id, s] : from.by_schema) {
    // Creates a zeroed entry for a scheme that `into` does not have yet, so both cases are the
    // same addition.
    SchemaStats& t = into.by_schema[id];
    t.total_chars = sat_add(t.total_chars, s.total_chars);
    t.commit_count = sat_add(t.commit_count, s.commit_count);
    t.code_len_sum = sat_add(t.code_len_sum, s.code_len_sum);
    t.code_len_count = sat_add(t.code_len_count, s.code_len_count);
    for (size_t i = 0; i < 5; ++i) t.cand_pos_dist[i] = sat_add(t.cand_pos_dist[i], s.cand_pos_dist[i]);
  }
  // The loop below runs over the length of `from`, so `into` has to be at least that long. If
  // `into` is longer, its extra slots stay unchanged.
  if (into.by_source.size() < from.by_source.size()) into.by_source.resize(from.by_source.size(), 0);
  for (size_t i = 0; i < from.by_source.size(); ++i) into.by_source[i] = sat_add(into.by_source[i], from.by_source[i]);
}

std::string encode_schema_stats(const SchemaStats& s) {
  std::string out = fmt::format(R"({{"total_chars":{},"commit_count":{},"code_len_sum":{},"code_len_count":{},)",
                                s.total_chars, s.commit_count, s.code_len_sum, s.code_len_count);
  out += R"("cand_pos_dist":)";
  append_array(out, s.cand_pos_dist);
  out += '}';
  return out;
}

// `CompactDayReader` compares this text piece by piece. A change of field order, name or spacing
// here needs the same change there; otherwise new records still decode, but by the slower strict
// route.
std::string encode_daily_stats(const DailyStats& d) {
  std::string out = fmt::format(R"({{"chinese":{},"english":{},"punct":{},"other":{},"hours":)", d.chinese,
                                d.english, d.punct, d.other);
  append_array(out, d.hours);
  fmt::format_to(std::back_inserter(out), R"(,"commit_count":{},"code_len_sum":{},"code_len_count":{},)",
                 d.commit_count, d.code_len_sum, d.code_len_count);
  out += R"("code_len_dist":)";
  append_array(out, d.code_len_dist);
  out += R"(,"cand_pos_dist":)";
  append_array(out, d.cand_pos_dist);
  fmt::format_to(std::back_inserter(out), R"(,"active_seconds":{})", d.active_seconds);
  // Empty maps and source lists are left out altogether, and both readers take a missing field as
  // empty.
  if (!d.by_schema.empty()) {
    out += R"(,"by_schema":{)";
    bool first = true;
    for (const auto& [id, s] : d.by_schema) {
      if (!first) out += ',';
      first = false;
      // Scheme ids are free text and need escaping, unlike the fixed field names around them.
      out += json_text(id);
      out += ':';
      out += encode_schema_stats(s);
    }
    out += '}';
  }
  if (!d.by_source.empty()) {
    out += R"(,"by_source":[)";
    for (size_t i = 0; i < d.by_source.size(); ++i) fmt::format_to(std::back_inserter(out), "{}{}", i ? "," : "", d.by_source[i]);
    out += ']';
  }
  out += '}';
  return out;
}

std::string encode_stats_meta(const StatsMeta& m) {
  return fmt::format(
      R"({{"total_chars":{},"first_day":{},"streak_current":{},"streak_max":{},"streak_last_day":{},"max_speed":{}}})",
      m.total_chars, json_text(m.first_day), m.streak_current, m.streak_max, json_text(m.streak_last_day),
      m.max_speed);
}

Result<SchemaStats> schema_stats_from_json(const json& v) {
  return record_from_json<SchemaStats>(v, kSchemaFields, "struct SchemaStats", set_schema_field);
}

Result<DailyStats> daily_stats_from_json(const json& v) {
  return record_from_json<DailyStats>(v, kDailyFields, "struct DailyStats", set_daily_field);
}

Result<StatsMeta> stats_meta_from_json(const json& v) {
  return record_from_json<StatsMeta>(v, kMetaFields, "struct StatsMeta", set_meta_field);
}

namespace {

// The compact form `encode_daily_stats` writes, read without the JSON reader, since a summary
// decodes every stored day. It takes only what the strict reader takes the same way (unsigned
// integers without leading zeros, plain ASCII scheme ids) and answers nothing otherwise.
class CompactDayReader {
 public:
  explicit CompactDayReader(std::string_view text) : text_(text) {}

  // Works from left to right: each helper consumes what it matched, and `&&` stops at the first
  // mismatch. Giving up halfway is harmless, because the half-filled `d` is dropped and
  // `parse_daily_stats` starts again from the full text.
  std::optional<DailyStats> read() {
    DailyStats d;
    if (!(lit(R"({"chinese":)") && u32(d.chinese) && lit(R"(,"english":)") && u32(d.english) &&
          lit(R"(,"punct":)") && u32(d.punct) && lit(R"(,"other":)") && u32(d.other) && lit(R"(,"hours":)") &&
          array(d.hours) && lit(R"(,"commit_count":)") && u32(d.commit_count) && lit(R"(,"code_len_sum":)") &&
          u32(d.code_len_sum) && lit(R"(,"code_len_count":)") && u32(d.code_len_count) &&
          lit(R"(,"code_len_dist":)") && array(d.code_len_dist) && lit(R"(,"cand_pos_dist":)") &&
          array(d.cand_pos_dist) && lit(R"(,"active_seconds":)") && u32(d.active_seconds))) {
      return std::nullopt;
    }
    if (lit(R"(,"by_schema":{)")) {
      // Expects at least one scheme, since the encoder leaves out an empty map. An explicit `{}`
      // is thus a mismatch here and goes to the strict reader.
      do {
        std::string id;
        SchemaStats st;
        if (!(plain_text(id) && lit(R"(:{"total_chars":)") && u32(st.total_chars) && lit(R"(,"commit_count":)") &&
              u32(st.commit_count) && lit(R"(,"code_len_sum":)") && u32(st.code_len_sum) &&
              lit(R"(,"code_len_count":)") && u32(st.code_len_count) && lit(R"(,"cand_pos_dist":)") &&
              array(st.cand_pos_dist) && lit("}"))) {
          return std::nullopt;
        }
        d.by_schema.insert_or_assign(std::move(id), st);  // a repeated id keeps its later value
      } while (lit(","));
      if (!lit("}")) return std::nullopt;
    }
    if (lit(R"(,"by_source":[)")) {
      do {
        uint32_t n = 0;
        if (!u32(n)) return std::nullopt;
        d.by_source.push_back(n);
      } while (lit(","));
      if (!lit("]")) return std::nullopt;
    }
    // The closing brace must be the very end; even a trailing newline sends the text to the strict
    // reader.
    if (text_ != "}") return std::nullopt;
    return d;
  }

 private:
  // Consumes `s` only on a match, which is what lets `read` test for the optional fields without
  // losing its place.
  bool lit(std::string_view s) {
    if (!text_.starts_with(s)) return false;
    text_.remove_prefix(s.size());
    return true;
  }
  bool u32(uint32_t& out) {
    size_t end = 0;
    while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') ++end;
    // A single `0` passes, but `07` does not, because JSON has no leading zeros.
    if (end == 0 || (end > 1 && text_[0] == '0')) return false;
    const auto [at, ec] = std::from_chars(text_.data(), text_.data() + end, out);
    // `from_chars` reports a number that does not fit: 4294967296 fails here, and the strict
    // reader then words the error.
    if (ec != std::errc() || at != text_.data() + end) return false;
    text_.remove_prefix(end);
    return true;
  }
  template <size_t N>
  bool array(std::array<uint32_t, N>& out) {
    if (!lit("[")) return false;
    for (size_t i = 0; i < N; ++i) {
      if ((i > 0 && !lit(",")) || !u32(out[i])) return false;
    }
    return lit("]");
  }
  bool plain_text(std::string& out) {
    if (!lit("\"")) return false;
    size_t end = 0;
    // Stops at escapes, control characters and bytes outside ASCII. Those bytes fail one of the
    // two range checks whether `char` is signed or not. Unless the stop is at the closing quote,
    // the id is left to the strict reader.
    while (end < text_.size() && text_[end] >= 0x20 && text_[end] < 0x7F && text_[end] != '"' && text_[end] != '\\') {
      ++end;
    }
    if (end == text_.size() || text_[end] != '"') return false;
    out.assign(text_.substr(0, end));
    text_.remove_prefix(end + 1);
    return true;
  }

  // The part not read yet. It is a view, so the text must outlive the reader.
  std::string_view text_;
};

}  // namespace

// An error from here comes from the strict route; a mismatch in the compact reader is not an error
// in itself.
Result<DailyStats> parse_daily_stats(std::string_view text) {
  if (std::optional<DailyStats> compact = CompactDayReader(text).read()) return std::move(*compact);
  // Depth 1 is where `by_schema` sits: a scheme id given twice keeps the later value there.
  Result<json> value = parse_strict_json(text, 1);
  if (!value) return std::unexpected(value.error());
  return daily_stats_from_json(*value);
}

Result<StatsMeta> parse_stats_meta(std::string_view text) {
  Result<json> value = parse_strict_json(text);
  if (!value) return std::unexpected(value.error());
  return stats_meta_from_json(*value);
}

// Gives the same fields as `encode_daily_stats` in another order: `active_seconds` comes first,
// not `chinese`. Text made from this object is therefore read back by the strict route.
json daily_stats_sorted_json(const DailyStats& d) {
  // nlohmann's plain object is a std::map: its keys come out in byte order.
  json out = json::object();
  out["chinese"] = d.chinese;
  out["english"] = d.english;
  out["punct"] = d.punct;
  out["other"] = d.other;
  out["hours"] = d.hours;
  out["commit_count"] = d.commit_count;
  out["code_len_sum"] = d.code_len_sum;
  out["code_len_count"] = d.code_len_count;
  out["code_len_dist"] = d.code_len_dist;
  out["cand_pos_dist"] = d.cand_pos_dist;
  out["active_seconds"] = d.active_seconds;
  if (!d.by_schema.empty()) {
    json schemes = json::object();
    for (const auto& [id, s] : d.by_schema) {
      schemes[id] = json{{"total_chars", s.total_chars},
                         {"commit_count", s.commit_count},
                         {"code_len_sum", s.code_len_sum},
                         {"code_len_count", s.code_len_count},
                         {"cand_pos_dist", s.cand_pos_dist}};
    }
    out["by_schema"] = std::move(schemes);
  }
  if (!d.by_source.empty()) out["by_source"] = d.by_source;
  return out;
}

// Gives the day number, so that neighbouring dates differ by 1 across months and years: 2024-02-29
// and 2024-03-01 are neighbours. Months and days may have one digit; text after the day makes the
// key invalid.
std::optional<int64_t> parse_day_key(std::string_view key) {
  std::optional<int64_t> y = digits(key, 9);
  if (!y || key.empty() || key[0] != '-') return std::nullopt;
  key.remove_prefix(1);
  std::optional<int64_t> m = digits(key, 2);
  if (!m || key.empty() || key[0] != '-') return std::nullopt;
  key.remove_prefix(1);
  std::optional<int64_t> d = digits(key, 2);
  // The month has to be checked before it is used as an index into `kDays` below.
  if (!d || !key.empty() || *m < 1 || *m > 12 || *d < 1) return std::nullopt;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (*y % 4 == 0 && *y % 100 != 0) || *y % 400 == 0;
  // The comparison adds 1 for February of a leap year: 2024-02-29 passes as 29 > 29 is false, and
  // 2023-02-29 fails as 29 > 28.
  if (*d > kDays[*m - 1] + (*m == 2 && leap)) return std::nullopt;
  return days_from_civil(*y, static_cast<unsigned>(*m), static_cast<unsigned>(*d));
}

// Stores the record as given and merges nothing; a caller holding partial counts has to add the
// stored ones first, as the collector's `write_day` does.
Result<void> Store::put_daily_stats(std::string_view date, const DailyStats& stats) {
  KV_STORE_CHECK(date, "day key");
  const std::string value = encode_daily_stats(stats);
  return db_->write([&](Txn& txn) { return txn.put(Table::stats_daily, date, value); });
}

Result<DailyStats> Store::get_daily_stats(std::string_view date) {
  return db_->read([&](Txn& txn) -> Result<DailyStats> {
    Result<std::optional<std::string_view>> stored = txn.get(Table::stats_daily, date);
    if (!stored) return std::unexpected(stored.error());
    // A day without a record is an empty day, and so is one whose text cannot be decoded. An error
    // means that the read itself failed, which is what the collector relies on when it decides
    // whether its counts are complete.
    if (!*stored) return DailyStats{};
    return parse_daily_stats(**stored).value_or(DailyStats{});
  });
}

// Both ends are included.
Result<std::vector<std::pair<std::string, DailyStats>>> Store::list_daily_stats(std::string_view from,
                                                                                std::string_view to) {
  return db_->read([&](Txn& txn) { return list_days(txn, from, to); });
}

// Removes the days before `cutoff`, keeps `cutoff` itself and returns how many went. The summary
// is not touched, so its totals still include the removed days until `rebuild_stats_meta` runs.
Result<uint64_t> Store::prune_stats_before(std::string_view cutoff) {
  return db_->write([&](Txn& txn) -> Result<uint64_t> {
    std::vector<std::string> keys;
    Result<void> scanned = txn.scan(Table::stats_daily, "", [&](std::string_view key, std::string_view) {
      if (key >= cutoff) return false;
      // The keys are copied and deleted after the scan, so the table does not change while it is
      // being walked.
      keys.emplace_back(key);
      return true;
    });
    if (!scanned) return std::unexpected(scanned.error());
    for (const std::string& key : keys) {
      if (Result<bool> removed = txn.del(Table::stats_daily, key); !removed) return std::unexpected(removed.error());
    }
    return keys.size();
  });
}

// Days and summary go in one write transaction. A running collector still holds its old counters
// afterwards and needs `reset`, or its next flush would write them back.
Result<void> Store::clear_stats() {
  return db_->write([&](Txn& txn) -> Result<void> {
    if (Result<uint64_t> removed = txn.remove_prefix(Table::stats_daily, ""); !removed) {
      return std::unexpected(removed.error());
    }
    if (Result<bool> removed = txn.del(Table::meta, kStatsMetaKey); !removed) return std::unexpected(removed.error());
    return {};
  });
}

Result<void> Store::put_stats_meta(const StatsMeta& meta) {
  const std::string value = encode_stats_meta(meta);
  return db_->write([&](Txn& txn) { return txn.put(Table::meta, kStatsMetaKey, value); });
}

Result<StatsMeta> Store::get_stats_meta() {
  return db_->read([&](Txn& txn) -> Result<StatsMeta> {
    Result<std::optional<std::string_view>> stored = txn.get(Table::meta, kStatsMetaKey);
    if (!stored) return std::unexpected(stored.error());
    if (!*stored) return StatsMeta{};
    // As with the days, a missing or undecodable summary reads as an empty one.
    return parse_stats_meta(**stored).value_or(StatsMeta{});
  });
}

// Recomputes the summary from the days still stored and saves it. Pruned and undecodable days no
// longer count; with no days left, an empty summary is written.
Result<StatsMeta> Store::rebuild_stats_meta() {
  Result<Days> days = db_->read([&](Txn& txn) { return list_days(txn, "", std::nullopt); });
  if (!days) return std::unexpected(days.error());
  StatsMeta meta;
  std::optional<int64_t> previous;
  for (const auto& [key, day] : *days) {
    if (meta.first_day.empty()) meta.first_day = key;
    meta.total_chars = sat_add64(meta.total_chars, day_chars(day));
    if (std::optional<uint32_t> speed = day_speed(day)) meta.max_speed = std::max(meta.max_speed, *speed);
    const std::optional<int64_t> number = parse_day_key(key);
    // A key that is not a date still adds to the total and the best speed, but takes no part in
    // the run of days.
    if (!number) continue;
    // The same rule as in the collector: days 1, 2 and 4 give runs of 1, 2 and 1, so the maximum
    // is 2 and the current run 1.
    meta.streak_current = previous && *number - *previous < 2 ? sat_add(meta.streak_current, 1) : 1;
    meta.streak_max = std::max(meta.streak_max, meta.streak_current);
    meta.streak_last_day = key;
    previous = number;
  }
  // If saving fails, the error is returned in place of the computed summary.
  if (Result<void> stored = put_stats_meta(meta); !stored) return std::unexpected(stored.error());
  return meta;
}

}  // namespace kavelune::store
