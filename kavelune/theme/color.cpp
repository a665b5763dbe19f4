// kavelune/theme/color.cpp
#include "kavelune/theme/color.h"

#include "kavelune/base/utf8.h"

namespace kavelune::theme {

namespace {

// Gives -1 for anything that is no hexadecimal digit, so callers test for a result below zero.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<Rgba> parse_hex_color(std::string_view text) {
  text = trim(text);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // Both lengths are even, so reading text[i + 1] below stays inside the view.
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  uint8_t channels[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_digit(text[i]);
    const int low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // For "1E" this is 1 * 16 + 14 = 30.
    channels[i / 2] = static_cast<uint8_t>(high * 16 + low);
  }
  return Rgba{channels[0], channels[1], channels[2], channels[3]};
}

std::optional<std::string_view> color_reference_name(std::string_view trimmed) {
  // The shortest reference, "${}", passes and gives an empty name; "${bg}" gives substr(2, 2),
  // which is "bg".
  if (trimmed.size() < 3 || !trimmed.starts_with("${") || !trimmed.ends_with('}')) return std::nullopt;
  return trimmed.substr(2, trimmed.size() - 3);
}

}  // namespace kavelune::theme
