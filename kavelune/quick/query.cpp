/*
 * Turns typed text into a list of formatted results, in a date, calculation or number mode.
 * quick_input_query picks the branch; the branch trims and checks the text, builds a QuickValue
 * and passes it to render_quick_formats, which expands the templates for that kind of value. The
 * calculation and number branches share the Arithmetic parser and format_number. Text that a
 * branch does not accept gives an empty result rather than an error.
 */
#include "kavelune/quick/query.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

#include "kavelune/base/float_text.h"
#include "kavelune/base/time.h"
#include "kavelune/quick/template.h"

namespace kavelune::quick {
namespace {

bool is_digit_query(char c) { return c >= '0' && c <= '9'; }
bool is_trailing_operator(char c) { return c == '+' || c == '-' || c == '*' || c == '/' || c == '.' || c == '^'; }
bool is_expression_char(char c) {
  return is_digit_query(c) || c == '(' || c == ')' || c == '*' || c == '+' || c == '-' || c == '.' || c == '/' || c == '^';
}

// Input is often half typed, so "12+" is read as "12" and "1+2*-" as "1+2".
std::string_view trim_operators(std::string_view text) {
  while (!text.empty() && is_trailing_operator(text.back())) text.remove_suffix(1);
  return text;
}

// The first character must be a digit, so ".5" and "-5" are refused, as is a second point.
bool is_plain_number(std::string_view text) {
  if (text.empty() || !is_digit_query(text.front())) return false;
  int points = 0;
  for (char c : text) {
    if (c == '.') {
      if (++points > 1) return false;
    } else if (!is_digit_query(c)) {
      return false;
    }
  }
  return true;
}

// A "+" or "-" counts only after a digit or ")" (spaces skipped); a leading sign is no operator.
bool has_operator(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '*' || c == '/' || c == '^') return true;
    if (c != '+' && c != '-') continue;
    // Steps back over spaces: in "5 - 3" the sign at 2 finds the digit at 0, while the sign of
    // "-5" finds nothing.
    size_t j = i;
    while (j > 0 && text[j - 1] == ' ') --j;
    if (j > 0 && (is_digit_query(text[j - 1]) || text[j - 1] == ')')) return true;
  }
  return false;
}

bool only_expression_chars(std::string_view text) {
  for (char c : text) {
    if (!is_expression_char(c)) return false;
  }
  return true;
}

