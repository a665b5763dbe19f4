// The Direct2D canvas drawn into an offscreen target and read back on the CPU. Direct2D
// antialiases and Wine's rasteriser differs from Windows', so pixels are compared loosely:
// inside shapes, away from their edges.
#include "tolvui/platform/win32/d2d_canvas.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "kavelune/platform/win32/wine_for_test.h"
#include "tolvui/platform/win32/d2d_renderer.h"
#include "tolvui/text/text_system.h"
#include "tolvui/ui/image.h"

namespace tolvui::platform::win32 {
namespace {

// Side in device pixels of both bitmaps and of the CPU copy. A test that draws at scale 2
// therefore has 48 logical units each way.
constexpr uint32_t kSide = 96;

using Bgra = std::array<int, 4>;

// Gives each test fresh resources, a text system and two bitmaps. A test draws through frame(),
// which leaves the result in pixels_, and then probes single device pixels with at() and
// close_to().
class D2dCanvasTest : public ::testing::Test {
 protected:
  // A skip or a failed ASSERT in here keeps the test body from running, so the tests use res_ and
  // text_ without checking them.
  void SetUp() override {
    devices_ = shared_d2d_devices();
    if (!devices_) GTEST_SKIP() << "no hardware Direct3D 11 device here";
    auto res = make_d2d_resources(*devices_->d2d_device.Get(), *devices_->d2d_factory.Get(), *devices_->dwrite.Get());
    ASSERT_TRUE(res);
    res_ = std::move(*res);
    auto text = TextSystem::create();
    ASSERT_TRUE(text) << text.error().message;
    text_ = std::move(*text);
    const auto format = D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED);
    ASSERT_TRUE(SUCCEEDED(res_->context->CreateBitmap(D2D1::SizeU(kSide, kSide), nullptr, 0,
                                                      D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_TARGET, format),
                                                      target_.GetAddressOf())));
    // Direct2D accepts CPU_READ only together with CANNOT_DRAW, so a readable bitmap can't be the
    // target. Hence the second bitmap, of the same size and format because CopyFromBitmap neither
    // scales nor converts.
    ASSERT_TRUE(SUCCEEDED(res_->context->CreateBitmap(
        D2D1::SizeU(kSide, kSide), nullptr, 0,
        D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW, format),
        readback_.GetAddressOf())));
  }

  // Draws one frame at `scale` on white and reads it back.
  template <typename Draw>
  void frame(float scale, Draw draw) {
    res_->context->SetTarget(target_.Get());
    res_->context->BeginDraw();
    res_->context->Clear(D2D1::ColorF(1, 1, 1, 1));
    res_->context->SetTransform(D2D1::Matrix3x2F::Scale(scale, scale));
    {
      // Comes before the canvas so that text is measured for the same scale as the transform just
      // set.
      text_->set_scale(scale);
      // Lives only to the closing brace. Its destructor must pop leftover clips and layers before
      // EndDraw, which reports an error for unbalanced pushes.
      D2dCanvas canvas(*res_, scale, *text_);
      draw(canvas);
    }
    res_->context->SetTransform(D2D1::Matrix3x2F::Identity());
    ASSERT_EQ(res_->context->EndDraw(), S_OK) << "every push was popped";
    res_->context->SetTarget(nullptr);
    ASSERT_TRUE(SUCCEEDED(readback_->CopyFromBitmap(nullptr, target_.Get(), nullptr)));
    D2D1_MAPPED_RECT mapped = {};
    ASSERT_TRUE(SUCCEEDED(readback_->Map(D2D1_MAP_OPTIONS_READ, &mapped)));
    for (uint32_t y = 0; y < kSide; ++y) {
      // Mapped rows lie mapped.pitch bytes apart, which may exceed the 96 * 4 = 384 bytes of
      // pixels in a row, so each row is copied on its own and pixels_ ends up tightly packed.
      std::memcpy(pixels_.data() + y * kSide * 4, mapped.bits + y * mapped.pitch, kSide * 4);
    }
    readback_->Unmap();
  }

  // Channels come back as B, G, R, A. Coordinates are device pixels and must stay below kSide;
  // at(14, 14) reads from byte (14 * 96 + 14) * 4 = 5432.
  Bgra at(uint32_t x, uint32_t y) const {
    const uint8_t* p = pixels_.data() + (y * kSide + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  // Each channel, alpha included, may be off by up to and including the tolerance.
  bool close_to(uint32_t x, uint32_t y, Bgra want, int tolerance = 24) const {
    const Bgra got = at(x, y);
    for (int i = 0; i < 4; ++i) {
      if (std::abs(got[i] - want[i]) > tolerance) return false;
    }
    return true;
  }
  std::string show(uint32_t x, uint32_t y) const {
    const Bgra p = at(x, y);
    return "(" + std::to_string(x) + "," + std::to_string(y) + ") = B" + std::to_string(p[0]) + " G" + std::to_string(p[1]) +
           " R" + std::to_string(p[2]) + " A" + std::to_string(p[3]);
  }

  // Declared first and so destroyed last, after the resources and bitmaps made from these devices.
  std::shared_ptr<SharedD2dDevices> devices_;
  std::unique_ptr<D2dResources> res_;
  std::unique_ptr<TextSystem> text_;  // the canvas measures and breaks lines with it
  Com<ID2D1Bitmap1> target_, readback_;
  std::array<uint8_t, kSide * kSide * 4> pixels_{};
};

// In the byte order of at(), so red has its 255 in the third place.
const Bgra kWhite = {255, 255, 255, 255};
const Bgra kRed = {0, 0, 255, 255};
const Bgra kBlue = {255, 0, 0, 255};

TEST_F(D2dCanvasTest, FillsClipsAndOpacityAtScale) {
  frame(2, [](Canvas& c) {
    c.fill_rect({2, 2, 10, 10}, Paint::solid(rgba(255, 0, 0)));  // device 4..24
    c.save_clip();
    c.push_clip({30, 0, 10, 48});  // device 60..80
    // Spans device 40..120, wider than the clip on both sides: x = 50 and x = 90 are inside the
    // rectangle but outside the clip, x = 70 is inside both.
    c.fill_rect({20, 2, 40, 10}, Paint::solid(rgba(0, 0, 255)));
    c.restore_clip();
    c.push_opacity(0.5f);
    c.fill_rounded_rect({2, 30, 20, 10}, 3, Paint::solid(rgba(0, 0, 255)));  // device 4..44 x 60..80
    c.pop_opacity();
    // Drawn after pop_opacity, so its centre must be full red; an opacity still in force would
    // blend it with the white. The probe at y = 88 is 16 below the centre, past the radius of 12.
    c.fill_circle({36, 36, }, 6, rgba(255, 0, 0));  // device centre (72, 72), radius 12
  });
  EXPECT_TRUE(close_to(14, 14, kRed)) << show(14, 14);
  EXPECT_TRUE(close_to(2, 2, kWhite)) << show(2, 2);
  EXPECT_TRUE(close_to(26, 14, kWhite)) << show(26, 14);
  EXPECT_TRUE(close_to(50, 14, kWhite)) << "clipped away: " << show(50, 14);
  EXPECT_TRUE(close_to(70, 14, kBlue)) << show(70, 14);
  EXPECT_TRUE(close_to(90, 14, kWhite)) << "clipped away: " << show(90, 14);
  // Wine 8 takes opacity layers but draws their content opaque.
  EXPECT_TRUE(close_to(20, 70, {255, 128, 128, 255}) || (kavelune::platform::win32::running_under_wine() && close_to(20, 70, kBlue)))
      << "half blue over white: " << show(20, 70);
  EXPECT_TRUE(close_to(72, 72, kRed)) << show(72, 72);
  EXPECT_TRUE(close_to(72, 88, kWhite)) << show(72, 88);
}

TEST_F(D2dCanvasTest, GradientsAndBorders) {
  frame(1, [](Canvas& c) {
    Paint horizontal;
    horizontal.colour = rgba(0, 255, 0);
    // The end points are fractions of the filled box, here from its left edge to its right. Over
    // 96 pixels, x = 48 is half way, where red and blue are each about 128. The green of the paint
    // would show if the gradient were ignored.
    horizontal.gradient = CanvasGradient{CanvasGradient::Kind::Linear, 0, 0, 1, 0,
                                         {{0, rgba(255, 0, 0)}, {1, rgba(0, 0, 255)}}};
    c.fill_rect({0, 0, 96, 20}, horizontal);
    Paint one_stop = horizontal;
    // The stop that remains is red and the paint is green, so the probe tells which of them was
    // used.
    one_stop.gradient->stops.resize(1);
    c.fill_rect({0, 30, 20, 20}, one_stop);  // one stop: the paint's colour
    // A border wider than half the box fills it.
    c.stroke_rounded_rect({40, 30, 20, 20}, 4, 30, Paint::solid(rgba(0, 0, 255)));
    c.stroke_rounded_rect({70, 30, 20, 20}, 0, 2, Paint::solid(rgba(255, 0, 0)));
  });
  EXPECT_TRUE(close_to(2, 10, kRed, 40)) << show(2, 10);
  EXPECT_TRUE(close_to(93, 10, kBlue, 40)) << show(93, 10);
  EXPECT_TRUE(close_to(48, 10, {128, 0, 128, 255}, 40)) << "half way: " << show(48, 10);
  EXPECT_TRUE(close_to(10, 40, {0, 255, 0, 255})) << show(10, 40);
  EXPECT_TRUE(close_to(50, 40, kBlue)) << show(50, 40);
  EXPECT_TRUE(close_to(70, 40, kRed, 60)) << "the border's inner pixel column: " << show(70, 40);
  EXPECT_TRUE(close_to(80, 40, kWhite)) << "the inside stays: " << show(80, 40);
}

TEST_F(D2dCanvasTest, ShadowsImagesAndText) {
  DecodedImage decoded;
  decoded.width = 2, decoded.height = 2;
  // R, G, B, A, top row first: red, blue, then blue, red. Stretched to 40 x 40 at (50, 4), each
  // source pixel covers 20 x 20, and the probes keep well away from the seams at x = 70 and y =
  // 24, where filtering may mix the colours.
  decoded.rgba = {255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255};
  const auto image = Image::from_rgba(decoded);
  ASSERT_TRUE(image);
  TextStyle style;
  style.size = 16;
  frame(1, [&](Canvas& c) {
    // The box ends at y = 30 and the margin at 42, so y = 32 must be tinted and y = 45 must still
    // be white.
    c.draw_shadow({10, 10, 20, 20}, 0, 4, rgba(0, 0, 0, 255), 4);  // margin 12
    c.draw_image(*image, {50, 4, 40, 40}, ImageFit::Fill, 0, 1);
    c.draw_text("Hi", {4, 60, 80, 30}, rgba(0, 0, 0), TextAlign::Start, style);
    // Still pushed when the canvas ends.
    c.push_clip({0, 0, 96, 96});
    // A layer between two clips: the destructor has to undo them in reverse order, each with the
    // pop of its own kind, or the EndDraw check in frame() fails.
    c.push_opacity(0.5f);
    c.push_clip({0, 0, 50, 50});
  });
  EXPECT_LT(at(20, 20)[0], 60) << "the shadow's core is dark (on Wine through the CPU blur): " << show(20, 20);
  EXPECT_LT(at(20, 32)[0], 250) << "it spreads past the box: " << show(20, 32);
  EXPECT_TRUE(close_to(20, 45, kWhite, 4)) << "and ends within its margin: " << show(20, 45);
  EXPECT_TRUE(close_to(55, 10, kRed)) << show(55, 10);
  EXPECT_TRUE(close_to(85, 10, kBlue)) << show(85, 10);
  EXPECT_TRUE(close_to(55, 38, kBlue)) << show(55, 38);
  int dark = 0;
  for (uint32_t y = 60; y < 90; ++y) {
    // Counts dark pixels instead of comparing glyphs, whose shapes depend on the font and
    // rasteriser.
    for (uint32_t x = 4; x < 40; ++x) dark += at(x, y)[1] < 128;
  }
  EXPECT_GT(dark, 10) << "the text left ink";
  if (res_->shadow_effect_unusable) std::printf("[ note ] the Shadow effect is unusable here; shadows are blurred on the CPU\n");
}

TEST_F(D2dCanvasTest, MeasuresText) {
  TextStyle style;
  style.size = 20;
  frame(1, [&](Canvas& c) {
    const TextExtent empty = c.measure_text("", style);
    // Empty text has no width but keeps a height, here equal to the style's size of 20.
    EXPECT_EQ(empty, (TextExtent{0, 20}));
    const TextExtent one = c.measure_text("Hello", style);
    EXPECT_GT(one.width, 20);
    EXPECT_GT(one.height, 15);
    // One "Hello" is wider than 20, so four of them can't fit in 60 and at least two lines are
    // needed.
    const TextExtent wrapped = c.measure_text_wrapped("Hello Hello Hello Hello", style, 60);
    EXPECT_LE(wrapped.width, 60);
    EXPECT_GE(wrapped.height, 2 * one.height);
    const TextBaseline base = c.text_baseline("Hello", style);
    EXPECT_GT(base.ascent, base.descent);
    EXPECT_GT(base.descent, 0);
  });
  // This frame draws no text, so measuring and baseline queries alone must have filled the cache.
  EXPECT_FALSE(res_->layouts.empty()) << "layouts are cached";
}

}  // namespace
}  // namespace tolvui::platform::win32
