// The software canvas on exact buffers (no text), its bounds on nesting and pixmaps, and the
// profile line.
#include <gtest/gtest.h>

#include "kavelune/ui/draw/path.h"
#include "tolvui/render/prof.h"
#include "tolvui/render/software_canvas.h"

namespace tolvui {
namespace {

namespace draw = kavelune::ui::draw;

// Opaque blue reads 0xFF0000FF whatever the host's byte order, because the word is built by
// shifts.
uint32_t px(const draw::PixelBuffer& b, uint32_t x, uint32_t y) {
  const uint8_t* p = b.at(x, y);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
constexpr uint32_t kRedBgra = 0xFFFF0000u;  // B 0, G 0, R 255, A 255 read as a little-endian word

TEST(SoftwareCanvas, FillsSnapToDevicePixelsAtScaleAndOrigin) {
  draw::PixelBuffer b(8, 8);
  {
    SoftwareCanvas c(b, nullptr, 2.0f, 10, 10);  // logical (10, 10) is pixel (0, 0)
    // Logical x 11 less origin 10, times 2, is pixel 2, and width 2 is 4 pixels, so columns 2 to 5
    // fill; height 1 gives rows 2 and 3.
    c.fill_rect({11, 11, 2, 1}, Paint::solid(rgba(255, 0, 0)));
  }
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      const bool in = x >= 2 && x < 6 && y >= 2 && y < 4;
      EXPECT_EQ(px(b, x, y), in ? kRedBgra : 0u) << x << "," << y;
    }
  }
  SoftwareCanvas c(b, nullptr, 2.0f, 10, 10);
  // 8 pixels at scale 2 are 4 logical units from 10; the bounds reach one unit further on each
  // side, so 9 to 15.
  EXPECT_EQ(c.dirty_bounds(), (IntRect{9, 9, 6, 6}));
}

TEST(SoftwareCanvas, ClipAndOpacityLayer) {
  draw::PixelBuffer b(10, 10);
  SoftwareCanvas c(b, nullptr, 1.0f);
  c.save_clip();
  c.push_clip({0, 0, 5, 10});
  c.push_opacity(0.5f);
  c.fill_rect({0, 0, 10, 10}, Paint::solid(rgba(255, 0, 0)));
  c.pop_opacity();
  c.restore_clip();
  EXPECT_EQ(c.clip_depth(), 0u);
  const uint8_t* in = b.at(2, 2);
  // Half of 255 is 127.5, stored as 128. Red equals alpha because the pixels are premultiplied.
  EXPECT_EQ(in[2], 128);
  EXPECT_EQ(in[3], 128);
  EXPECT_EQ(px(b, 7, 2), 0u) << "outside the clip";
  c.restore_clip();  // nothing saved: nothing happens
  c.pop_opacity();   // no layer: nothing happens
}

// An opaque box inside clips takes the plain-box path; its pixels must be the rasteriser's,
// masked by the clip, at every scale and origin (a partial frame's).
TEST(SoftwareCanvas, ClippedBoxesEqualTheMaskedRasteriser) {
  struct Case {
    float scale;
    int32_t ox, oy;
    RectF box;
    IntRect outer, inner;  // the second clip is pushed inside the first
  };
  for (const Case& c : std::initializer_list<Case>{
           {1.0f, 0, 0, {2, 3, 30, 9}, {5, 0, 12, 40}, {0, 0, 40, 40}},
           {1.25f, 0, 0, {1.3f, 2.6f, 17.1f, 11.7f}, {3, 3, 13, 9}, {0, 5, 40, 40}},
           {2.0f, 3, 5, {4, 6, 11, 7}, {5, 5, 6, 20}, {2, 8, 30, 3}},
           {1.25f, 1, 2, {0, 0, 40, 40}, {2, 3, 7, 5}, {4, 4, 1, 1}},
           {1.0f, 0, 0, {2, 3, 30, 9}, {50, 50, 5, 5}, {0, 0, 40, 40}},  // the clip is off the buffer
       }) {
    draw::PixelBuffer under(32, 28);
    // A varied background exposes a pixel wrongly touched or wrongly skipped, which a flat one
    // could hide.
    for (size_t i = 0; i < under.pixels.size(); ++i) under.pixels[i] = uint8_t(i * 37 % 251);
    // With alpha at 255 each colour byte is a valid premultiplied value, since none may exceed its
    // alpha.
    for (size_t i = 3; i < under.pixels.size(); i += 4) under.pixels[i] = 255;
    const uint32_t colour = rgba(10, 200, 90);

    draw::PixelBuffer got = under;
    {
      SoftwareCanvas canvas(got, nullptr, c.scale, c.ox, c.oy);
      canvas.push_clip(RectF::of(c.outer));
      canvas.push_clip(RectF::of(c.inner));
      canvas.fill_rect(c.box, Paint::solid(colour));
    }

    draw::PixelBuffer want = under;
    // In the third case the clips meet in {5, 8, 6, 3}; less the origin (3, 5) that is {2, 3, 6,
    // 3}, and at scale 2 the device box is {4, 6, 12, 6}.
    const IntRect clip = intersect_rect(c.outer, c.inner);
    const IntRect d = snap_to_device({clip.x - c.ox, clip.y - c.oy, clip.w, clip.h}, c.scale);
    draw::CoverageMask mask(want.width, want.height);
    if (d.w > 0 && d.h > 0) {
      draw::fill_mask(mask, draw::rounded_rect_path(float(d.x), float(d.y), float(d.w), float(d.h), 0), {}, false);
    }
    // Snapping matters at fractional scales: in the second case the left edge 1.3 falls at 1.625
    // device pixels and would cover its column only in part.
    const RectF sb = snap_rect(c.box, c.scale);
    // Scales, then shifts by the scaled origin: in the third case x 4 maps to 4 * 2 - 3 * 2 =
    // pixel 2.
    const draw::Transform t{c.scale, 0, 0, c.scale, -float(c.ox) * c.scale, -float(c.oy) * c.scale};
    draw::fill_path(want, draw::rounded_rect_path(sb.x, sb.y, sb.w, sb.h, 0), draw::SolidPaint{colour},
                    draw::FillRule::NonZero, t, {&mask, true});
    EXPECT_TRUE(got == want) << "scale " << c.scale << " box at " << c.box.x << "," << c.box.y;
  }
}

TEST(SoftwareCanvas, NestingStopsAt32AndStaysBalanced) {
  draw::PixelBuffer b(4, 4);
  SoftwareCanvas c(b, nullptr, 1.0f);
  for (int i = 0; i < 40; ++i) c.push_opacity(1.0f);
  // 32 pushes make layers and 8 are only counted; this depth includes both, while the clip depth
  // below counts held clips alone.
  EXPECT_EQ(c.layer_depth(), 40u);
  for (int i = 0; i < 40; ++i) c.push_clip({0, 0, 4, 4});
  EXPECT_EQ(c.clip_depth(), kMaxCanvasNesting);
  for (int i = 0; i < 40; ++i) c.pop_opacity();
  EXPECT_EQ(c.layer_depth(), 0u);
  // The 32 clips are still in force, but each covers the whole 4 x 4 buffer, so they do not hide
  // the fill.
  c.fill_rect({0, 0, 4, 4}, Paint::solid(rgba(255, 0, 0)));
  EXPECT_EQ(px(b, 1, 1), kRedBgra) << "drawing lands on the target again";
}

TEST(SoftwareCanvas, BordersGradientsAndShadows) {
  draw::PixelBuffer b(20, 20);
  SoftwareCanvas c(b, nullptr, 1.0f);
  c.stroke_rounded_rect({0, 0, 6, 6}, 0, 100, Paint::solid(rgba(255, 0, 0)));
  EXPECT_EQ(px(b, 3, 3), kRedBgra) << "a border wider than half the box fills it";
  Paint one = Paint::solid(rgba(0, 0, 255));
  // The stop is red and the paint itself blue, so the pixel tells which of the two was used.
  one.gradient = CanvasGradient{CanvasGradient::Kind::Linear, 0, 0, 1, 0, {{0, rgba(255, 0, 0)}}};
  c.fill_rect({10, 0, 4, 4}, one);
  EXPECT_EQ(px(b, 11, 1), 0xFF0000FFu) << "one stop: the paint's colour";
  draw::PixelBuffer s(40, 40);
  SoftwareCanvas sc(s, nullptr, 1.0f);
  sc.draw_shadow({10, 10, 10, 10}, 0, 0, rgba(0, 0, 0, 255), 0);
  // With no blur and no offset the shadow is the box itself, 10 to 20 each way.
  EXPECT_EQ(s.at(15, 15)[3], 255);
  EXPECT_EQ(s.at(5, 5)[3], 0);
  sc.draw_shadow({0, 0, 9000, 10}, 0, 4, rgba(0, 0, 0, 255), 0);  // too wide: not drawn
}

TEST(SoftwareCanvas, PixmapBounds) {
  // 16384 * 4096 * 4 bytes is exactly 256 MiB, so the byte bound is inclusive.
  EXPECT_TRUE(make_pixmap(16384, 4096).has_value());
  // 16385 x 1 is only 65540 bytes, so the side bound alone must refuse it; 16384 x 4097 keeps to
  // the side bound and is one row over the byte bound.
  for (const auto& [w, h] : std::initializer_list<std::pair<uint32_t, uint32_t>>{{16385, 1}, {1, 16385}, {16384, 4097}, {0, 5}}) {
    const auto p = make_pixmap(w, h);
    ASSERT_FALSE(p.has_value()) << w << "x" << h;
    EXPECT_EQ(p.error().message, "分配 pixmap 失败");
  }
}

TEST(Prof, LineSortsByTimeAndResets) {
  set_prof_switches_for_test(true, false);
  const auto t0 = prof_start();
  ASSERT_TRUE(t0.has_value());
  // Backdating the start makes each total at least the given time. Fill is recorded first but is
  // shorter, so text leading the line shows the sort.
  prof_record(ProfKind::Fill, *t0 - std::chrono::microseconds(520));
  prof_record(ProfKind::Text, *t0 - std::chrono::microseconds(1800));
  // The totals include the time since the start, so only the order and the form are fixed.
  const std::string line = prof_take_line("partial", 3.25);
  EXPECT_TRUE(line.starts_with("[prof] partial 3.25ms  text ")) << line;
  EXPECT_NE(line.find("ms(1)  fill "), std::string::npos) << line;
  EXPECT_TRUE(line.ends_with("ms(1)")) << line;
  EXPECT_EQ(prof_take_line("full", 1.0), "[prof] full 1.00ms  ");
  set_prof_switches_for_test(false, false);
}

}  // namespace
}  // namespace tolvui
