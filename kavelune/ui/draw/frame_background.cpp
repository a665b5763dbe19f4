#include "kavelune/ui/draw/frame_background.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "kavelune/ui/draw/shadow.h"

namespace kavelune::ui::draw {
namespace {

// A window going back to a size it had a few keys ago hits; a 4K-wide frame or two fit.
constexpr size_t kMaxEntries = 8;
constexpr size_t kMaxBytes = size_t{32} << 20;

void paint_background(PixelBuffer& buffer, const FrameBackground& b) {
  buffer.reset(b.width, b.height);
  if (b.shadow) {
    const ShadowSpec& s = *b.shadow;
    draw_shadow(buffer, b.shadow_box.x, b.shadow_box.y, b.shadow_box.width, b.shadow_box.height, b.shadow_radius,
                s.blur, s.spread, s.offset_x + s.spread_offset_x, s.offset_y + s.spread_offset_y, s.color);
  }
  LayoutBox root;
  root.rect = b.box;
  root.radius = b.radius;
  root.background = b.background;
  root.gradient = b.gradient;
  root.border = b.border;
  paint_box_fill(root, buffer);
}

// Whether `a` and `b` differ in nothing but their width: that of the buffer, the shadow's box
// and the root's box, all by the same whole number of pixels.
bool same_but_width(const FrameBackground& a, const FrameBackground& b) {
  FrameBackground x = a;
  const float delta = float(int64_t{b.width} - int64_t{a.width});
  x.width = b.width;
  x.shadow_box.width += delta;
  x.box.width += delta;
  return x == b;
}

// The first and last buffer columns of `b` that are all alike: inside the straight stretch of
// the root's top and bottom edges and of its shadow, two pixels clear of any anti-aliased corner
// and of the blur's whole reach. None for a gradient, whose columns all differ.
std::optional<std::pair<int64_t, int64_t>> alike_columns(const FrameBackground& b) {
  if (b.gradient) return std::nullopt;
  const float border = b.border ? std::max(0.0f, b.border->width) : 0;
  const float radius = std::max(0.0f, b.radius);
  float first = b.box.x + radius + border + 2, last = b.box.x + b.box.width - radius - border - 3;
  if (b.shadow) {
    const ShadowSpec& s = *b.shadow;
    const float blur = std::isnan(s.blur) ? 0 : std::max(0.0f, s.blur);
    const float reach = 2 * std::ceil(3 * std::sqrt(blur * (blur + 2)));
    const float spread = std::isnan(s.spread) ? 0 : s.spread;
    const float x = b.shadow_box.x + s.offset_x + s.spread_offset_x - spread;
    const float w = b.shadow_box.width + 2 * spread;
    const float r = std::max(0.0f, b.shadow_radius) + std::fabs(spread);
    first = std::max(first, x + r + reach + 3);
    last = std::min(last, x + w - r - reach - 4);
  }
  if (!std::isfinite(first) || !std::isfinite(last) || !(first <= last)) return std::nullopt;
  return std::pair{int64_t(std::ceil(first)), int64_t(std::floor(last))};
}

// `want` made from a kept background of another width: its columns left of the straight stretch,
// that stretch widened or narrowed, the rest shifted. False when `from` cannot give it.
bool paint_from_wider_or_narrower(PixelBuffer& buffer, const FrameBackground& want, const FrameBackground& from,
                                  const PixelBuffer& pixels) {
  if (!same_but_width(from, want)) return false;
  const auto alike = alike_columns(from);
  if (!alike) return false;
  const int64_t k = int64_t{want.width} - int64_t{from.width};
  const int64_t j = alike->first;  // the column repeated, or the first one left out
  if (k == 0 || (k > 0 ? j : j - k - 1) > alike->second) return false;
  if (pixels.width != from.width || pixels.height != from.height || !pixels.usable()) return false;
  buffer.width = want.width;
  buffer.height = want.height;
  buffer.pixels.resize(size_t{want.width} * want.height * 4);
  const size_t src_row = size_t{from.width} * 4, dst_row = size_t{want.width} * 4, jb = size_t(j) * 4;
  for (uint32_t y = 0; y < want.height; ++y) {
    const uint8_t* src = pixels.pixels.data() + y * src_row;
    uint8_t* dst = buffer.pixels.data() + y * dst_row;
    std::copy(src, src + jb, dst);
    if (k > 0) {
      for (int64_t i = 0; i < k; ++i) std::copy(src + jb, src + jb + 4, dst + jb + size_t(i) * 4);
      std::copy(src + jb, src + src_row, dst + jb + size_t(k) * 4);
    } else {
      std::copy(src + jb + size_t(-k) * 4, src + src_row, dst + jb);
    }
  }
  return true;
}

}  // namespace

FrameBackground take_root_background(LayoutBox& box, uint32_t width, uint32_t height) {
  FrameBackground b;
  b.width = width;
  b.height = height;
  b.box = box.rect;
  b.radius = box.radius;
  b.background = std::exchange(box.background, std::nullopt);
  b.gradient = std::exchange(box.gradient, std::nullopt);
  b.border = std::exchange(box.border, std::nullopt);
  return b;
}

void BackgroundCache::paint(PixelBuffer& buffer, const FrameBackground& background) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].key == background) {
      std::rotate(entries_.begin(), entries_.begin() + std::ptrdiff_t(i), entries_.begin() + std::ptrdiff_t(i) + 1);
      buffer.width = background.width;
      buffer.height = background.height;
      buffer.pixels = entries_.front().pixels.pixels;
      return;
    }
  }
  // A window wider or narrower than one kept differs from it only in the straight middle of its
  // shadow and fill: widening or narrowing that is a copy, where painting blends the whole
  // blurred shadow again (a candidate window changes width on most keys).
  bool made = false;
  for (const Entry& e : entries_) {
    if (paint_from_wider_or_narrower(buffer, background, e.key, e.pixels)) {
      made = true;
      break;
    }
  }
  if (!made) paint_background(buffer, background);
  const size_t bytes = buffer.pixels.size();
  if (bytes > kMaxBytes) return;
  size_t kept = bytes;
  size_t n = 0;
  while (n < entries_.size() && n + 1 < kMaxEntries && kept + entries_[n].pixels.pixels.size() <= kMaxBytes) {
    kept += entries_[n].pixels.pixels.size();
    ++n;
  }
  // The new background goes into the memory of the oldest one it pushes out: a window that
  // changes size on every key would otherwise allocate, fault in and free a frame's worth of
  // memory each time.
  Entry entry;
  if (n < entries_.size()) entry = std::move(entries_.back());
  entries_.resize(n);
  entry.key = background;
  entry.pixels.width = buffer.width;
  entry.pixels.height = buffer.height;
  entry.pixels.pixels.assign(buffer.pixels.begin(), buffer.pixels.end());
  entries_.insert(entries_.begin(), std::move(entry));
}

}  // namespace kavelune::ui::draw
