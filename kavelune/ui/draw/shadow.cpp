#include "kavelune/ui/draw/shadow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "kavelune/ui/draw/canvas.h"
#include "kavelune/ui/draw/path.h"

namespace kavelune::ui::draw {
namespace {

// A theme can ask for any blur or size; a mask is bounded by these, so one shadow never
// allocates more than about (4096 + 2 x 780)^2 bytes.
constexpr float kMaxBlur = 256;
constexpr float kMaxSpread = 256;
constexpr float kMaxShadowSide = 4096;

using Key = std::array<int32_t, 6>;

struct Mask {
  std::vector<uint8_t> bytes;
  uint32_t width = 0, height = 0;
  int32_t margin = 0;
};

constexpr size_t kCacheLimit = 32;

std::map<Key, Mask>& cache() {
  thread_local std::map<Key, Mask> masks;
  return masks;
}

int32_t quarter(float v) {
  if (std::isnan(v)) return 0;
  const double q = std::round(static_cast<double>(v) * 4);
  if (q >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (q <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(q);
}

// One box-blur pass of window 2n + 1 over `count` bytes `stride` apart, edges clamped.
void blur_line(uint8_t* line, size_t count, size_t stride, int n, std::vector<uint8_t>& tmp) {
  tmp.resize(count);
  for (size_t i = 0; i < count; ++i) tmp[i] = line[i * stride];
  const int64_t last = static_cast<int64_t>(count) - 1;
  const auto at = [&](int64_t i) -> uint32_t { return tmp[std::clamp<int64_t>(i, 0, last)]; };
  uint32_t sum = 0;
  for (int64_t k = -n; k <= n; ++k) sum += at(k);
  const uint32_t window = 2 * n + 1;
  for (int64_t i = 0; i <= last; ++i) {
    line[i * stride] = static_cast<uint8_t>(sum / window);
    sum += at(i + n + 1);
    sum -= at(i - n);
  }
}

void box_blur(Mask& m, int n) {
  std::vector<uint8_t> tmp;
  for (int pass = 0; pass < 3; ++pass) {
    for (uint32_t y = 0; y < m.height; ++y) blur_line(&m.bytes[size_t{y} * m.width], m.width, 1, n, tmp);
    for (uint32_t x = 0; x < m.width; ++x) blur_line(&m.bytes[x], m.height, m.width, n, tmp);
  }
}

Mask build_mask(float w, float h, float radius, float blur, float fx, float fy, int32_t K) {
  Mask m;
  m.margin = K + 2;
  m.width = static_cast<uint32_t>(std::ceil(w)) + 2 * K + 4;
  m.height = static_cast<uint32_t>(std::ceil(h)) + 2 * K + 4;
  PixelBuffer shape(m.width, m.height);
  fill_path(shape, rounded_rect_path(fx + K + 2, fy + K + 2, w, h, std::max(radius, 0.0f)),
            SolidPaint{rgba(0, 0, 0, 255)});
  m.bytes.resize(size_t{m.width} * m.height);
  for (size_t i = 0; i < m.bytes.size(); ++i) m.bytes[i] = shape.pixels[i * 4 + 3];
  const int n = static_cast<int>(std::lround(blur));
  if (n > 0) box_blur(m, n);
  return m;
}

}  // namespace

void draw_shadow(PixelBuffer& buffer, float x, float y, float width, float height, float radius,
                 float blur, float spread, float dx, float dy, Color color) {
  if (alpha_of(color) == 0 || !buffer.usable()) return;
  blur = std::isnan(blur) ? 0 : std::clamp(blur, 0.0f, kMaxBlur);
  spread = std::isnan(spread) ? 0 : std::clamp(spread, -kMaxShadowSide, kMaxSpread);
  const float xs = x + dx - spread, ys = y + dy - spread;
  const float w = width + 2 * spread, h = height + 2 * spread;
  if (!(w > 0) || !(h > 0) || !std::isfinite(xs) || !std::isfinite(ys)) return;
  if (!(w <= kMaxShadowSide) || !(h <= kMaxShadowSide)) return;
  if (std::fabs(xs) > 1e7f || std::fabs(ys) > 1e7f) return;

  const int32_t K = static_cast<int32_t>(std::ceil(3 * std::sqrt(std::max(0.0f, blur * (blur + 2)))));
  const float fx = xs - std::floor(xs), fy = ys - std::floor(ys);
  const Key key{quarter(w), quarter(h), quarter(radius), quarter(blur), quarter(fx), quarter(fy)};

  auto& masks = cache();
  auto it = masks.find(key);
  if (it == masks.end()) {
    Mask mask = build_mask(w, h, radius, blur, fx, fy, K);
    if (masks.size() >= kCacheLimit) masks.clear();
    it = masks.emplace(key, std::move(mask)).first;
  }
  const Mask& m = it->second;
  blend_mask(buffer, m.bytes.data(), m.width, m.height,
             static_cast<int32_t>(std::floor(xs)) - m.margin,
             static_cast<int32_t>(std::floor(ys)) - m.margin, color);
}

size_t shadow_cache_size() { return cache().size(); }
void clear_shadow_cache() { cache().clear(); }

}  // namespace kavelune::ui::draw
