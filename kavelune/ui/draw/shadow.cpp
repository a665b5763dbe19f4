#include "kavelune/ui/draw/shadow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "kavelune/base/thread_object.h"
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

// The shape a mask was made from, exactly, so that another width can be made from it.
struct Shape {
  float w = 0, h = 0, radius = 0, fx = 0, fy = 0;
  int32_t K = 0, n = 0;
};

struct Mask {
  std::vector<uint8_t> bytes;
  uint32_t width = 0, height = 0;
  int32_t margin = 0;
  Shape shape;
};

constexpr size_t kCacheLimit = 32;
// Masks of large shadows are megabytes each: the cache also holds at most this many bytes.
constexpr size_t kCacheByteBudget = size_t{16} << 20;

size_t& cache_bytes() {
  thread_local size_t bytes = 0;
  return bytes;
}

std::map<Key, Mask>& cache() {
  return thread_object<std::map<Key, Mask>>();
}

int32_t quarter(float v) {
  if (std::isnan(v)) return 0;
  const double q = std::round(static_cast<double>(v) * 4);
  if (q >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (q <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(q);
}

// The integer quotient of every possible window sum by the window, so that the passes divide
// by table look-up; a window's sum is at most 255 x window.
std::vector<uint8_t> quotients(uint32_t window) {
  std::vector<uint8_t> q(size_t{255} * window + 1);
  for (size_t s = 0; s < q.size(); ++s) q[s] = static_cast<uint8_t>(s / window);
  return q;
}

// One box-blur pass of window 2n + 1 along a row of `count` bytes, reading outside the row
// clamped to its end pixels.
void blur_row(uint8_t* line, size_t count, int n, const uint8_t* quotient, std::vector<uint8_t>& tmp) {
  tmp.assign(line, line + count);
  const int64_t last = static_cast<int64_t>(count) - 1;
  const auto at = [&](int64_t i) -> uint32_t { return tmp[size_t(std::clamp<int64_t>(i, 0, last))]; };
  uint32_t sum = 0;
  for (int64_t k = -n; k <= n; ++k) sum += at(k);
  int64_t i = 0;
  // Near the ends the window reaches past the row; in between it never does.
  const int64_t inner_begin = std::min<int64_t>(n, last + 1), inner_end = std::max<int64_t>(inner_begin, last - n);
  for (; i < inner_begin; ++i) {
    line[i] = quotient[sum];
    sum += at(i + n + 1);
    sum -= at(i - n);
  }
  const uint8_t* t = tmp.data();
  for (; i < inner_end; ++i) {
    line[i] = quotient[sum];
    sum += t[i + n + 1];
    sum -= t[i - n];
  }
  for (; i <= last; ++i) {
    line[i] = quotient[sum];
    sum += at(i + n + 1);
    sum -= at(i - n);
  }
}

// The same pass down every column at once, row by row, so that memory is read in order.
void blur_columns(uint8_t* bytes, uint32_t width, uint32_t height, int n, const uint8_t* quotient,
                  std::vector<uint8_t>& tmp, std::vector<uint32_t>& sums) {
  tmp.assign(bytes, bytes + size_t{width} * height);
  const int64_t last = static_cast<int64_t>(height) - 1;
  const auto row = [&](int64_t i) { return tmp.data() + size_t(std::clamp<int64_t>(i, 0, last)) * width; };
  sums.assign(width, 0);
  for (int64_t k = -n; k <= n; ++k) {
    const uint8_t* r = row(k);
    for (uint32_t x = 0; x < width; ++x) sums[x] += r[x];
  }
  for (int64_t i = 0; i <= last; ++i) {
    uint8_t* out = bytes + size_t(i) * width;
    const uint8_t* in = row(i + n + 1);
    const uint8_t* gone = row(i - n);
    for (uint32_t x = 0; x < width; ++x) {
      out[x] = quotient[sums[x]];
      sums[x] = sums[x] + in[x] - gone[x];
    }
  }
}

void box_blur(Mask& m, int n) {
  const std::vector<uint8_t> quotient = quotients(uint32_t(2 * n + 1));
  std::vector<uint8_t> tmp;
  std::vector<uint32_t> sums;
  for (int pass = 0; pass < 3; ++pass) {
    for (uint32_t y = 0; y < m.height; ++y) blur_row(&m.bytes[size_t{y} * m.width], m.width, n, quotient.data(), tmp);
    blur_columns(m.bytes.data(), m.width, m.height, n, quotient.data(), tmp, sums);
  }
}

Mask build_mask(float w, float h, float radius, float blur, float fx, float fy, int32_t K) {
  Mask m;
  m.shape = {w, h, radius, fx, fy, K, static_cast<int32_t>(std::lround(blur))};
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

// A window that grows or shrinks by whole pixels keeps its height, corners and sub-pixel
// position, and the columns along the middle of its straight top and bottom edges are all
// alike; three box blurs of radius n read 3n columns to either side, so after blurring every
// column 3n or more inside that straight stretch is alike too. A mask for a width that differs
// by whole pixels is then the known one with such a column repeated, or some of them left out:
// the same bytes that building it would give, for a copy instead of a fill and six blur passes.
std::optional<Mask> resized_mask(const std::map<Key, Mask>& masks, const Shape& want) {
  for (const auto& [key, m] : masks) {
    const Shape& s = m.shape;
    if (s.h != want.h || s.radius != want.radius || s.fx != want.fx || s.fy != want.fy || s.K != want.K ||
        s.n != want.n) {
      continue;
    }
    const float delta = want.w - s.w;
    if (delta == 0 || delta != std::round(delta) || std::fabs(delta) > 4096) continue;
    const float r = std::min(std::max(s.radius, 0.0f), s.h / 2);
    if (!(2 * r < std::min(s.w, want.w))) continue;  // corners that meet leave no straight edge
    // Columns of the mask wholly inside the straight stretch of the source (one column of
    // margin on each side for the anti-aliased edges and corner ends).
    const float left = s.fx + float(s.K) + 2;
    const int64_t first_straight = int64_t(std::floor(left + r)) + 1;
    const int64_t last_straight = int64_t(std::ceil(left + s.w - r)) - 2;
    const int64_t k = int64_t(delta);
    const int64_t j = first_straight + 3 * int64_t(s.n);  // the column repeated or the first left out
    const int64_t reach = k > 0 ? j : j - k - 1;           // the last column that must be alike
    if (reach + 3 * int64_t(s.n) > last_straight) continue;
    Mask out;
    out.margin = m.margin;
    out.shape = want;
    out.width = uint32_t(int64_t(m.width) + k);
    out.height = m.height;
    out.bytes.resize(size_t{out.width} * out.height);
    for (uint32_t y = 0; y < m.height; ++y) {
      const uint8_t* src = &m.bytes[size_t{y} * m.width];
      uint8_t* dst = &out.bytes[size_t{y} * out.width];
      if (k > 0) {
        std::copy(src, src + j, dst);
        std::fill(dst + j, dst + j + k, src[j]);
        std::copy(src + j, src + m.width, dst + j + k);
      } else {
        std::copy(src, src + j, dst);
        std::copy(src + j - k, src + m.width, dst + j);
      }
    }
    return out;
  }
  return std::nullopt;
}

}  // namespace

void draw_shadow(PixelBuffer& buffer, float x, float y, float width, float height, float radius,
                 float blur, float spread, float dx, float dy, Color color, const CoverageMask* clip) {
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
    const Shape shape{w, h, radius, fx, fy, K, static_cast<int32_t>(std::lround(blur))};
    std::optional<Mask> resized = resized_mask(masks, shape);
    Mask mask = resized ? std::move(*resized) : build_mask(w, h, radius, blur, fx, fy, K);
    if (masks.size() >= kCacheLimit || cache_bytes() + mask.bytes.size() > kCacheByteBudget) {
      masks.clear();
      cache_bytes() = 0;
    }
    cache_bytes() += mask.bytes.size();
    it = masks.emplace(key, std::move(mask)).first;
  }
  const Mask& m = it->second;
  blend_mask(buffer, m.bytes.data(), m.width, m.height,
             static_cast<int32_t>(std::floor(xs)) - m.margin,
             static_cast<int32_t>(std::floor(ys)) - m.margin, color, clip);
}

size_t shadow_cache_size() { return cache().size(); }
size_t shadow_cache_bytes() { return cache_bytes(); }
void clear_shadow_cache() {
  cache().clear();
  cache_bytes() = 0;
}

}  // namespace kavelune::ui::draw
