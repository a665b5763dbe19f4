// kavelune/theme/theme_values.cpp
#include "kavelune/theme/theme_values_p.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "kavelune/base/found_text.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/toml_text.h"

namespace kavelune::theme::detail {

// A theme quotes texts byte by byte and writes floats without an exponent.
constexpr FoundForm kFoundForm{QuoteForm::bytes, FloatForm::fixed, true};

// The key path starts empty because a value reader sees only its node, not the key that led to it.
ReadError invalid_type(const toml::node& node, std::string_view expected) {
  return ReadError{invalid_type_message(found_text(node, kFoundForm), expected), {}};
}

float nearest_float(double value) {
  constexpr double kRoundsToInfinity = 0x1.ffffffp127;  // FLT_MAX plus half a step
  // Casting a finite double beyond float's range is undefined, so those values are settled by
  // hand. 3.4028235e38 lies just above FLT_MAX and becomes FLT_MAX; -1e39 becomes minus infinity.
  // NaN and infinities go to the plain cast.
  if (std::isfinite(value) && std::fabs(value) > FLT_MAX) {
    return std::copysign(std::fabs(value) >= kRoundsToInfinity ? HUGE_VALF : FLT_MAX, value);
  }
  return static_cast<float>(value);
}

ReadResult<std::string> read_string(const toml::node& node) {
  if (const auto* s = node.as_string()) return s->get();
  if (is_toml_datetime(node)) return datetime_text(node);
  return std::unexpected(invalid_type(node, "a string"));
}

ReadResult<bool> read_bool(const toml::node& node) {
  if (const auto* b = node.as_boolean()) return b->get();
  return std::unexpected(invalid_type(node, "a boolean"));
}

ReadResult<int32_t> read_i32(const toml::node& node) {
  // A float is refused even when whole: 3.0 is an invalid type here.
  const auto* i = node.as_integer();
  if (i == nullptr) return std::unexpected(invalid_type(node, "i32"));
  const int64_t v = i->get();
  // Compared in 64 bits before narrowing: 2147483647 passes, 2147483648 is an invalid value rather
  // than an invalid type.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    return std::unexpected(ReadError{fmt::format("invalid value: integer `{}`, expected i32", v), {}});
  }
  return static_cast<int32_t>(v);
}

ReadResult<float> read_f32(const toml::node& node) {
  if (const auto* f = node.as_floating_point()) return nearest_float(f->get());
  // Any 64-bit integer is within float's range, but large ones lose precision: 16777217 reads as
  // 16777216.
  if (const auto* i = node.as_integer()) return static_cast<float>(i->get());
  return std::unexpected(invalid_type(node, "f32"));
}

}  // namespace kavelune::theme::detail
