#include "kavelune/cmdbar/funcs/calc.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "kavelune/base/utf8.h"
#include "kavelune/cmdbar/args.h"
#include "kavelune/cmdbar/parser/parser.h"
#include "kavelune/cmdbar/registry.h"

namespace kavelune::cmdbar {
namespace {

enum class Tok { End, Number, Plus, Minus, Times, Divide, Modulo, LParen, RParen };

class CalcLexer {
 public:
  explicit CalcLexer(std::string_view text) : text_(text) { next(); }

  Tok kind() const { return kind_; }
  double value() const { return value_; }
  std::string_view text() const { return token_; }

  void next() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\f' || text_[pos_] == '\r')) {
      ++pos_;
    }
    if (pos_ >= text_.size()) {
      kind_ = Tok::End;
      token_ = {};
      return;
    }
    const char c = text_[pos_];
    const size_t start = pos_;
    switch (c) {
      case '+': kind_ = Tok::Plus; break;
      case '-': kind_ = Tok::Minus; break;
      case '*': kind_ = Tok::Times; break;
      case '/': kind_ = Tok::Divide; break;
      case '%': kind_ = Tok::Modulo; break;
      case '(': kind_ = Tok::LParen; break;
      case ')': kind_ = Tok::RParen; break;
      default: {
        if ((c >= '0' && c <= '9') || c == '.') {
          while (pos_ < text_.size() && ((text_[pos_] >= '0' && text_[pos_] <= '9') || text_[pos_] == '.')) ++pos_;
          token_ = text_.substr(start, pos_ - start);
          kind_ = read_number(token_) ? Tok::Number : Tok::End;
          return;
        }
        // Anything else ends the expression where it stands; the character is kept as the
        // token's text.
        pos_ += code_point_at(text_, pos_).length;
        token_ = text_.substr(start, pos_ - start);
        kind_ = Tok::End;
        return;
      }
    }
    ++pos_;
    token_ = text_.substr(start, 1);
  }

 private:
  // 5, 2.5, .5 and 5. alike; "1.2.3" and "." do not read.
  bool read_number(std::string_view digits) {
    if (digits.find('.') != digits.rfind('.') || digits == ".") return false;
    std::string text(digits);
    if (text.front() == '.') text.insert(text.begin(), '0');
    if (text.back() == '.') text.pop_back();
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value_);
    if (ec == std::errc::result_out_of_range) {
      value_ = std::strtod(text.c_str(), nullptr);
      return true;
    }
    return ec == std::errc{} && end == text.data() + text.size();
  }

  std::string_view text_;
  size_t pos_ = 0;
  Tok kind_ = Tok::End;
  double value_ = 0;
  std::string_view token_;
};

class Calculator {
 public:
  explicit Calculator(std::string_view text) : lex_(text) {}

  CmdResult<double> run() {
    auto value = expression();
    if (!value) return value;
    if (lex_.kind() != Tok::End) return error(fmt::format("unexpected character {}", lex_.text()));
    return value;
  }

 private:
  static std::unexpected<CmdError> error(std::string message) { return function_error("calc", std::move(message)); }

  CmdResult<double> expression() {
    auto left = term();
    if (!left) return left;
    double value = *left;
    while (lex_.kind() == Tok::Plus || lex_.kind() == Tok::Minus) {
      const bool plus = lex_.kind() == Tok::Plus;
      lex_.next();
      auto right = term();
      if (!right) return right;
      value = plus ? value + *right : value - *right;
    }
    return value;
  }

  CmdResult<double> term() {
    auto left = factor();
    if (!left) return left;
    double value = *left;
    while (lex_.kind() == Tok::Times || lex_.kind() == Tok::Divide || lex_.kind() == Tok::Modulo) {
      const Tok op = lex_.kind();
      lex_.next();
      auto right = factor();
      if (!right) return right;
      if (op == Tok::Times) {
        value *= *right;
      } else if (*right == 0) {
        return error(op == Tok::Divide ? "division by zero" : "modulo by zero");
      } else {
        value = op == Tok::Divide ? value / *right : std::fmod(value, *right);
      }
    }
    return value;
  }

