// kavelune/store/freq.h: selection counts, one row per (scheme key, code, text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavelune::store {

// The 12-byte little-endian value: count (saturating), then the last use in Unix seconds.
struct FreqValue {
  uint32_t count = 0;
  int64_t last_used = 0;

  friend bool operator==(const FreqValue&, const FreqValue&) = default;
};

inline constexpr size_t kFreqValueSize = 12;

std::string encode_freq_value(const FreqValue& value);
// Fewer than 12 bytes is no value; bytes past the twelfth are ignored.
std::optional<FreqValue> decode_freq_value(std::string_view bytes);

struct FreqRow {
  std::string code;
  std::string text;
  uint32_t count = 0;
  int64_t last_used = 0;

  friend bool operator==(const FreqRow&, const FreqRow&) = default;
};

struct FreqKey {
  std::string_view scheme;
  std::string_view code;
  std::string_view text;
};

struct FreqPage {
  std::vector<FreqRow> rows;
  uint64_t total = 0;  // all matching rows, before the page was cut
};

}  // namespace kavelune::store
