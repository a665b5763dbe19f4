#include "kavelune/ui/draw/frame_background.h"

#include <algorithm>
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
  paint_background(buffer, background);
  const size_t bytes = buffer.pixels.size();
  if (bytes > kMaxBytes) return;
  size_t kept = bytes;
  size_t n = 0;
  while (n < entries_.size() && n + 1 < kMaxEntries && kept + entries_[n].pixels.pixels.size() <= kMaxBytes) {
    kept += entries_[n].pixels.pixels.size();
    ++n;
  }
  entries_.resize(n);
  entries_.insert(entries_.begin(), Entry{background, buffer});
}

}  // namespace kavelune::ui::draw
