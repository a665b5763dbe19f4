#include "kavelune/quick/template.h"

#include <array>
#include <random>

#include <fmt/format.h>

#include "kavelune/config/data_dirs.h"
#include "kavelune/quick/lunar.h"
#include "kavelune/quick/number_words.h"

namespace kavelune::quick {
namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Walks a template, copying literal text to `out` and handing each variable name to `on_name`,
// which returns false to stop. False when a "${" is not closed or `on_name` stopped.
template <class OnName>
bool scan_template(std::string_view text, std::string* out, OnName on_name) {
  size_t p = 0;
  while (p < text.size()) {
    if (text[p] != '$') {
      if (out) out->push_back(text[p]);  // byte by byte keeps every UTF-8 sequence whole
      ++p;
      continue;
    }
    if (p + 1 >= text.size()) {
      if (out) out->push_back('$');
      return true;
    }
    const char next = text[p + 1];
    if (next == '$') {
      if (out) out->push_back('$');
      p += 2;
    } else if (next == '{') {
      const size_t close = text.find('}', p + 2);
      if (close == std::string_view::npos) return false;
      if (!on_name(text.substr(p + 2, close - p - 2))) return false;
      p = close + 1;
    } else if (is_ascii_letter(next)) {
      size_t end = p + 1;
      while (end < text.size() && is_ascii_letter(text[end])) ++end;
      if (!on_name(text.substr(p + 1, end - p - 1))) return false;
      p = end;
    } else {
      if (out) out->push_back('$');
      ++p;
    }
  }
  return true;
}

bool is_lunar_name(std::string_view name) {
  for (std::string_view n : {"LY", "LZ", "LM", "LD", "LF", "LYN", "LMD"}) {
    if (n == name) return true;
  }
  return false;
}

bool accepts(QuickKind kind, std::string_view name) {
  const bool dated = kind == QuickKind::date || kind == QuickKind::month_day;
  const bool yearly = dated || kind == QuickKind::year_month;
  for (std::string_view n : {"Y", "YY", "YYYY", "YC", "M", "MM", "MC"}) {
    if (n == name) return yearly;
  }
  for (std::string_view n : {"D", "DD", "DC"}) {
    if (n == name) return dated;
  }
  if (is_lunar_name(name)) return dated;
  for (std::string_view n : {"N", "THOU", "CNL", "CNU", "DIG", "AMT"}) {
    if (n == name) return kind == QuickKind::number;
  }
  if (name == "EXPR" || name == "RESULT") return kind == QuickKind::calc;
  return false;
}

int64_t floor_mod_template(int64_t a, int64_t m) { return ((a % m) + m) % m; }

std::optional<std::string> render_year(int32_t year, std::string_view name) {
  if (name == "Y") return std::to_string(year);
  if (name == "YY") return fmt::format("{:02}", floor_mod_template(year, 100));
  if (name == "YYYY") return fmt::format("{:04}", year);
  if (name == "YC") return digits_to_chinese(std::to_string(year));
  return std::nullopt;
}

std::optional<std::string> render_month(int month, std::string_view name) {
  if (name == "M") return std::to_string(month);
  if (name == "MM") return fmt::format("{:02}", month);
  if (name == "MC") return small_number_to_chinese(static_cast<uint64_t>(month));
  return std::nullopt;
}

std::optional<std::string> render_day(int day, std::string_view name) {
  if (name == "D") return std::to_string(day);
  if (name == "DD") return fmt::format("{:02}", day);
  if (name == "DC") return small_number_to_chinese(static_cast<uint64_t>(day));
  return std::nullopt;
}

std::optional<std::string> render_lunar(int32_t y, int m, int d, std::string_view name) {
  const auto date = lunar_date(y, m, d);
  if (!date) return std::nullopt;
  return render_lunar_variable(name, *date);
}

std::optional<std::string> render_dated(int32_t y, int m, int d, std::string_view name) {
  if (auto text = render_year(y, name)) return text;
  if (is_lunar_name(name)) return render_lunar(y, m, d, name);
  if (auto text = render_day(d, name)) return text;
  return render_month(m, name);
}

std::optional<std::string> from_result(Result<std::string> r) {
  if (!r) return std::nullopt;
  return std::move(*r);
}

std::optional<std::string> render_number(const std::string& text, std::string_view name) {
  if (name == "N") return text;
  if (name == "THOU") return group_thousands(text);
  if (name == "CNL") return from_result(number_in_words(text, NumberCase::lower));
  if (name == "CNU") return from_result(number_in_words(text, NumberCase::upper));
  if (name == "DIG") return digits_to_chinese(text);
  if (name == "AMT") return from_result(amount_in_words(text));
  return std::nullopt;
}

constexpr std::array<std::string_view, 7> kWeekdays = {"日", "一", "二", "三", "四", "五", "六"};

}  // namespace

std::optional<QuickKind> quick_kind_from_name(std::string_view name) {
  for (QuickKind kind : kQuickKinds) {
    if (quick_kind_name(kind) == name) return kind;
  }
  return std::nullopt;
}

