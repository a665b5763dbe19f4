// kavelune/ui/draw/pixel_buffer.h: the colour word and the pixel buffer every painting shares.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavelune::ui::draw {

// Straight (not premultiplied) colour: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31,
// the packing of theme::Rgba::packed(). Alpha 0 draws nothing anywhere.
using Color = uint32_t;

constexpr uint8_t red_of(Color c) { return static_cast<uint8_t>(c); }
constexpr uint8_t green_of(Color c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t blue_of(Color c) { return static_cast<uint8_t>(c >> 16); }
constexpr uint8_t alpha_of(Color c) { return static_cast<uint8_t>(c >> 24); }
constexpr Color rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return Color{r} | Color{g} << 8 | Color{b} << 16 | Color{a} << 24;
}

// Width x height pixels, rows top-down without gaps, each pixel B, G, R, A with premultiplied
// alpha: the layout a layered window shows unchanged. Drawing checks `usable()` and draws
// nothing into a buffer whose byte length does not cover its size.
struct PixelBuffer {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;

  PixelBuffer() = default;
  PixelBuffer(uint32_t w, uint32_t h) : width(w), height(h), pixels(size_t{w} * h * 4, 0) {}

  // New size, every pixel fully transparent.
  void reset(uint32_t w, uint32_t h) {
    width = w;
    height = h;
    pixels.assign(size_t{w} * h * 4, 0);
  }
  void clear() { std::fill(pixels.begin(), pixels.end(), uint8_t{0}); }

  // Non-empty, narrower than 2^29 and backed by enough bytes.
  bool usable() const {
    return width != 0 && height != 0 && width < (1u << 29) &&
           pixels.size() >= size_t{width} * height * 4;
  }
  uint8_t* at(uint32_t x, uint32_t y) { return pixels.data() + (size_t{y} * width + x) * 4; }
  const uint8_t* at(uint32_t x, uint32_t y) const {
    return pixels.data() + (size_t{y} * width + x) * 4;
  }
  friend bool operator==(const PixelBuffer&, const PixelBuffer&) = default;
};

}  // namespace kavelune::ui::draw
