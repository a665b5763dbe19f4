/*
 * Scales a logical box to device pixels, derives margin and corner from blur and radius, then
 * decides whether nine slices fit.
 */
#include "tolvui/platform/shadow_geometry.h"

#include <algorithm>
#include <cmath>

namespace tolvui::platform {

namespace {

uint32_t shadow_px(double v) {
  // Written as a negation so that NaN gives 0 too.
  if (!(v > 0)) return 0;
  return v >= 1 << 24 ? 1u << 24 : uint32_t(v);  // bounded: a bitmap side never gets near this
}

}  // namespace

ShadowGeometry shadow_geometry(float w, float h, float radius, float blur, float scale) {
  const float s = std::max(scale, 0.01f);
  ShadowGeometry g;
  g.wpx = std::max(shadow_px(std::ceil(double(w) * s)), 1u);
  g.hpx = std::max(shadow_px(std::ceil(double(h) * s)), 1u);
  // At most half the shorter side, so opposite corners can't overlap.
  const float r = std::clamp(std::isnan(radius) ? 0.0f : radius, 0.0f, std::max(std::min(w / 2, h / 2), 0.0f));
  g.radius = s * r;
  g.rpx = shadow_px(std::round(double(g.radius)));
  g.blur = s * std::max(std::isnan(blur) ? 0.0f : blur, 0.0f);
  g.margin = shadow_px(std::ceil(3.0 * g.blur));
  g.corner = 2 * g.margin + g.rpx;
  g.full_w = g.wpx + 2 * g.margin;
  g.full_h = g.hpx + 2 * g.margin;
  // The size of the canonical bitmap with its margins: margin 12 and rpx 8 give corner 32 and 2 x
  // 32 + 3 = 67, so a smaller box is drawn whole.
  const uint64_t least = 2ull * g.corner + 3;
  g.nine_slice = g.full_w >= least && g.full_h >= least;
  return g;
}

}  // namespace tolvui::platform
