/*
 * Holds the background cache to one standard: whichever way it makes a frame, by full painting, by
 * copying a kept one or by stretching one of another width, the pixels equal those painted
 * directly. Each test starts from an empty cache, and two of them also check how many entries stay
 * in it.
 */
#include "kavelune/ui/draw/frame_background.h"

#include <gtest/gtest.h>

#include "kavelune/ui/draw/canvas.h"
#include "kavelune/ui/draw/shadow.h"

namespace kavelune::ui::draw {
namespace {

// Shadow box and root box are the same rectangle, 20 pixels narrower than the buffer. Two results
// with the same border therefore differ in width alone, which is what lets the cache make one from
// the other.
FrameBackground window_background(uint32_t width, Color border) {
  FrameBackground b;
  b.width = width;
  b.height = 60;
  b.shadow = ShadowSpec{.offset_y = 3, .blur = 6, .color = rgba(15, 23, 42, 41)};
  b.shadow_box = {10, 8, float(width) - 20, 40};
  b.shadow_radius = 8;
  b.box = b.shadow_box;
  b.radius = 8;
  b.background = rgba(255, 255, 255, 250);
  b.border = BoxBorder{border, 1};
  return b;
}

// What a frame without the cache paints: a cleared buffer, the shadow, the root's fill.
PixelBuffer painted_directly(const FrameBackground& b) {
  PixelBuffer out(b.width, b.height);
  const ShadowSpec& s = *b.shadow;
  draw_shadow(out, b.shadow_box.x, b.shadow_box.y, b.shadow_box.width, b.shadow_box.height, b.shadow_radius, s.blur,
              s.spread, s.offset_x + s.spread_offset_x, s.offset_y + s.spread_offset_y, s.color);
  LayoutBox root;
  root.rect = b.box;
  root.radius = b.radius;
  root.background = b.background;
  root.border = b.border;
  paint_box_fill(root, out);
  return out;
}

TEST(BackgroundCache, KeptPixelsAreThePaintedOnesForExactlyTheirKey) {
  BackgroundCache cache;
  const FrameBackground grey = window_background(120, rgba(200, 200, 200, 200));
  const FrameBackground blue = window_background(120, rgba(0, 0, 255, 255));
  const PixelBuffer want_grey = painted_directly(grey);

  PixelBuffer frame;
  cache.paint(frame, grey);
  EXPECT_EQ(frame, want_grey);
  // The next frame's text went over it; a frame with another border must not get these pixels.
  fill_rounded_rect(frame, 20, 20, 30, 10, rgba(0, 0, 0), 0);
  // Same size, other border: the key differs in more than width, so this has to be a full
  // painting.
  cache.paint(frame, blue);
  EXPECT_EQ(frame, painted_directly(blue));
  EXPECT_EQ(cache.size(), 2u);

  // Back to the first look, into a buffer of another size holding an old frame: a clean copy.
  PixelBuffer dirty(300, 10);
  fill_rounded_rect(dirty, 0, 0, 300, 10, rgba(9, 9, 9), 0);
  cache.paint(dirty, grey);
  EXPECT_EQ(dirty, want_grey);
  EXPECT_EQ(cache.size(), 2u) << "a hit keeps no second copy";
}

TEST(BackgroundCache, KeepsAFewRecentSizesWithinItsBytes) {
  BackgroundCache cache;
  PixelBuffer frame;
  // Twelve widths, 100 to 111, go in; the entry count is capped at eight, so the four used longest
  // ago drop out.
  for (uint32_t w = 100; w < 112; ++w) cache.paint(frame, window_background(w, rgba(200, 200, 200, 200)));
  EXPECT_EQ(cache.size(), 8u);
  // A frame too big to keep is painted all the same and pushes nothing out.
  FrameBackground huge = window_background(4000, rgba(200, 200, 200, 200));
  // 4000 x 2400 x 4 is 38,400,000 bytes, over the cache's 32 MiB (33,554,432).
  huge.height = 2400;
  cache.paint(frame, huge);
  EXPECT_EQ(frame.width, 4000u);
  EXPECT_EQ(frame.pixels.size(), size_t{4000} * 2400 * 4);
  EXPECT_EQ(cache.size(), 8u);
}

TEST(BackgroundCache, AnotherWidthMadeFromAKeptOneIsThePaintedOne) {
  struct Look {
    const char* name;
    ShadowSpec shadow;
    float radius;
    float border;
  };
  for (const Look& look : {Look{"plain", {.offset_y = 3, .blur = 6, .color = rgba(15, 23, 42, 41)}, 8, 1},
                           Look{"offset and spread", {.offset_x = -5, .offset_y = 2, .blur = 14, .spread = 3,
                                                      .spread_offset_x = 2, .color = rgba(0, 0, 0, 115)}, 12, 2},
                           Look{"square, no blur", {.offset_x = 4, .offset_y = 4, .color = rgba(0, 0, 0, 200)}, 0, 1}}) {
    // The plain look at 200 has columns 63 to 136 alike: 150 can be cut from it, while 60 would
    // need 140 columns removed and is painted in full. At 90 the blur leaves that look no such
    // stretch, so it is painted in full for every target.
    for (const uint32_t from : {200u, 90u}) {
      for (const uint32_t to : {201u, 260u, 640u, 199u, 150u, 60u, 40u}) {
        SCOPED_TRACE(testing::Message() << look.name << " " << from << " -> " << to);
        const auto background = [&](uint32_t width) {
          FrameBackground b = window_background(width, rgba(200, 200, 200, 200));
          b.shadow = look.shadow;
          b.shadow_radius = b.radius = look.radius;
          b.border->width = look.border;
          return b;
        };
        // A new cache for each pair leaves the first width as the one entry the second can be made
        // from.
        BackgroundCache cache;
        PixelBuffer frame;
        cache.paint(frame, background(from));
        cache.paint(frame, background(to));
        EXPECT_EQ(frame, painted_directly(background(to)));
      }
    }
  }
}

}  // namespace
}  // namespace kavelune::ui::draw
