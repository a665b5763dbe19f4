// kavelune/base/hex_number.h: a whole text read as a hexadecimal number, the form in which key
// codes and the system's slot names are written.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kavelune {

// Hexadecimal digits after an optional leading "+", the whole text and nothing else; none when
// empty, not hexadecimal or beyond 32 bits.
inline std::optional<uint32_t> parse_plus_hex(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace kavelune