// Decimal digits with an optional "+" (and "-" when signed); nothing else.
template <class T>
std::optional<T> parse_int(std::string_view text) {
  // from_chars does not take a leading "+", so it is removed here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || (std::is_unsigned_v<T> && text.front() == '-')) return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end must be reached, so "12a" is refused. A value too large for T sets ec instead of
  // wrapping.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Empty parts are kept: "5..1" gives "5", "" and "1", and parse_int then refuses the empty one.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

std::optional<QuickValue> read_month_day(std::string_view month_text, std::string_view day_text,
                                         std::optional<int32_t> year, int32_t current_year) {
  const auto month = parse_int<uint32_t>(month_text);
  const auto day = parse_int<uint32_t>(day_text);
  if (!month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  // A year of 0 counts as no year, so "0.5.1" becomes month 5, day 1 of current_year.
  if (!year || *year == 0) return MonthDayValue{current_year, static_cast<int>(*month), static_cast<int>(*day)};
  return DateValue{*year, static_cast<int>(*month), static_cast<int>(*day)};
}

// Two parts are tried as month and day first, then as year and month. "5.20" is 20 May; "2024.5"
// fails the first reading because 2024 is no month, and becomes May 2024.
QuickResults query_date(std::string_view text, int32_t current_year, const QuickFormatTable& table,
                        const QuickAdjustments& adjustments, const QuickExpressionEvaluator& evaluator) {
  const auto parts = split_dots(text);
  std::optional<QuickValue> value;
  if (parts.size() == 2) {
    value = read_month_day(parts[0], parts[1], std::nullopt, current_year);
  } else if (parts.size() == 3) {
    if (const auto year = parse_int<int32_t>(parts[0])) value = read_month_day(parts[1], parts[2], year, current_year);
  }
  if (value) {
    QuickResults out = render_quick_formats(table, adjustments, *value, evaluator);
    if (!out.empty()) return out;
  }
  if (parts.size() != 2) return {};
  const auto year = parse_int<int32_t>(parts[0]);
  const auto month = parse_int<uint32_t>(parts[1]);
  // A first part that was a valid month is at most 12, so a month and day that rendered nothing is
  // not read again as a year.
  if (!year || *year <= 31 || !month || *month < 1 || *month > 12) return {};
  return render_quick_formats(table, adjustments, YearMonthValue{*year, static_cast<int>(*month)}, evaluator);
}

// Recursive descent over the whole text; `depth` bounds the nesting so that a long run of "("
// or signs cannot exhaust the stack.
class Arithmetic {
 public:
  // Only a view is held, so the text must outlive the object. pos_ moves forward and is not reset,
  // so one object serves one run.
  explicit Arithmetic(std::string_view text) : text_(text) {}

  std::optional<double> run() {
    auto v = expression();
    // Parsing stops at the first character it cannot use; "1+2)" stops before ")" and is refused.
    if (!v || pos_ != text_.size()) return std::nullopt;
    return v;
  }

 private:
  static constexpr int kMaxDepth = 200;

  std::optional<double> expression() {
    auto left = term();
    while (left && pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
      const char op = text_[pos_++];
      auto right = term();
      if (!right) return std::nullopt;
      // Folding into left makes equal operators group from the left: "8-3-2" is 5-2, so 3.
      left = op == '+' ? *left + *right : *left - *right;
    }
    return left;
  }

  std::optional<double> term() {
    auto left = factor();
    while (left && pos_ < text_.size() && (text_[pos_] == '*' || text_[pos_] == '/')) {
      const char op = text_[pos_++];
      auto right = factor();
      if (!right) return std::nullopt;
      // A zero divisor fails the whole expression instead of giving infinity.
      if (op == '/' && *right == 0.0) return std::nullopt;
      left = op == '*' ? *left * *right : *left / *right;
    }
    return left;
  }

  std::optional<double> factor() {
    // Signs, parentheses and exponents each nest through here. The early return leaves depth_
    // raised, which has no effect, because the failure passes up through every caller and ends the
    // run.
    if (++depth_ > kMaxDepth) return std::nullopt;
    auto v = factor_body();
    --depth_;
    return v;
  }

  std::optional<double> factor_body() {
    if (pos_ >= text_.size()) return std::nullopt;
    const char c = text_[pos_];
    if (c == '+' || c == '-') {
      ++pos_;
      auto v = factor();
      if (!v) return std::nullopt;
      // The sign applies to the whole factor, power included: "-2^2" is -4.
      return c == '-' ? -*v : *v;
    }
    std::optional<double> base;
    if (c == '(') {
      ++pos_;
      base = expression();
      if (!base || pos_ >= text_.size() || text_[pos_] != ')') return std::nullopt;
      ++pos_;
    } else {
      base = number();
    }
    if (!base) return std::nullopt;
    if (pos_ < text_.size() && text_[pos_] == '^') {
      ++pos_;
      // Reading the exponent as a factor groups powers from the right and allows a sign: "2^3^2"
      // is 2^9, so 512, and "2^-1" is 0.5.
      auto exponent = factor();
      if (!exponent) return std::nullopt;
      // pow can give a NaN or an infinity; query_calc and query_number drop both with isfinite.
      return std::pow(*base, *exponent);
    }
    return base;
  }

  std::optional<double> number() {
    const size_t start = pos_;
    while (pos_ < text_.size() && (is_digit_query(text_[pos_]) || text_[pos_] == '.')) ++pos_;
    const std::string_view run = text_.substr(start, pos_ - start);
    if (run.empty() || run == ".") return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
    // The run takes every digit and point, so "1.2.3" is one run; from_chars stops at the second
    // point and the number is refused.
    if (end != run.data() + run.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
    if (ec != std::errc()) return std::nullopt;
    return value;
  }

  std::string_view text_;
  size_t pos_ = 0;
  int depth_ = 0;
};

QuickResults query_calc(std::string_view text, uint32_t places, const QuickFormatTable& table,
                        const QuickAdjustments& adjustments, const QuickExpressionEvaluator& evaluator) {
  // Cutting at "=" comes before trimming, so "1+2+=5" is reduced to "1+2". Without an "=", find
  // gives npos and the whole text is kept.
  text = trim_operators(text.substr(0, text.find('=')));
  // A number alone is no calculation, so "42" gives nothing. Spaces are not expression characters,
  // so "1 + 2" is refused too.
  if (text.empty() || !has_operator(text) || !only_expression_chars(text)) return {};
  const char first = text.front();
  // A leading point or "*" is refused, so ".5+1" gives nothing although the parser could read it.
  if (!(first == '(' || first == '+' || first == '-' || is_digit_query(first))) return {};
  const auto value = evaluate_arithmetic(text);
  if (!value || !std::isfinite(*value)) return {};
  return render_quick_formats(table, adjustments, CalcValue{std::string(text), format_number(*value, places)},
                              evaluator);
}

QuickResults query_number(std::string_view text, uint32_t places, const QuickFormatTable& table,
                          const QuickAdjustments& adjustments, const QuickExpressionEvaluator& evaluator) {
  text = trim_operators(text);
  if (text.empty()) return {};
  // A plain number is passed on as typed, without going through a double, so "1.50" keeps its zero
  // and long digit runs keep their precision.
  if (is_plain_number(text)) return render_quick_formats(table, adjustments, NumberValue{std::string(text)}, evaluator);
  if (!has_operator(text) || !only_expression_chars(text)) return {};
  const auto value = evaluate_arithmetic(text);
  // Negative results are dropped: "3-5" gives nothing in this mode.
  if (!value || !std::isfinite(*value) || *value < 0) return {};
  std::string formatted = format_number(*value, places);
  // The formatted text must meet the same rule as a typed number, since both become a NumberValue.
  if (!is_plain_number(formatted)) return {};
  return render_quick_formats(table, adjustments, NumberValue{std::move(formatted)}, evaluator);
}

}  // namespace

std::optional<double> evaluate_arithmetic(std::string_view text) { return Arithmetic(text).run(); }

std::string format_number(double x, uint32_t places) {
  // Places above kMaxDecimalPlaces are clamped, not refused.
  return float_text(x, FloatForm::rounded, std::min(places, kMaxDecimalPlaces));
}

QuickResults render_quick_formats(const QuickFormatTable& table, const QuickAdjustments& adjustments,
                                  const QuickValue& value, const QuickExpressionEvaluator& evaluator) {
  // Stands in for a kind without an adjustment. It is static so that the reference to it stays
  // valid.
  static const store::QuickFormatRecord kEmpty;
  const QuickKind kind = kind_of(value);
  const auto found = adjustments.find(quick_kind_name(kind));
  const store::QuickFormatRecord& record = found == adjustments.end() ? kEmpty : found->second;
  QuickResults out;
  for (const QuickFormat* format : formats_of_kind(table, kind, record)) {
    std::optional<std::string> text;
    if (template_has_expression(format->template_text)) {
      // Without an evaluator, a format containing an expression is left out rather than shown
      // unexpanded.
      if (!evaluator) continue;
      text = evaluator(format->template_text, value);
    } else {
      text = expand_quick_template(format->template_text, value);
    }
    // A format that fails or expands to nothing is dropped, so the result can be shorter than the
    // format list but keeps its order.
    if (!text || text->empty()) continue;
    out.emplace_back(format->id, std::move(*text));
  }
  return out;
}

QuickResults quick_input_query(const QuickQueryInput& input, const QuickFormatTable& table,
                               const QuickAdjustments& adjustments, const QuickExpressionEvaluator& evaluator) {
  switch (input.mode) {
    case QuickQueryMode::Date:
      // Dates are trimmed here, so "5.20." reads as "5.20"; the other two branches trim for
      // themselves.
      return query_date(trim_operators(input.text), input.current_year, table, adjustments, evaluator);
    case QuickQueryMode::Calc:
      return query_calc(input.text, input.decimal_places, table, adjustments, evaluator);
    case QuickQueryMode::Number:
      return query_number(input.text, input.decimal_places, table, adjustments, evaluator);
  }
  return {};
}

QuickResults quick_input_query(QuickQueryMode mode, std::string_view text, uint32_t decimal_places,
                               const QuickFormatTable& table, const QuickAdjustments& adjustments,
                               const QuickExpressionEvaluator& evaluator) {
  // Takes the year from the local clock; the overload above leaves the year to its caller.
  return quick_input_query({mode, text, decimal_places, local_now().year}, table, adjustments, evaluator);
}

}  // namespace kavelune::quick
