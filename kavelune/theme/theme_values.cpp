// kavelune/theme/theme_values.cpp
#include "kavelune/theme/theme_values_p.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "kavelune/base/debug_quote.h"
#include "kavelune/base/toml.h"

namespace kavelune::theme::detail {

namespace {

// The shortest text that reads back to the same double, without an exponent, ".0" when whole.
std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[400];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string out(buffer, ec == std::errc() ? end : buffer);
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

bool is_datetime(const toml::node& node) { return node.is_date() || node.is_time() || node.is_date_time(); }

std::string datetime_text(const toml::node& node) {
  auto date = [](const toml::date& d) { return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day); };
  auto time = [](const toml::time& t) {
    std::string out = fmt::format("{:02}:{:02}:{:02}", t.hour, t.minute, t.second);
    if (t.nanosecond != 0) {
      std::string fraction = fmt::format("{:09}", t.nanosecond);
      while (fraction.back() == '0') fraction.pop_back();
      out += "." + fraction;
    }
    return out;
  };
  if (const auto* d = node.as_date()) return date(d->get());
  if (const auto* t = node.as_time()) return time(t->get());
  const toml::date_time& v = node.as_date_time()->get();
  std::string out = date(v.date) + "T" + time(v.time);
  if (v.offset) {
    const int minutes = v.offset->minutes;
    if (minutes == 0) return out + "Z";
    const int magnitude = minutes < 0 ? -minutes : minutes;
    out += fmt::format("{}{:02}:{:02}", minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  }
  return out;
}

std::string describe(const toml::node& node) {
  if (const auto* s = node.as_string()) return "string " + debug_quoted(s->get());
  if (const auto* i = node.as_integer()) return fmt::format("integer `{}`", i->get());
  if (const auto* f = node.as_floating_point()) return fmt::format("floating point `{}`", float_text(f->get()));
  if (const auto* b = node.as_boolean()) return fmt::format("boolean `{}`", b->get());
  if (is_datetime(node)) return "string " + debug_quoted(datetime_text(node));
  if (node.is_array()) return "sequence";
  return "map";
}

}  // namespace

ReadError invalid_type(const toml::node& node, std::string_view expected) {
  return ReadError{fmt::format("invalid type: {}, expected {}", describe(node), expected), {}};
}

float nearest_float(double value) {
  constexpr double kRoundsToInfinity = 0x1.ffffffp127;  // FLT_MAX plus half a step
  if (std::isfinite(value) && std::fabs(value) > FLT_MAX) {
    return std::copysign(std::fabs(value) >= kRoundsToInfinity ? HUGE_VALF : FLT_MAX, value);
  }
  return static_cast<float>(value);
}

ReadResult<std::string> read_string(const toml::node& node) {
  if (const auto* s = node.as_string()) return s->get();
  if (is_datetime(node)) return datetime_text(node);
  return std::unexpected(invalid_type(node, "a string"));
}

ReadResult<bool> read_bool(const toml::node& node) {
  if (const auto* b = node.as_boolean()) return b->get();
  return std::unexpected(invalid_type(node, "a boolean"));
}

ReadResult<int32_t> read_i32(const toml::node& node) {
  const auto* i = node.as_integer();
  if (i == nullptr) return std::unexpected(invalid_type(node, "i32"));
  const int64_t v = i->get();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    return std::unexpected(ReadError{fmt::format("invalid value: integer `{}`, expected i32", v), {}});
  }
  return static_cast<int32_t>(v);
}

ReadResult<float> read_f32(const toml::node& node) {
  if (const auto* f = node.as_floating_point()) return nearest_float(f->get());
  if (const auto* i = node.as_integer()) return static_cast<float>(i->get());
  return std::unexpected(invalid_type(node, "f32"));
}

}  // namespace kavelune::theme::detail
