// kavelune/config/kept_value.h: a TOML value held as it was read, for settings that are only
// carried along (`schema.special_modes`) and written back unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kavelune::config {

struct KeptDate {
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  friend bool operator==(const KeptDate&, const KeptDate&) = default;
};

struct KeptTime {
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint32_t nanosecond = 0;
  friend bool operator==(const KeptTime&, const KeptTime&) = default;
};

// A TOML date, time, local date-time or offset date-time; at least one of date and time is set,
// and an offset only together with both.
struct KeptDateTime {
  std::optional<KeptDate> date;
  std::optional<KeptTime> time;
  std::optional<int16_t> offset_minutes;
  friend bool operator==(const KeptDateTime&, const KeptDateTime&) = default;
};

// The TOML text of a date-time: "1979-05-27", "07:32:00.5", "1979-05-27T07:32:00Z",
// "1979-05-27T00:32:00-07:00"; a fraction of a second only when it is not zero, without
// trailing zeros.
std::string datetime_text(const KeptDateTime& value);

struct KeptEntry;

struct KeptValue {
  using Array = std::vector<KeptValue>;
  // Entries in document order where the source gave one, otherwise in key order. A struct
  // rather than std::pair: a pair of an incomplete type would be instantiated here, which
  // clang's checks of pair's default constructor reject.
  using Table = std::vector<KeptEntry>;

  std::variant<std::string, int64_t, double, bool, KeptDateTime, Array, Table> value;

  friend bool operator==(const KeptValue&, const KeptValue&) = default;
};

// One key of a kept table, with the member names of the pair it stands for.
struct KeptEntry {
  std::string first;
  KeptValue second;
  friend bool operator==(const KeptEntry&, const KeptEntry&) = default;
};

}  // namespace kavelune::config
