// kavelune/quick/quick_value.h: the kinds of quick input and the typed value a format renders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kavelune::quick {

// The codes are those stored with the user's changes and named in system.quick.toml.
enum class QuickKind : uint8_t { date = 0, month_day = 1, year_month = 2, number = 3, calc = 4 };
inline constexpr QuickKind kQuickKinds[] = {QuickKind::date, QuickKind::month_day, QuickKind::year_month,
                                            QuickKind::number, QuickKind::calc};

// Exact, case-sensitive, whole names: "date", "month_day", "year_month", "number", "calc".
std::optional<QuickKind> quick_kind_from_name(std::string_view name);
std::string_view quick_kind_name(QuickKind kind);

struct DateValue {
  int32_t year = 0;
  int month = 1;
  int day = 1;
};
struct MonthDayValue {
  int32_t year = 0;  // the current year
  int month = 1;
  int day = 1;
};
struct YearMonthValue {
  int32_t year = 0;
  int month = 1;
};
struct NumberValue {
  std::string text;  // decimal digits with at most one "."
};
struct CalcValue {
  std::string expr;
  std::string result;
};

// In the order of QuickKind.
using QuickValue = std::variant<DateValue, MonthDayValue, YearMonthValue, NumberValue, CalcValue>;

inline QuickKind kind_of(const QuickValue& value) { return static_cast<QuickKind>(value.index()); }

}  // namespace kavelune::quick
