// kavelune/ui/draw/frame_background.h: the part of a window's frame that does not change between
// keys: the drop shadow and the root box's own background, gradient and border, painted in that
// order into a cleared buffer. Blending the blurred shadow is most of a frame's cost; a frame of
// the same size and look copies the pixels kept from an earlier one instead.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "kavelune/ui/draw/layout.h"
#include "kavelune/ui/draw/pixel_buffer.h"
#include "kavelune/ui/draw/shadow.h"

namespace kavelune::ui::draw {

struct FrameBackground {
  uint32_t width = 0, height = 0;  // the buffer
  // The shadow of the rounded rectangle `shadow_box` with `shadow_radius`.
  std::optional<ShadowSpec> shadow;
  Rect shadow_box;
  float shadow_radius = 0;
  // The root box's rectangle and decoration (paint_box_fill).
  Rect box;
  float radius = 0;
  std::optional<Color> background;
  std::optional<BoxGradient> gradient;
  std::optional<BoxBorder> border;
  friend bool operator==(const FrameBackground&, const FrameBackground&) = default;
};

// The background of `box` as the frame's root: its rectangle and decoration. Takes them out of
// `box`, so that painting the box afterwards leaves them as the background drew them.
FrameBackground take_root_background(LayoutBox& box, uint32_t width, uint32_t height);

// The few most recent backgrounds of one window, within a fixed number of bytes.
class BackgroundCache {
 public:
  // `buffer` becomes the background at its size: copied when it was painted before, else
  // painted and kept.
  void paint(PixelBuffer& buffer, const FrameBackground& background);
  size_t size() const { return entries_.size(); }

 private:
  // GCC 12 reports the swap that moves a found entry to the front (paint's std::rotate) as reading
  // the gradient stops of an entry that has no gradient (-Wmaybe-uninitialized, in the destructor
  // of the swap's temporary, which it places here); the optional holds none to read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
  struct Entry {
    FrameBackground key;
    PixelBuffer pixels;
  };
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  std::vector<Entry> entries_;  // the most recently used first
};

}  // namespace kavelune::ui::draw
