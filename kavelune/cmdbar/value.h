// kavelune/cmdbar/value.h: what the whole command-bar language shares: option values, the one
// error type of every operation, and the two ways a number is written out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kavelune::cmdbar {

// A value of an options bag or a phrase modifier.
struct CmdValue {
  enum class Kind : uint8_t { Str = 0, Num = 1, Bool = 2, Sym = 3 };
  Kind kind = Kind::Str;
  std::string text;  // Str and Sym
  double number = 0;
  bool flag = false;

  static CmdValue str(std::string text) { return {Kind::Str, std::move(text), 0, false}; }
  static CmdValue num(double value) { return {Kind::Num, {}, value, false}; }
  static CmdValue boolean(bool value) { return {Kind::Bool, {}, 0, value}; }
  static CmdValue sym(std::string text) { return {Kind::Sym, std::move(text), 0, false}; }

  friend bool operator==(const CmdValue&, const CmdValue&) = default;
};

// `Str("text")`, `Num(1.0)`, `Bool(true)`, `Sym("exact")`.
std::string debug_value(const CmdValue& value);

struct CmdError {
  enum class Kind : uint8_t {
    Parse = 0,
    NoSuchFunction = 1,
    Arity = 2,
    DisplaySideEffect = 3,
    ServiceUnavailable = 4,
    Function = 5,
    NotImplemented = 6,
  };
  Kind kind = Kind::Function;
  std::string name;     // the function (or evaluation step) the error is about
  std::string message;  // Parse and Function
  size_t offset = 0;    // Parse: byte offset
  size_t got = 0, min = 0, max = 0;  // Arity

  // The text callers log or show, e.g. "parse error at offset 3: trailing comma".
  std::string text() const;
  // The same without the values a command carried (messages, unknown names): what the log may
  // hold, since an argument can be the user's typed input.
  std::string log_text() const;

  friend bool operator==(const CmdError&, const CmdError&) = default;
};

// No function result may grow past this, so that nested replacements cannot multiply a short
// text into all of memory.
inline constexpr size_t kMaxTextBytes = size_t{1} << 20;

template <typename T>
using CmdResult = std::expected<T, CmdError>;

std::unexpected<CmdError> parse_error(size_t offset, std::string message);
std::unexpected<CmdError> no_such_function(std::string_view name);
std::unexpected<CmdError> arity_error(std::string_view name, size_t got, size_t min, size_t max);
std::unexpected<CmdError> display_side_effect(std::string_view name);
std::unexpected<CmdError> service_unavailable(std::string_view name);
std::unexpected<CmdError> function_error(std::string_view function, std::string message);
std::unexpected<CmdError> not_implemented(std::string_view name);

// A quoted, escaped text as debug renderings show it: "a\"b\n".
std::string debug_text(std::string_view text);
// The shortest form that reads back to the same value, always with a decimal point or an
// exponent: 1.0, 0.25, 1e16, 1.5e-5.
std::string debug_number(double value);
// How a computed number is printed: decimal digits with no exponent and no ".0", the shortest
// that read back, a large whole number written out in full; -0 as 0; inf, -inf, NaN.
std::string print_number(double value);

}  // namespace kavelune::cmdbar
