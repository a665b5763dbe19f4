// tolvui/platform/shadow_geometry.h: the device-pixel geometry of a blurred box shadow as the
// Direct2D canvas builds it: a bitmap of the shape grown by a margin of three blur widths, or,
// when the box is large enough, one small canonical bitmap drawn in nine slices whose middle
// column and row stretch.
#pragma once

#include <cstdint>

namespace tolvui::platform {

struct ShadowGeometry {
  uint32_t wpx = 0, hpx = 0;  // the box in device pixels, at least 1
  float radius = 0;           // device pixels, unrounded
  uint32_t rpx = 0;           // rounded
  float blur = 0;             // device pixels
  uint32_t margin = 0;        // ceil(3 x blur)
  uint32_t corner = 0;        // 2 margin + rpx
  uint32_t full_w = 0, full_h = 0;  // the box grown by the margin on every side
  bool nine_slice = false;
  // The rasterised shape: the canonical square or the box itself.
  uint32_t shape_w() const { return nine_slice ? 2 * margin + 2 * rpx + 3 : wpx; }
  uint32_t shape_h() const { return nine_slice ? 2 * margin + 2 * rpx + 3 : hpx; }
};

// For a w x h logical box (both above 0) with corner radius and blur in logical units.
ShadowGeometry shadow_geometry(float w, float h, float radius, float blur, float scale);

}  // namespace tolvui::platform
