#include "kavelune/cmdbar/funcs/date_format.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "kavelune/base/utf8.h"

namespace kavelune::cmdbar {
namespace {

constexpr std::string_view kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year;
  int month;
  int day;
};

Civil civil_from_days(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

bool leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

int day_of_year(const LocalTime& t) {
  return static_cast<int>(days_from_civil(t.year, t.month, t.day) - days_from_civil(t.year, 1, 1)) + 1;
}

// The one moment whose local time has these fields, or nothing when the local time falls into a
// gap or is repeated, or lies outside what the clock can hold.
std::optional<LocalTime> resolve_local(int64_t year, int month, int day, const LocalTime& time_of_day) {
  if (year < 1678 || year > 2261) return std::nullopt;  // a nanosecond clock's range, with a margin
  const int64_t as_utc = days_from_civil(year, month, day) * 86400 + time_of_day.hour * 3600 +
                         time_of_day.minute * 60 + time_of_day.second;
  auto at = [](int64_t unix_seconds) {
    return to_local_time(std::chrono::system_clock::time_point(std::chrono::seconds(unix_seconds)));
  };
  std::vector<int> offsets;
  for (const int64_t probe : {as_utc - time_of_day.utc_offset_minutes * 60, as_utc - 86400, as_utc + 86400}) {
    const int offset = at(probe).utc_offset_minutes;
    if (std::find(offsets.begin(), offsets.end(), offset) == offsets.end()) offsets.push_back(offset);
  }
  std::optional<LocalTime> found;
  int matches = 0;
  for (const int offset : offsets) {
    const LocalTime t = at(as_utc - offset * 60);
    if (t.year == year && t.month == month && t.day == day && t.hour == time_of_day.hour &&
        t.minute == time_of_day.minute && t.second == time_of_day.second) {
      if (!found || found->unix_seconds != t.unix_seconds) ++matches;
      found = t;
    }
  }
  if (matches != 1) return std::nullopt;
  found->millisecond = time_of_day.millisecond;
  return found;
}

void number(std::string& out, int64_t value, int width, bool pad, char fill = '0') {
  std::string digits = fmt::format("{}", value < 0 ? -value : value);
  if (value < 0) out += '-';
  if (pad) {
    for (int i = static_cast<int>(digits.size()); i < width; ++i) out += fill;
  }
  out += digits;
}

}  // namespace

std::string to_strftime_pattern(std::string_view p) {
  struct Rule {
    std::string_view token, strftime;
  };
  static constexpr Rule kRules[] = {{"YYYY", "%Y"}, {"YY", "%y"}, {"MM", "%m"}, {"DD", "%d"}, {"HH", "%H"},
                                    {"mm", "%M"},   {"ss", "%S"}, {"D", "%-d"}, {"M", "%-m"}, {"h", "%-I"},
                                    {"m", "%-M"},   {"s", "%-S"}};
  std::string out;
  size_t i = 0;
  while (i < p.size()) {
    bool matched = false;
    for (const Rule& rule : kRules) {
      if (p.substr(i).starts_with(rule.token)) {
        out += rule.strftime;
        i += rule.token.size();
        matched = true;
        break;
      }
    }
    if (!matched) out += p[i++];
  }
  return out;
}

CmdResult<std::string> render_strftime(const LocalTime& t, std::string_view p, std::string_view function) {
  std::string out;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '%') {
      out += p[i];
      continue;
    }
    if (i + 1 >= p.size()) return function_error(function, "date pattern ends in '%'");
    bool pad = true;
    size_t j = i + 1;
    if (p[j] == '-') {
      pad = false;
      if (++j >= p.size()) return function_error(function, "date pattern ends in '%-'");
    }
    const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    const int weekday = t.weekday >= 0 && t.weekday < 7 ? t.weekday : 0;
    const int month = t.month >= 1 && t.month <= 12 ? t.month : 1;
    switch (p[j]) {
      case 'Y': number(out, t.year, 4, pad); break;
      case 'y': number(out, ((t.year % 100) + 100) % 100, 2, pad); break;
      case 'C': number(out, t.year / 100, 2, pad); break;
      case 'm': number(out, t.month, 2, pad); break;
      case 'd': number(out, t.day, 2, pad); break;
      case 'e': number(out, t.day, 2, pad, ' '); break;
      case 'H': number(out, t.hour, 2, pad); break;
      case 'I': number(out, hour12, 2, pad); break;
      case 'M': number(out, t.minute, 2, pad); break;
      case 'S': number(out, t.second, 2, pad); break;
      case 'j': number(out, day_of_year(t), 3, pad); break;
      case 'u': number(out, weekday == 0 ? 7 : weekday, 1, pad); break;
      case 'w': number(out, weekday, 1, pad); break;
      case 'p': out += t.hour < 12 ? "AM" : "PM"; break;
      case 'a': out += kWeekdays[weekday].substr(0, 3); break;
      case 'A': out += kWeekdays[weekday]; break;
      case 'b': case 'h': out += kMonths[month - 1].substr(0, 3); break;
      case 'B': out += kMonths[month - 1]; break;
      case 'F': out += fmt::format("{:04}-{:02}-{:02}", t.year, t.month, t.day); break;
      case 'T': out += fmt::format("{:02}:{:02}:{:02}", t.hour, t.minute, t.second); break;
      case 'R': out += fmt::format("{:02}:{:02}", t.hour, t.minute); break;
      case 'D': out += fmt::format("{:02}/{:02}/{:02}", t.month, t.day, ((t.year % 100) + 100) % 100); break;
      case 'z': {
        const int m = t.utc_offset_minutes < 0 ? -t.utc_offset_minutes : t.utc_offset_minutes;
        out += fmt::format("{}{:02}{:02}", t.utc_offset_minutes < 0 ? '-' : '+', m / 60, m % 60);
        break;
      }
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '%': out += '%'; break;
      default: {
        const size_t n = code_point_at(p, j).length;
        return function_error(function, fmt::format("unsupported conversion %{} in date pattern", p.substr(j, n)));
      }
    }
    i = j;
  }
  return out;
}

