// kavelune/ui/draw/shadow.h: the blurred drop shadow of a rounded rectangle.
#pragma once

#include <cstddef>

#include "kavelune/ui/draw/canvas.h"
#include "kavelune/ui/draw/pixel_buffer.h"

namespace kavelune::ui::draw {

// A drop shadow's parameters in device pixels.
struct ShadowSpec {
  float offset_x = 0, offset_y = 0;
  float blur = 0, spread = 0;  // at least 0
  float spread_offset_x = 0, spread_offset_y = 0;
  Color color = 0;  // alpha above 0
  friend bool operator==(const ShadowSpec&, const ShadowSpec&) = default;
};

// The shadow of the rounded rectangle (x, y, width, height, radius), grown by `spread` on every
// side, displaced by (dx, dy) and blurred by three box-blur passes of radius round(blur). Masks
// are cached per thread by their quarter-pixel size, radius, blur and sub-pixel position.
// Blur, spread and the shadow's size are clamped so that one mask stays within a fixed bound,
// and the cache within 16 MiB. `clip`, when given, masks the shadow.
void draw_shadow(PixelBuffer& buffer, float x, float y, float width, float height, float radius,
                 float blur, float spread, float dx, float dy, Color color,
                 const CoverageMask* clip = nullptr);

// The calling thread's cached mask count, for tests.
size_t shadow_cache_size();
size_t shadow_cache_bytes();
void clear_shadow_cache();

}  // namespace kavelune::ui::draw
