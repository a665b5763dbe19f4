// kavelune/theme/color.h: resolved colours and the colour literal syntax.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kavelune::theme {

// Four 8-bit channels; alpha 255 is opaque.
struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;

  // Red in the lowest byte, alpha in the highest.
  constexpr uint32_t packed() const {
    return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
  }
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A colour name of the theme's `colors` table to its colour in the palette in use.
using Palette = std::unordered_map<std::string, Rgba>;

// Six or eight hexadecimal digits (RRGGBB, RRGGBBAA), any number of leading "#", white space
// around ignored. Anything else, short forms included, gives none.
std::optional<Rgba> parse_hex_color(std::string_view text);

// The name inside a reference "${name}" (`trimmed` already trimmed); none when the text is not
// one. The name is not trimmed and may be empty.
std::optional<std::string_view> color_reference_name(std::string_view trimmed);

}  // namespace kavelune::theme
