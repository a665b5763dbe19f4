// tolvui/geometry.h: logical-pixel rectangles and the saturating integer sums layout relies
// on, so that no theme or layout number overflows or turns a size negative.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tolvui {

struct IntPoint {
  int32_t x = 0, y = 0;
  friend bool operator==(const IntPoint&, const IntPoint&) = default;
};

inline constexpr int32_t kI32Max = std::numeric_limits<int32_t>::max();
inline constexpr int32_t kI32Min = std::numeric_limits<int32_t>::min();

constexpr int32_t sat_i32(int64_t v) {
  return v > kI32Max ? kI32Max : v < kI32Min ? kI32Min : static_cast<int32_t>(v);
}
constexpr int32_t sat_add(int32_t a, int32_t b) { return sat_i32(int64_t{a} + b); }
constexpr int32_t sat_sub(int32_t a, int32_t b) { return sat_i32(int64_t{a} - b); }
constexpr int32_t sat_mul(int32_t a, int32_t b) { return sat_i32(int64_t{a} * b); }
// An unsigned setting (u32 pixels, a gap) as a layout number.
constexpr int32_t sat_u32(uint32_t v) { return v > uint32_t(kI32Max) ? kI32Max : int32_t(v); }

// Nearest integer with halves away from zero, NaN 0, saturated to the i32 range.
inline int32_t round_i32(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r >= double(kI32Max)) return kI32Max;
  if (r <= double(kI32Min)) return kI32Min;
  return static_cast<int32_t>(r);
}
// ceil, saturated, NaN 0.
inline int32_t ceil_i32(double v) { return std::isnan(v) ? 0 : round_i32(std::ceil(v)); }

struct IntRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const IntRect&, const IntRect&) = default;

  int32_t right() const { return sat_add(x, w); }
  int32_t bottom() const { return sat_add(y, h); }
  // Left and top inclusive, right and bottom exclusive.
  bool contains(int32_t px, int32_t py) const {
    return px >= x && py >= y && int64_t{px} < int64_t{x} + w && int64_t{py} < int64_t{y} + h;
  }
  IntRect unite(const IntRect& o) const {
    const int64_t l = std::min(x, o.x), t = std::min(y, o.y);
    const int64_t r = std::max(int64_t{x} + w, int64_t{o.x} + o.w);
    const int64_t b = std::max(int64_t{y} + h, int64_t{o.y} + o.h);
    return {sat_i32(l), sat_i32(t), sat_i32(r - l), sat_i32(b - t)};
  }
};

inline IntRect intersect_rect(const IntRect& a, const IntRect& b) {
  const int32_t x = std::max(a.x, b.x), y = std::max(a.y, b.y);
  const int64_t r = std::min(int64_t{a.x} + a.w, int64_t{b.x} + b.w);
  const int64_t bo = std::min(int64_t{a.y} + a.h, int64_t{b.y} + b.h);
  return {x, y, sat_i32(std::max<int64_t>(0, r - x)), sat_i32(std::max<int64_t>(0, bo - y))};
}

// A logical rectangle in device pixels: both edges rounded, so neighbours stay seamless.
inline IntRect snap_to_device(const IntRect& r, float scale) {
  const double s = scale;
  const int32_t x0 = round_i32(r.x * s), y0 = round_i32(r.y * s);
  const int32_t x1 = round_i32((double(r.x) + r.w) * s), y1 = round_i32((double(r.y) + r.h) * s);
  return {x0, y0, sat_i32(std::max<int64_t>(0, int64_t{x1} - x0)),
          sat_i32(std::max<int64_t>(0, int64_t{y1} - y0))};
}

}  // namespace tolvui
