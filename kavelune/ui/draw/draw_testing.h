// kavelune/ui/draw/draw_testing.h: pictures for the tests of what writes or hands on pixels; not
// part of the library.
#pragma once

#include <cstdint>

#include "kavelune/ui/draw/pixel_buffer.h"

namespace kavelune::ui::draw::testing {

// A 6 x 4 picture, transparent but for a premultiplied half-transparent red 2 x 2 block at
// (3, 1) and one faint pixel (alpha 10, not visible) at (0, 0).
inline PixelBuffer block_picture() {
  PixelBuffer p(6, 4);
  p.at(0, 0)[3] = 10;
  for (uint32_t y = 1; y < 3; ++y) {
    for (uint32_t x = 3; x < 5; ++x) {
      uint8_t* px = p.at(x, y);
      px[2] = 100, px[3] = 128;  // straight red 199
    }
  }
  return p;
}

}  // namespace kavelune::ui::draw::testing
