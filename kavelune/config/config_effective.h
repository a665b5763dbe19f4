// kavelune/config/config_effective.h: the values a consumer may safely act on.
//
// The configuration keeps every value as it was read, so that files round-trip unchanged; a few
// values would misbehave where they are used (a division by a half-life of 0, a negative
// precision, a count near 2^63 sizing an allocation), so their users go through these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kavelune::config {

// A half-life for exponential decay: none (no decay) when it is 0, negative or not finite.
std::optional<double> decay_half_life(double half_life);

// Decimal places for formatting a number: 0 to kMaxDecimalPlaces.
inline constexpr int32_t kMaxDecimalPlaces = 15;
int32_t clamp_decimal_places(int32_t decimal_places);

// A count from the configuration used as a size or a loop bound, at most `limit`.
std::size_t clamp_count(uint64_t count, std::size_t limit);

// The prefix-promotion setting of a frequency record; the empty text (the default of
// schema.pinyin.frequency) acts as "single", what a present table without the key reads.
std::string_view effective_promote_prefix(std::string_view promote_prefix);

}  // namespace kavelune::config
