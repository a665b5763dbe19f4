#include "kavelune/config/config_effective.h"

#include <algorithm>
#include <cmath>

namespace kavelune::config {

std::optional<double> decay_half_life(double half_life) {
  if (!std::isfinite(half_life) || half_life <= 0.0) return std::nullopt;
  return half_life;
}

int32_t clamp_decimal_places(int32_t decimal_places) {
  return std::clamp(decimal_places, int32_t{0}, kMaxDecimalPlaces);
}

std::size_t clamp_count(uint64_t count, std::size_t limit) {
  return count < limit ? static_cast<std::size_t>(count) : limit;
}

std::string_view effective_promote_prefix(std::string_view promote_prefix) {
  return promote_prefix.empty() ? std::string_view("single") : promote_prefix;
}

}  // namespace kavelune::config
