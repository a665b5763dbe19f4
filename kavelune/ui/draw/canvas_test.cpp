/*
 * Draws shapes, gradients, strokes, pictures and shadows into small buffers that start fully
 * transparent, then checks the B, G, R, A bytes left behind. Shapes on whole pixels are compared
 * as character pictures, anti-aliased edges as hex alpha tables, and gradients with a tolerance or
 * by ordering. Shadow masks are kept in a cache that outlives a single test, so tests whose bytes
 * or counts depend on its contents call clear_shadow_cache before drawing. Tables and colours
 * assume premultiplied bytes, so a half transparent colour appears already scaled by its alpha.
 */
#include "kavelune/ui/draw/canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "kavelune/ui/draw/shadow.h"

namespace kavelune::ui::draw {
namespace {

// Pixels as rows of characters: '.' transparent, '#' exactly `full`, '+' anything else.
std::string picture(const PixelBuffer& b, const uint8_t full[4]) {
  std::string out;
  for (uint32_t y = 0; y < b.height; ++y) {
    for (uint32_t x = 0; x < b.width; ++x) {
      const uint8_t* p = b.at(x, y);
      // Clear is tested before exact, so an all-zero `full` would still print as dots. An
      // anti-aliased or off-by-one pixel becomes '+', which makes a single wrong byte visible in
      // the compared string.
      const bool clear = p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
      const bool exact = p[0] == full[0] && p[1] == full[1] && p[2] == full[2] && p[3] == full[3];
      out += clear ? '.' : exact ? '#' : '+';
    }
    out += '\n';
  }
  return out;
}

constexpr Color kRed = rgba(255, 0, 0);
// The bytes kRed leaves in a buffer, in B, G, R, A order. Both constants must change together, or
// the pictures turn to '+'.
constexpr uint8_t kRedBgra[4] = {0, 0, 255, 255};

TEST(Canvas, FillsWholePixelShapesExactly) {
  PixelBuffer b(6, 4);
  fill_rounded_rect(b, 1.4f, 0.6f, 4, 2.2f, kRed, 0);  // rounded to (1, 1, 4, 2)
  EXPECT_EQ(picture(b, kRedBgra),
            "......\n"
            ".####.\n"
            ".####.\n"
            "......\n");

  PixelBuffer half(2, 1);
  // Premultiplied blue at alpha 128 is 255 x 128 / 255 = 128, and over a transparent pixel
  // source-over leaves it as it is, hence equal blue and alpha bytes.
  fill_rounded_rect(half, 0, 0, 2, 1, rgba(0, 0, 255, 128), 0);
  EXPECT_EQ(std::vector<uint8_t>({128, 0, 0, 128, 128, 0, 0, 128}), half.pixels);
}

TEST(Canvas, BorderOfWidthOneIsTheOutermostRing) {
  PixelBuffer b(12, 12);
  // The outer box covers pixels 1 to 10 and the inner one 2 to 9, so the hole is 10 - 2 x 1 = 8
  // pixels each way. That is where the eight middle rows of the wanted picture come from.
  fill_border(b, 1, 1, 10, 10, kRed, 0, 1);
  std::string want = "............\n";
  want += ".##########.\n";
  for (int i = 0; i < 8; ++i) want += ".#........#.\n";
  want += ".##########.\n";
  want += "............\n";
  EXPECT_EQ(picture(b, kRedBgra), want);

  // A border wider than half the box fills it.
  PixelBuffer full(4, 4);
  // The inner box would be 4 - 2 x 3 = -2 pixels wide, which counts as empty, so no hole is cut.
  fill_border(full, 0, 0, 4, 4, kRed, 0, 3);
  EXPECT_EQ(picture(full, kRedBgra), "####\n####\n####\n####\n");
}

TEST(Canvas, RadiusBeyondHalfTheHeightGivesRoundEnds) {
  PixelBuffer capped(20, 8), huge(20, 8);
  // Half the height is 8 / 2 = 4, the largest radius that fits. A radius of 100 must therefore
  // give the same bytes as 4, including on the curves.
  fill_rounded_rect(capped, 0, 0, 20, 8, kRed, 4);
  fill_rounded_rect(huge, 0, 0, 20, 8, kRed, 100);
  EXPECT_EQ(capped, huge);
  EXPECT_EQ(capped.at(0, 0)[3], 0);
  EXPECT_EQ(capped.at(10, 4)[3], 255);
  EXPECT_EQ(capped.at(0, 4)[3] > 0, true);  // the round end touches the left edge mid-height
}

TEST(Canvas, CircleIsSymmetricAndSolidInside) {
  PixelBuffer b(11, 11);
  // The centre 5.5 is the middle of pixel 5, so column x mirrors to 10 - x, and swapping x and y
  // also maps the circle onto itself. The tolerance of 1 leaves room for rounding in the curve and
  // coverage.
  fill_circle(b, 5.5f, 5.5f, 5.5f, kRed);
  EXPECT_EQ(b.at(0, 0)[3], 0);
  EXPECT_EQ(b.at(5, 5)[3], 255);
  for (uint32_t y = 0; y < 11; ++y) {
    for (uint32_t x = 0; x < 11; ++x) {
      EXPECT_NEAR(b.at(x, y)[3], b.at(10 - x, y)[3], 1) << x << "," << y;
      EXPECT_NEAR(b.at(x, y)[3], b.at(y, x)[3], 1) << x << "," << y;  // cubic quarters
    }
  }
}

// Alpha of every pixel in hex, two digits a pixel, one string a row.
std::vector<std::string> alpha_rows(const PixelBuffer& b) {
  std::vector<std::string> rows;
  for (uint32_t y = 0; y < b.height; ++y) {
    std::string row;
    for (uint32_t x = 0; x < b.width; ++x) row += fmt::format("{:02x}", b.at(x, y)[3]);
    rows.push_back(row);
  }
  return rows;
}

// Anti-aliased edges, exactly: the same bytes on every build.
TEST(Canvas, AntiAliasedEdgesMatchTheirGoldenBuffers) {
  PixelBuffer rounded(8, 8);
  // The expected table is not quite symmetric: the top left corner has 8f where the bottom left
  // has 8e. Rows must be taken from real output and not mirrored by hand.
  fill_rounded_rect(rounded, 0, 0, 8, 8, kRed, 3);
  EXPECT_EQ(alpha_rows(rounded), (std::vector<std::string>{
                                     "058ff1fffff18f05", "8fffffffffffff8e", "f1fffffffffffff1",
                                     "ffffffffffffffff", "ffffffffffffffff", "f1fffffffffffff1",
                                     "8fffffffffffff8e", "058ef1fffff18e05"}));
  PixelBuffer circle(8, 8);
  fill_circle(circle, 4, 4, 3.5f, rgba(0, 0, 0));
  EXPECT_EQ(alpha_rows(circle), (std::vector<std::string>{
                                    "0000227474210000", "0065fefffffe6500", "22fefffffffffe21",
                                    "74ffffffffffff74", "74ffffffffffff74", "21fefffffffffe21",
                                    "0065fefffffe6500", "0000217474210000"}));
  // Without this, the mask could come from one an earlier test left in the cache, and the table
  // would no longer pin a mask built from nothing.
  clear_shadow_cache();
  PixelBuffer shadow(10, 10);
  // The 4 by 4 box sits at 3 to 7 in a 10 pixel buffer with no offset, so the blurred table reads
  // the same from left and right, and from top and bottom.
  draw_shadow(shadow, 3, 3, 4, 4, 1, 1, 0, 0, 0, rgba(0, 0, 0));
  EXPECT_EQ(alpha_rows(shadow), (std::vector<std::string>{
                                    "00010205060605020100", "00040b151b1b150b0400",
                                    "020b1e364747361e0b02", "0414365e7b7b5e361404",
                                    "061b477ca1a17c471b06", "061b477ca1a17c471b06",
                                    "0414365e7b7b5e361404", "020b1e364747361e0b02",
                                    "00040b151b1b150b0400", "00010205060605020100"}));
}

TEST(Canvas, DegenerateInputsDrawNothing) {
  struct Case {
    const char* name;
    void (*draw)(PixelBuffer&);
  };
  // The lambdas capture nothing, which lets them convert to the plain function pointer in Case. A
  // width of 0.4 rounds to 0, so it is degenerate only after rounding. The huge path spans the
  // whole buffer on paper, yet is expected to leave it untouched.
  for (const Case& c : std::initializer_list<Case>{
           {"zero width", [](PixelBuffer& b) { fill_rounded_rect(b, 0, 0, 0.4f, 4, kRed, 0); }},
           {"negative height", [](PixelBuffer& b) { fill_rounded_rect(b, 0, 0, 4, -3, kRed, 0); }},
           {"transparent", [](PixelBuffer& b) { fill_rounded_rect(b, 0, 0, 4, 4, rgba(255, 0, 0, 0), 0); }},
           {"border width 0", [](PixelBuffer& b) { fill_border(b, 0, 0, 4, 4, kRed, 0, 0); }},
           {"radius 0 circle", [](PixelBuffer& b) { fill_circle(b, 2, 2, 0, kRed); }},
           {"NaN position", [](PixelBuffer& b) { fill_circle(b, NAN, 2, 2, kRed); }},
           {"huge path", [](PixelBuffer& b) { fill_rounded_rect(b, -3e9f, 0, 6e9f, 4, kRed, 0); }},
           {"transparent shadow", [](PixelBuffer& b) { draw_shadow(b, 0, 0, 4, 4, 0, 2, 0, 1, 1, 0); }},
       }) {
    // A new buffer for each case keeps one case's stray pixels from being blamed on the next.
    PixelBuffer b(4, 4);
    c.draw(b);
    EXPECT_EQ(b, PixelBuffer(4, 4)) << c.name;
  }
  // A buffer whose bytes do not cover its size is left alone.
  PixelBuffer short_buffer(4, 4);
  // A 4 by 4 buffer needs 64 bytes, so with 10 it is unusable. The size check has to come before
  // any pixel is written, since even the second row lies past the end.
  short_buffer.pixels.resize(10);
  fill_rounded_rect(short_buffer, 0, 0, 4, 4, kRed, 0);
  draw_shadow(short_buffer, 0, 0, 4, 4, 0, 2, 0, 1, 1, kRed);
  EXPECT_EQ(short_buffer.pixels, std::vector<uint8_t>(10, 0));
}

TEST(Canvas, EvenOddLeavesTheHoleOfARing) {
  PixelBuffer b(6, 6);
  Path ring;
  ring.add_rect(0, 0, 6, 6);
  // Both rectangles wind the same way, so a point in the inner one has winding number 2. Even-odd
  // sees an even count and leaves a hole, while the non-zero rule below fills it.
  ring.add_rect(2, 2, 2, 2);
  fill_path(b, ring, SolidPaint{kRed}, FillRule::EvenOdd);
  EXPECT_EQ(picture(b, kRedBgra), "######\n######\n##..##\n##..##\n######\n######\n");
  PixelBuffer nonzero(6, 6);
  fill_path(nonzero, ring, SolidPaint{kRed});
  EXPECT_EQ(nonzero.at(2, 2)[3], 255);
}

TEST(Canvas, GradientsRunBetweenTheirEnds) {
  PixelBuffer b(10, 1);
  Path all;
  all.add_rect(0, 0, 10, 1);
  // By pixel centres, pixel 4 lies (4.5 - 2) / 6 = 0.42 along the gradient and pixel 6 lies 0.75
  // along, so red must fall between them.
  fill_path(b, all, LinearPaint{2, 0, 8, 0, {{rgba(255, 0, 0), 0}, {rgba(0, 0, 255), 1}}});
  EXPECT_GE(b.at(0, 0)[2], 250);  // padded with the first colour
  EXPECT_GE(b.at(9, 0)[0], 250);  // and the last
  EXPECT_GT(b.at(4, 0)[2], b.at(6, 0)[2]);
  for (uint32_t x = 0; x < 10; ++x) EXPECT_EQ(b.at(x, 0)[3], 255);

  PixelBuffer r(9, 9);
  Path square;
  square.add_rect(0, 0, 9, 9);
  fill_path(r, square, RadialPaint{4.5f, 4.5f, 4.5f, {{rgba(255, 255, 255), 0}, {rgba(0, 0, 0), 1}}});
  EXPECT_GT(r.at(4, 4)[0], 200);
  // The corner pixel's centre is about 5.7 from the gradient's centre, beyond the radius of 4.5,
  // so it takes the last stop, black.
  EXPECT_EQ(r.at(0, 0)[0], 0);
}

// A gradient far shorter than a pixel, far away from the buffer, or millions of pixels long
// still colours the buffer as a small one would: the fixed-point numbers inside the rasteriser
// would otherwise wrap into stray colours.
TEST(Canvas, TinyFarAndHugeGradientsKeepTheirColours) {
  const std::vector<GradientStop> red_to_blue{{rgba(255, 0, 0), 0}, {rgba(0, 0, 255), 1}};
  struct Case {
    const char* name;
    Paint paint;
    uint8_t left_red, right_red;  // the red byte at (0, 50) and (99, 50); blue is 255 minus it
  };
  // The expected reds follow from where columns 0 and 99 fall. The tiny linear gradient at 50 has
  // one on each side, giving 255 and 0; the distant one starts after both, giving 255 twice. In
  // the long one both sit at about 4e6 / 8e6 = 0.5, giving 128. Both radial cases leave the two
  // points outside the circle, so they are blue.
  for (const Case& c : std::initializer_list<Case>{
           {"linear, a thousandth of a pixel", LinearPaint{50, 0, 50.001f, 0, red_to_blue}, 255, 0},
           {"linear, a million pixels away", LinearPaint{1e6f, 0, 1e6f + 10, 0, red_to_blue}, 255, 255},
           {"linear, eight million pixels long", LinearPaint{-4e6f, 0, 4e6f, 0, red_to_blue}, 128, 128},
           {"radial, a thousandth of a pixel", RadialPaint{50, 50, 0.001f, red_to_blue}, 0, 0},
           {"radial, a million pixels away", RadialPaint{1e6f, 1e6f, 10, red_to_blue}, 0, 0},
       }) {
    PixelBuffer b(100, 100);
    Path all;
    all.add_rect(0, 0, 100, 100);
    fill_path(b, all, c.paint);
    for (const auto& [x, want] : {std::pair{0u, c.left_red}, std::pair{99u, c.right_red}}) {
      EXPECT_NEAR(b.at(x, 50)[2], want, 4) << c.name << " at " << x;
      EXPECT_NEAR(b.at(x, 50)[0], 255 - want, 4) << c.name << " at " << x;
      EXPECT_EQ(b.at(x, 50)[3], 255) << c.name << " at " << x;
    }
  }
}

// A miter limit below 1 is taken as 1: AGG would put the cut of a sharp corner anywhere.
TEST(Canvas, MiterLimitsBelowOneCutAsOne) {
  Path corner;
  corner.move_to(2, 18);
  corner.line_to(10, 4);
  corner.line_to(18, 18);
  // Each leg runs 8 across and 14 down, so the miter ratio is about 16.1 / 8 = 2.02. A limit of 4
  // keeps the point and a limit of 1 cuts it off, which is why the last comparison must differ.
  // The full tip reaches about y = 1, still inside the buffer.
  const auto stroked = [&](float limit) {
    PixelBuffer b(20, 20);
    StrokeStyle style;
    style.width = 3;
    style.miter_limit = limit;
    stroke_path(b, corner, SolidPaint{kRed}, style);
    return b.pixels;
  };
  const auto one = stroked(1);
  EXPECT_TRUE(stroked(0) == one);
  EXPECT_TRUE(stroked(0.5f) == one);
  EXPECT_FALSE(stroked(4) == one) << "a longer limit reaches further";
}

TEST(Canvas, ImagePatternIsCopiedPixelForPixelWithOpacity) {
  const std::vector<uint8_t> src = {10, 20, 30, 40, 200, 100, 50, 255};  // two pixels
  PixelBuffer b(4, 1);
  Path all;
  all.add_rect(0, 0, 4, 1);
  // The picture starts at column 1, so columns 0 and 3 fall outside it and stay clear although the
  // path covers them. The partly transparent pixel keeps its bytes because they are already
  // premultiplied.
  fill_path(b, all, ImagePaint{src.data(), 2, 1, 1, 0, 1});
  EXPECT_EQ(std::vector<uint8_t>({0, 0, 0, 0, 10, 20, 30, 40, 200, 100, 50, 255, 0, 0, 0, 0}), b.pixels);
  PixelBuffer faded(2, 1);
  // Here the picture covers the whole buffer, so nothing but the NaN opacity, taken as 0, can keep
  // it empty.
  fill_path(faded, all, ImagePaint{src.data(), 2, 1, 0, 0, NAN});
  EXPECT_EQ(faded, PixelBuffer(2, 1));
}

TEST(Canvas, MaskBlendsOnlyAboveTheCoverageThreshold) {
  const uint8_t mask[3] = {255, 1, 128};
  PixelBuffer b(3, 1);
  // Alpha 254 puts coverage 1 exactly on the boundary: 1 x 254 does not exceed 254 and is skipped,
  // whereas alpha 255 would let it blend.
  blend_mask(b, mask, 3, 1, 0, 0, rgba(0, 0, 255, 254));
  // 255 x 254 / 255 = 254 of blue; 1 x 254 is below the threshold; 128 x 254 / 255 = 127.
  EXPECT_EQ(std::vector<uint8_t>({254, 0, 0, 254, 0, 0, 0, 0, 127, 0, 0, 127}), b.pixels);
}

TEST(Shadow, WithoutBlurIsTheDisplacedShape) {
  clear_shadow_cache();
  PixelBuffer b(10, 10);
  // The box at 2 to 6 moves by (2, 2) to 4 to 8. With no blur or spread its edges stay hard, so an
  // exact picture can be compared.
  draw_shadow(b, 2, 2, 4, 4, 0, 0, 0, 2, 2, rgba(0, 0, 0));
  const uint8_t black[4] = {0, 0, 0, 255};
  EXPECT_EQ(picture(b, black),
            "..........\n..........\n..........\n..........\n"
            "....####..\n....####..\n....####..\n....####..\n"
            "..........\n..........\n");
}

TEST(Shadow, BlurSpreadsSymmetricallyAndKeepsTheCentre) {
  PixelBuffer b(40, 40);
  // Spread 2 widens the box from 10 to 30 into 8 to 32, still centred on 20, so column i mirrors
  // to 39 - i. Column 6 can be reached by the blur alone.
  draw_shadow(b, 10, 10, 20, 20, 4, 4, 2, 0, 0, rgba(0, 0, 0));
  EXPECT_GE(b.at(20, 20)[3], 250);  // truncating blur passes lose a little
  EXPECT_GT(b.at(6, 20)[3], 0);  // beyond the spread edge at 8
  EXPECT_LT(b.at(6, 20)[3], 128);
  for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(b.at(i, 20)[3], b.at(39 - i, 20)[3]) << i;
}

TEST(Shadow, AMaskMadeFromAnotherWidthIsTheOneBuiltForIt) {
  // Widths that grow and shrink by whole pixels, as a window's does from key to key, and some
  // that cannot be made from the last (a fraction apart, or too narrow for a straight edge).
  const float widths[] = {200, 231, 180, 400, 30, 12, 201.5f, 199.5f, 200};
  for (const float fx : {0.0f, 0.3f}) {
    for (const float radius : {2.0f, 8.0f}) {
      for (const float blur : {3.0f, 14.0f}) {
        // Each mix of position, radius and blur starts with an empty cache, so its first width is
        // built from nothing.
        clear_shadow_cache();
        for (const float w : widths) {
          PixelBuffer kept(500, 150), fresh(500, 150);
          draw_shadow(kept, 40 + fx, 40.25f, w, 60, radius, blur, 1, 0, 3, rgba(15, 23, 42, 41));
          clear_shadow_cache();
          draw_shadow(fresh, 40 + fx, 40.25f, w, 60, radius, blur, 1, 0, 3, rgba(15, 23, 42, 41));
          // The fresh mask is now the only one: the next width is made from it where it can be.
          ASSERT_EQ(kept, fresh) << "width " << w << " x " << fx << " radius " << radius << " blur " << blur;
        }
      }
    }
  }
}

TEST(Shadow, CacheEmptiesAtItsLimitAndHugeThemeNumbersStayBounded) {
  clear_shadow_cache();
  PixelBuffer b(8, 8);
  // Widths 2 to 33 give 32 distinct masks, filling the cache to its limit. Width 40 further down
  // is a new one, so the cache is emptied and then holds that mask alone.
  for (int i = 0; i < 32; ++i) draw_shadow(b, 0, 0, 2 + i, 2, 0, 1, 0, 0, 0, rgba(0, 0, 0));
  EXPECT_EQ(shadow_cache_size(), 32u);
  draw_shadow(b, 0, 0, 2, 2, 0, 1, 0, 0, 0, rgba(0, 0, 0));  // a hit
  EXPECT_EQ(shadow_cache_size(), 32u);
  draw_shadow(b, 0, 0, 40, 2, 0, 1, 0, 0, 0, rgba(0, 0, 0));
  EXPECT_EQ(shadow_cache_size(), 1u);

  // A theme may write any number; a blur, spread or size far past a screen must not allocate
  // a mask to match.
  draw_shadow(b, 0, 0, 4, 4, 0, 1e9f, 1e9f, 0, 0, rgba(0, 0, 0));
  draw_shadow(b, 0, 0, 1e9f, 1e9f, 0, 2, 0, 0, 0, rgba(0, 0, 0));
  draw_shadow(b, 0, 0, 4, 4, 0, NAN, NAN, NAN, 0, rgba(0, 0, 0));
  // The extreme draws above pass by returning; their pixels are not compared.
  SUCCEED();
}

TEST(Canvas, MaskCutsFillsAndShadows) {
  PixelBuffer b(6, 3);
  CoverageMask mask(6, 3);
  // Anti-aliasing is off, so the mask holds plain 0 or 255 and the masked fill can be compared
  // exactly.
  fill_mask(mask, rounded_rect_path(0, 0, 3, 3, 0), {}, false);
  fill_path(b, rounded_rect_path(0, 0, 6, 3, 0), SolidPaint{kRed}, FillRule::NonZero, {}, {&mask, true});
  EXPECT_EQ(picture(b, kRedBgra),
            "###...\n"
            "###...\n"
            "###...\n");
  CoverageMask other(6, 3);
  fill_mask(other, rounded_rect_path(2, 0, 4, 3, 0), {}, false);
  // Columns 0 to 2 multiplied by columns 2 to 5 leave column 2 alone: 255 x 255 / 255 = 255 there,
  // and 0 elsewhere.
  multiply_masks(mask, other);
  PixelBuffer c(6, 3);
  // The temporary coverage vector lives until the end of this statement, long enough for the call
  // to read its pointer.
  blend_mask(c, std::vector<uint8_t>(18, 255).data(), 6, 3, 0, 0, kRed, &mask);
  EXPECT_EQ(picture(c, kRedBgra),
            "..#...\n"
            "..#...\n"
            "..#...\n");
  // Its coverage is all 0, so had it been applied the row would be empty; a full row shows it was
  // passed over.
  CoverageMask wrong(2, 2);  // another size: ignored
  PixelBuffer d(2, 1);
  fill_path(d, rounded_rect_path(0, 0, 2, 1, 0), SolidPaint{kRed}, FillRule::NonZero, {}, {&wrong, true});
  EXPECT_EQ(picture(d, kRedBgra), "##\n");
}

TEST(Canvas, PixmapsThroughATransform) {
  PixelBuffer src(2, 2);
  fill_rounded_rect(src, 0, 0, 1, 2, kRed, 0);  // left column red, right transparent
  PixelBuffer b(4, 4);
  // Doubling maps the centre of buffer column 1 back to 1.5 / 2 = 0.75, in the red column, and
  // that of column 2 to 1.25, in the transparent one.
  draw_pixmap(b, src, {2, 0, 0, 2, 0, 0}, Sampling::Nearest, 1);
  EXPECT_EQ(picture(b, kRedBgra),
            "##..\n"
            "##..\n"
            "##..\n"
            "##..\n");
  PixelBuffer shifted(4, 2);
  // Opacity scales colour and alpha alike in premultiplied bytes: 255 x 0.5 = 127.5, rounded to
  // 128. The shift by one leaves column 0 outside the picture.
  draw_pixmap(shifted, src, {1, 0, 0, 1, 1, 0}, Sampling::Nearest, 0.5f);
  EXPECT_EQ(shifted.at(1, 0)[2], 128);
  EXPECT_EQ(shifted.at(1, 0)[3], 128);
  EXPECT_EQ(shifted.at(0, 0)[3], 0);
  PixelBuffer smooth(4, 4);
  draw_pixmap(smooth, src, {2, 0, 0, 2, 0, 0}, Sampling::Bilinear, 1);
  // The centre of column 2 maps to 1.25, between the source centres 0.5 and 1.5, so about a
  // quarter of the red column's alpha is mixed in.
  const uint8_t edge = smooth.at(2, 1)[3];
  EXPECT_GT(edge, 0) << "bilinear blends across the edge";
  EXPECT_LT(edge, 255);
  PixelBuffer none(2, 2);
  // The matrix has determinant 0, so buffer pixels cannot be mapped back to picture pixels.
  draw_pixmap(none, src, {0, 0, 0, 0, 0, 0}, Sampling::Nearest, 1);  // singular: nothing
  EXPECT_EQ(picture(none, kRedBgra), "..\n..\n");
}

}  // namespace
}  // namespace kavelune::ui::draw