std::string_view quick_kind_name(QuickKind kind) {
  static constexpr std::array<std::string_view, 5> kNames = {"date", "month_day", "year_month", "number", "calc"};
  const auto i = static_cast<size_t>(kind);
  return i < kNames.size() ? kNames[i] : std::string_view();
}

bool template_has_expression(std::string_view text) {
  size_t p = 0;
  while (p < text.size()) {
    if (text[p] == '$' && p + 1 < text.size() && text[p + 1] == '$') {
      p += 2;
    } else if (text[p] == '$' && p + 1 < text.size() && text[p + 1] == '{') {
      const size_t close = text.find('}', p + 2);
      if (close == std::string_view::npos) return false;
      p = close + 1;
    } else if (text[p] == '{') {
      return true;
    } else {
      ++p;
    }
  }
  return false;
}

Result<void> validate_template(QuickKind kind, std::string_view text) {
  if (text.empty()) return fail("模板为空");
  if (template_has_expression(text)) {
    for (size_t p = 0; p + 1 < text.size(); ++p) {
      if (text[p] != '$') continue;
      if (text[p + 1] == '$') {
        ++p;
      } else if (text[p + 1] == '{' || is_ascii_letter(text[p + 1])) {
        return fail("不能在同一条模板里混用 $变量 与 {{表达式}}，二选一");
      }
    }
    return {};
  }
  std::optional<std::string> rejected;
  const bool closed = scan_template(text, nullptr, [&](std::string_view name) {
    if (accepts(kind, name)) return true;
    rejected = std::string(name);
    return false;
  });
  if (rejected) return fail("kind={} 不支持变量 ${}", quick_kind_name(kind), *rejected);
  if (!closed) return fail("模板语法错误（`${{` 未闭合）");
  return {};
}

std::optional<std::string> render_template_variable(const QuickValue& value, std::string_view name) {
  return std::visit(
      [&](const auto& v) -> std::optional<std::string> {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, DateValue> || std::is_same_v<V, MonthDayValue>) {
          return render_dated(v.year, v.month, v.day, name);
        } else if constexpr (std::is_same_v<V, YearMonthValue>) {
          if (auto text = render_year(v.year, name)) return text;
          return render_month(v.month, name);
        } else if constexpr (std::is_same_v<V, NumberValue>) {
          return render_number(v.text, name);
        } else {
          if (name == "EXPR") return v.expr;
          if (name == "RESULT") return v.result;
          return std::nullopt;
        }
      },
      value);
}

std::optional<std::string> expand_quick_template(std::string_view text, const QuickValue& value) {
  std::string out;
  const bool ok = scan_template(text, &out, [&](std::string_view name) {
    auto rendered = render_template_variable(value, name);
    if (!rendered) return false;
    out += *rendered;
    return true;
  });
  if (!ok) return std::nullopt;
  return out;
}

std::optional<std::string> random_uuid() {
  std::array<uint8_t, 16> bytes{};
  try {
    std::random_device device;
    for (size_t i = 0; i < bytes.size(); i += 4) {
      const uint32_t word = device();
      for (size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<uint8_t>(word >> (8 * j));
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += fmt::format("{:02x}", bytes[i]);
  }
  return out;
}

const PhraseTemplateEnv& default_phrase_env() {
  static const PhraseTemplateEnv env{
      [](std::string_view name) { return config::resolve_dir_variable(name); },
      [] { return random_uuid(); },
  };
  return env;
}

std::optional<std::string> expand_phrase_template(std::string_view text, const LocalTime& now,
                                                  const PhraseTemplateEnv& env) {
  const auto render = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "Y" || name == "YC") return render_year(now.year, name);
    if (auto t = render_month(now.month, name)) return t;
    if (auto t = render_day(now.day, name)) return t;
    if (name == "HH") return fmt::format("{:02}", now.hour);
    if (name == "mm") return fmt::format("{:02}", now.minute);
    if (name == "ss") return fmt::format("{:02}", now.second);
    if (name == "WC") return std::string(kWeekdays[static_cast<size_t>(floor_mod_template(now.weekday, 7))]);
    if (is_lunar_name(name)) return render_lunar(now.year, now.month, now.day, name);
    if (name == "ts") return std::to_string(now.unix_seconds);
    if (name == "tsms") return std::to_string(now.unix_seconds * 1000 + now.millisecond);
    if (name == "uuid") return env.uuid ? env.uuid() : std::nullopt;
    if (name == "APP_DIR" || name == "USER_DATA" || name == "LOCAL_DATA") {
      return env.dir_variable ? env.dir_variable(name) : std::nullopt;
    }
    return std::nullopt;
  };
  std::string out;
  const bool ok = scan_template(text, &out, [&](std::string_view name) {
    auto rendered = render(name);
    if (!rendered) return false;
    out += *rendered;
    return true;
  });
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace kavelune::quick
