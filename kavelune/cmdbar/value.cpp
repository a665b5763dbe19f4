#include "kavelune/cmdbar/value.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include <fmt/format.h>
#include <utf8proc.h>

#include "kavelune/base/utf8.h"

namespace kavelune::cmdbar {
namespace {

bool printable(char32_t c) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return false;
    default:
      return true;
  }
}

std::string chars(double value, std::chars_format format) {
  char buffer[400];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format);
  if (ec != std::errc{}) return "NaN";
  return std::string(buffer, end);
}

}  // namespace

std::string debug_text(std::string_view text) {
  std::string out = "\"";
  for (const char32_t c : decode_utf8(text)) {
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (printable(c)) {
          append_utf8(out, c);
        } else {
          out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
        }
    }
  }
  out += '"';
  return out;
}

std::string debug_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  const double magnitude = std::fabs(value);
  if (value == 0 || (magnitude >= 1e-4 && magnitude < 1e16)) {
    std::string out = chars(value, std::chars_format::fixed);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
  }
  // "1.5e-05" and "1e+16" become "1.5e-5" and "1e16".
  std::string raw = chars(value, std::chars_format::scientific);
  const size_t e = raw.find('e');
  std::string out = raw.substr(0, e + 1);
  size_t i = e + 1;
  if (raw[i] == '-') out += '-';
  if (raw[i] == '-' || raw[i] == '+') ++i;
  while (i + 1 < raw.size() && raw[i] == '0') ++i;
  out += raw.substr(i);
  return out;
}

std::string print_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (std::trunc(value) == value && std::fabs(value) < 1e16) {
    return fmt::format("{}", static_cast<int64_t>(value));
  }
  return chars(value, std::chars_format::fixed);
}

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
