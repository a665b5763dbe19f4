// kavelune/quick/query.h: a typed text read as a date, a calculation or a number, rendered in
// every format of its kind in the user's order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelune/quick/format_table.h"
#include "kavelune/quick/quick_value.h"
#include "kavelune/store/quick_format.h"

namespace kavelune::quick {

enum class QuickQueryMode : uint8_t { Date = 0, Calc = 1, Number = 2 };

// Kind name -> the user's changes of that kind; a kind without an entry has none.
using QuickAdjustments = std::map<std::string, store::QuickFormatRecord, std::less<>>;

// Renders an expression template for a value (the command bar's evaluation); none drops the
// format.
using QuickExpressionEvaluator = std::function<std::optional<std::string>(std::string_view, const QuickValue&)>;

// Decimal places beyond this are written with this many.
inline constexpr uint32_t kMaxDecimalPlaces = 65535;

struct QuickQueryInput {
  QuickQueryMode mode = QuickQueryMode::Date;
  std::string_view text;
  uint32_t decimal_places = 2;
  int32_t current_year = 0;  // the local year, for month-and-day input
};

// (format id, text) in the user's order; only formats that rendered a non-empty text.
using QuickResults = std::vector<std::pair<std::string, std::string>>;

QuickResults quick_input_query(const QuickQueryInput& input, const QuickFormatTable& table,
                               const QuickAdjustments& adjustments, const QuickExpressionEvaluator& evaluator);
// The same with the current local year.
QuickResults quick_input_query(QuickQueryMode mode, std::string_view text, uint32_t decimal_places,
                               const QuickFormatTable& table, const QuickAdjustments& adjustments,
                               const QuickExpressionEvaluator& evaluator);

QuickResults render_quick_formats(const QuickFormatTable& table, const QuickAdjustments& adjustments,
                                  const QuickValue& value, const QuickExpressionEvaluator& evaluator);

// Digits, ".", + - * / ^ and parentheses, no spaces; none for anything else, a division by zero
// or nesting deeper than a typed expression needs.
std::optional<double> evaluate_arithmetic(std::string_view text);

// Fixed point with at most `decimal_places` digits, trailing zeros dropped; integral values (and
// every value with 0 places, halves away from zero) as integers.
std::string format_number(double value, uint32_t decimal_places);

}  // namespace kavelune::quick