CmdResult<std::string> format_date_pattern(const LocalTime& time, std::string_view pattern, std::string_view function) {
  return render_strftime(time, to_strftime_pattern(pattern), function);
}

CmdResult<LocalTime> apply_date_offset(const LocalTime& t, std::string_view offset) {
  auto invalid = [&] { return function_error("date", fmt::format("invalid offset {}", offset)); };
  if (offset.empty() || (offset[0] != '+' && offset[0] != '-')) return invalid();
  const int sign = offset[0] == '+' ? 1 : -1;
  if (offset.size() < 2) return invalid();
  const char unit = offset.back();
  if (static_cast<unsigned char>(unit) >= 0x80 || (unit != 'd' && unit != 'w' && unit != 'M' && unit != 'y')) {
    return invalid();
  }
  std::string_view count_text = offset.substr(1, offset.size() - 2);
  // The count may carry a sign of its own ("+-2d" goes two days back).
  bool count_negative = false;
  if (!count_text.empty() && (count_text[0] == '+' || count_text[0] == '-')) {
    count_negative = count_text[0] == '-';
    count_text.remove_prefix(1);
  }
  uint64_t magnitude = 0;
  if (count_text.empty() || count_text[0] == '+' || count_text[0] == '-') return invalid();
  const auto [end, ec] = std::from_chars(count_text.data(), count_text.data() + count_text.size(), magnitude);
  if (ec != std::errc{} || end != count_text.data() + count_text.size()) return invalid();
  if (magnitude > (count_negative ? 9223372036854775808ULL : 9223372036854775807ULL)) return invalid();
  __int128 amount = static_cast<__int128>(magnitude) * (count_negative ? -1 : 1) * sign;
  if (unit == 'w') amount *= 7;
  if (unit == 'y') amount *= 12;
  constexpr __int128 kLimit = 2147483647;
  auto out_of_range = [] { return function_error("date", "offset out of range"); };
  if (amount > kLimit || amount < -kLimit) return out_of_range();
  const auto steps = static_cast<int64_t>(amount);
  int64_t year = t.year;
  int month = t.month;
  int day = t.day;
  if (unit == 'd' || unit == 'w') {
    if (steps == 0) return t;
    const Civil moved = civil_from_days(days_from_civil(t.year, t.month, t.day) + steps);
    year = moved.year;
    month = moved.month;
    day = moved.day;
  } else {
    const int64_t months = t.year * 12 + (t.month - 1) + steps;
    year = months >= 0 ? months / 12 : (months - 11) / 12;
    month = static_cast<int>(months - year * 12) + 1;
    day = std::min(t.day, days_in_month(year, month));
  }
  auto resolved = resolve_local(year, month, day, t);
  if (!resolved) return out_of_range();
  return *resolved;
}

}  // namespace kavelune::cmdbar