  CmdResult<double> factor() {
    // Signs repeat without nesting: count them instead of recursing.
    bool negative = false;
    for (;;) {
      if (lex_.kind() == Tok::Plus) {
        lex_.next();
      } else if (lex_.kind() == Tok::Minus) {
        negative = !negative;
        lex_.next();
      } else {
        break;
      }
    }
    auto value = primary();
    if (!value) return value;
    return negative ? -*value : *value;
  }

  CmdResult<double> primary() {
    switch (lex_.kind()) {
      case Tok::Number: {
        const double v = lex_.value();
        lex_.next();
        return v;
      }
      case Tok::LParen: {
        if (depth_ >= kMaxNesting) return error(fmt::format("brackets nested too deeply (more than {})", kMaxNesting));
        ++depth_;
        lex_.next();
        auto inner = expression();
        --depth_;
        if (!inner) return inner;
        if (lex_.kind() != Tok::RParen) return error("expected ')'");
        lex_.next();
        return inner;
      }
      case Tok::End:
        return error("unexpected end of expression");
      default:
        return error(fmt::format("unexpected token {}", lex_.text()));
    }
  }

  CalcLexer lex_;
  size_t depth_ = 0;
};

CmdResult<std::string> fn_calc(EvalContext&, Args a) { return calc(a[0]); }
CmdResult<std::string> fn_num(EvalContext&, Args a) { return num(a[0], a[1]); }

constexpr FunctionSpec kRowsCalc[] = {
    {"calc", "", "数学表达式求值 (+ - * / % 与括号; 空输入静默返回空)", "calc(tail(code, 2))", {}, 1, 1, nullptr, fn_calc,
     kCategoryCalc, true, true, false},
    {"num", "", "进制转换 (2/8/10/16); num('0xff', 10) → '255'", "num(\"0xff\", 10)", {}, 2, 2, nullptr, fn_num,
     kCategoryCalc, true, true, false},
};

}  // namespace

std::span<const FunctionSpec> calc_functions() { return kRowsCalc; }

CmdResult<std::string> calc(std::string_view expr) {
  if (trim(expr).empty()) return std::string();
  auto value = Calculator(expr).run();
  if (!value) return std::unexpected(std::move(value.error()));
  return print_number(*value);
}

CmdResult<std::string> num(std::string_view value_text, std::string_view base_text) {
  const std::string_view value = trim(value_text);
  auto base = parse_int_arg("num", base_text);
  if (!base) return std::unexpected(std::move(base.error()));
  if (*base != 2 && *base != 8 && *base != 10 && *base != 16) {
    return function_error("num", fmt::format("unsupported base {}", *base));
  }
  std::string_view rest = value;
  bool negative = false;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  int read_base = 10;
  if (rest.size() >= 2 && rest[0] == '0') {
    const char p = rest[1];
    if (p == 'x' || p == 'X') read_base = 16;
    if (p == 'o' || p == 'O') read_base = 8;
    if (p == 'b' || p == 'B') read_base = 2;
    if (read_base != 10) rest.remove_prefix(2);
  }
  // The standard integer parse takes one sign of its own.
  bool inner_negative = false;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    inner_negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  auto invalid = [&] { return function_error("num", fmt::format("invalid number {}", value)); };
  uint64_t magnitude = 0;
  if (rest.empty() || rest[0] == '+' || rest[0] == '-') return invalid();
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), magnitude, read_base);
  if (ec != std::errc{} || end != rest.data() + rest.size()) return invalid();
  if (magnitude > (inner_negative ? 9223372036854775808ULL : 9223372036854775807ULL)) return invalid();
  uint64_t bits = inner_negative ? 0 - magnitude : magnitude;
  if (negative) bits = 0 - bits;  // two's complement: the smallest value stays as it is
  if (*base == 10) return fmt::format("{}", static_cast<int64_t>(bits));
  if (*base == 16) return fmt::format("{:x}", bits);
  if (*base == 8) return fmt::format("{:o}", bits);
  return fmt::format("{:b}", bits);
}

}  // namespace kavelune::cmdbar
