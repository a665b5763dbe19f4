#include "kavelune/cmdbar/value.h"

#include <cstdint>

#include <fmt/format.h>

#include "kavelune/base/debug_quote.h"
#include "kavelune/base/float_text.h"

namespace kavelune::cmdbar {

std::string debug_text(std::string_view text) { return debug_quoted(text, QuoteForm::chars); }

std::string debug_number(double value) { return float_text(value, FloatForm::short_exponent); }

std::string print_number(double value) { return float_text(value, FloatForm::plain); }

std::string debug_value(const CmdValue& value) {
  switch (value.kind) {
    case CmdValue::Kind::Str: return "Str(" + debug_text(value.text) + ")";
    case CmdValue::Kind::Num: return "Num(" + debug_number(value.number) + ")";
    case CmdValue::Kind::Bool: return value.flag ? "Bool(true)" : "Bool(false)";
    case CmdValue::Kind::Sym: return "Sym(" + debug_text(value.text) + ")";
  }
  return {};
}

std::string CmdError::text() const {
  switch (kind) {
    case Kind::Parse: return fmt::format("parse error at offset {}: {}", offset, message);
    case Kind::NoSuchFunction: return fmt::format("unknown function {}", name);
    case Kind::Arity:
      return fmt::format("function {} called with {} args (min={}, max={})", name, got, min,
                         static_cast<int64_t>(max));
    case Kind::DisplaySideEffect: return fmt::format("display: function {} is not allowed (side-effecting)", name);
    case Kind::ServiceUnavailable: return fmt::format("{}: service unavailable", name);
    case Kind::Function: return fmt::format("{}: {}", name, message);
    case Kind::NotImplemented: return fmt::format("function not implemented: {}", name);
  }
  return message;
}

std::string CmdError::log_text() const {
  switch (kind) {
    case Kind::Parse: return fmt::format("parse error at offset {}", offset);
    case Kind::NoSuchFunction: return "unknown function";
    case Kind::Function: return fmt::format("{}: failed ({} bytes)", name, message.size());
    default: return text();  // names of registered functions and counts only
  }
}

std::unexpected<CmdError> parse_error(size_t offset, std::string message) {
  CmdError e{CmdError::Kind::Parse};
  e.offset = offset;
  e.message = std::move(message);
  return std::unexpected(std::move(e));
}

namespace {
std::unexpected<CmdError> named(CmdError::Kind kind, std::string_view name) {
  CmdError e{kind};
  e.name = std::string(name);
  return std::unexpected(std::move(e));
}
}  // namespace

std::unexpected<CmdError> no_such_function(std::string_view name) { return named(CmdError::Kind::NoSuchFunction, name); }
std::unexpected<CmdError> display_side_effect(std::string_view name) {
  return named(CmdError::Kind::DisplaySideEffect, name);
}
std::unexpected<CmdError> service_unavailable(std::string_view name) {
  return named(CmdError::Kind::ServiceUnavailable, name);
}
std::unexpected<CmdError> not_implemented(std::string_view name) { return named(CmdError::Kind::NotImplemented, name); }

std::unexpected<CmdError> arity_error(std::string_view name, size_t got, size_t min, size_t max) {
  CmdError e{CmdError::Kind::Arity};
  e.name = std::string(name);
  e.got = got;
  e.min = min;
  e.max = max;
  return std::unexpected(std::move(e));
}

std::unexpected<CmdError> function_error(std::string_view function, std::string message) {
  CmdError e{CmdError::Kind::Function};
  e.name = std::string(function);
  e.message = std::move(message);
  return std::unexpected(std::move(e));
}

}  // namespace kavelune::cmdbar
