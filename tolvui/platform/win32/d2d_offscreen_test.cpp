// The screenshot mode's Direct2D picture: drawn on the hardware driver or on WARP, read back
// into the pixmap, and the choices around a device that cannot be made.
#include "tolvui/platform/win32/d2d_offscreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "tolvui/fatal.h"
#include "tolvui/platform/win32/d2d_renderer.h"
#include "tolvui/render/software_canvas.h"
#include "tolvui/text/icon_font.h"
#include "tolvui/tolvui_testing.h"

namespace tolvui::platform::win32 {
namespace {

// A red rectangle at logical (4, 4) 20 x 10, drawn at scale 1.5.
struct RedBox final : WindowHandler {
  std::unique_ptr<TextSystem> text = tolvui::testing::fixed_text();
  void paint(RenderTarget& target, uint32_t width, uint32_t height) override {
    EXPECT_EQ(width, 40u);
    EXPECT_EQ(height, 30u);
    EXPECT_FALSE(target.preserves_content());
    EXPECT_EQ(target.retained_pixels(), nullptr);
    target.open_canvas(*text, 1.5f)->fill_rect({4, 4, 20, 10}, Paint::solid(rgba(200, 30, 30)));
  }
  std::optional<IntRect> paint_damage() override { return std::nullopt; }
};

// Fails the calls of the listed kinds for the life of the object.
struct Fail {
  explicit Fail(std::initializer_list<D2dCall> calls) {
    std::vector<D2dCall> list(calls);
    set_d2d_fault_hook([list](D2dCall c) { return std::find(list.begin(), list.end(), c) != list.end() ? E_FAIL : S_OK; });
  }
  ~Fail() { set_d2d_fault_hook(nullptr); }
};

// B, G, R, A of one pixel.
std::array<int, 4> at(const kavelune::ui::draw::PixelBuffer& p, uint32_t x, uint32_t y) {
  const uint8_t* px = p.pixels.data() + (size_t{y} * p.width + x) * 4;
  return {px[0], px[1], px[2], px[3]};
}

TEST(D2dOffscreen, DrawsOnTheHardwareDriverOrElseOnWarpAndReadsTheRowsBack) {
  const bool hardware = d3d11_create_device(D3D_DRIVER_TYPE_HARDWARE).has_value();
  struct Case {
    bool fail_hardware;
    D3D_DRIVER_TYPE want;
  };
  for (const Case c : {Case{false, hardware ? D3D_DRIVER_TYPE_HARDWARE : D3D_DRIVER_TYPE_WARP},
                       Case{true, D3D_DRIVER_TYPE_WARP}}) {
    SCOPED_TRACE(c.fail_hardware ? "hardware refused" : "hardware allowed");
    std::optional<Fail> fail;
    if (c.fail_hardware) fail.emplace(std::initializer_list<D2dCall>{D2dCall::OffscreenHardware});
    auto surface = D2dOffscreen::create(40, 30);
    ASSERT_TRUE(surface) << "WARP is there whenever Direct3D is";
    EXPECT_EQ(surface->driver(), c.want);
    RedBox box;
    kavelune::ui::draw::PixelBuffer pixels(1, 1);
    ASSERT_TRUE(surface->render(box, rgba(255, 255, 255), pixels));
    ASSERT_EQ(pixels.width, 40u);
    ASSERT_EQ(pixels.height, 30u);
    using Px = std::array<int, 4>;
    EXPECT_EQ(at(pixels, 10, 10), (Px{30, 30, 200, 255})) << "inside the box, which covers 6..36 x 6..21";
    EXPECT_EQ(at(pixels, 38, 28), (Px{255, 255, 255, 255})) << "the background";
    EXPECT_EQ(at(pixels, 36, 10), (Px{255, 255, 255, 255})) << "right of the box: rows are not shifted by the pitch";
  }
}

TEST(D2dOffscreen, AFrameThatDoesNotEndKeepsThePreviousPicture) {
  auto surface = D2dOffscreen::create(40, 30);
  ASSERT_TRUE(surface);
  RedBox box;
  kavelune::ui::draw::PixelBuffer pixels(40, 30);
  ASSERT_TRUE(surface->render(box, rgba(255, 255, 255), pixels));
  const auto before = pixels.pixels;
  Fail fail({D2dCall::EndDraw});
  EXPECT_FALSE(surface->render(box, rgba(0, 0, 0), pixels));
  EXPECT_EQ(pixels.pixels, before);
}

// One line of text, dark on white, in the middle of the frame.
struct OneText final : WindowHandler {
  OneText(std::string_view text, float size, float height, float scale, TextSystem& system)
      : text(text), style{.size = size}, height(height), scale(scale), system(system) {}
  std::string text;
  TextStyle style;
  float height, scale;
  TextSystem& system;
  void draw(Canvas& canvas) const {
    canvas.draw_text(text, {2, 1, 96, height}, rgba(20, 20, 20), TextAlign::Start, style);
  }
  void paint(RenderTarget& target, uint32_t, uint32_t) override { draw(*target.open_canvas(system, scale)); }
  std::optional<IntRect> paint_damage() override { return std::nullopt; }
};

// The rows and columns that hold ink: top, bottom (exclusive), left, right (exclusive).
std::array<int, 4> ink_box(const kavelune::ui::draw::PixelBuffer& p) {
  std::array<int, 4> box{int(p.height), 0, int(p.width), 0};
  for (uint32_t y = 0; y < p.height; ++y) {
    for (uint32_t x = 0; x < p.width; ++x) {
      if (at(p, x, y)[1] > 160) continue;
      box = {std::min(box[0], int(y)), std::max(box[1], int(y) + 1), std::min(box[2], int(x)), std::max(box[3], int(x) + 1)};
    }
  }
  return box;
}

// A window paints in software until its Direct2D device is made, then with Direct2D: the two must
// put text on the same pixels, and both must draw the toolkit's icon characters from its icon
// font. Windows only: the Direct2D canvas has no native counterpart (the software half runs in
// the native toolkit tests).
TEST(D2dOffscreen, TextAndIconMarksLandWhereTheSoftwareCanvasPutsThem) {
  auto system = TextSystem::create();
  ASSERT_TRUE(system) << system.error().message;
  for (const float scale : {1.0f, 1.5f}) {
   // Sizes whose device size is whole: at a fractional one GDI's glyphs differ from Direct2D's
   // in shape, not in place.
   for (const float size : {16.0f, 14.0f}) {
    for (const std::string_view text : {std::string_view("控件一览"), kIconCheck, kIconCross}) {
      (*system)->set_scale(scale);
      // A label's box is as tall as its text measures; the shift showed there.
      const float height = float((*system)->measure(text, TextStyle{.size = size}, false, 0).height);
      SCOPED_TRACE(::testing::Message() << "scale " << scale << ", size " << size << ", text U+" << std::hex
                                      << (text.size() == 3 ? ((text[0] & 0x0F) << 12) | ((text[1] & 0x3F) << 6) |
                                                                 (text[2] & 0x3F)
                                                           : 0));
      const uint32_t w = uint32_t(100 * scale), h = uint32_t(30 * scale);
      OneText frame(text, size, height, scale, **system);
      auto surface = D2dOffscreen::create(w, h);
      ASSERT_TRUE(surface);
      kavelune::ui::draw::PixelBuffer gpu(1, 1);
      ASSERT_TRUE(surface->render(frame, rgba(255, 255, 255), gpu));
      kavelune::ui::draw::PixelBuffer soft(w, h);
      std::fill(soft.pixels.begin(), soft.pixels.end(), uint8_t{255});
      {
        SoftwareCanvas canvas(soft, system->get(), scale);
        frame.draw(canvas);
      }
      const auto g = ink_box(gpu), s = ink_box(soft);
      ASSERT_LT(s[0], s[1]) << "the software canvas drew nothing";
      EXPECT_EQ(g[0], s[0]) << "top row of ink";
      EXPECT_EQ(g[1], s[1]) << "bottom row of ink";
      EXPECT_NEAR(g[2], s[2], 1) << "left column of ink";
      EXPECT_NEAR(g[3], s[3], 1) << "right column of ink";
    }
   }
  }
}

// Runs of rows with ink, one a line of text.
int ink_bands(const kavelune::ui::draw::PixelBuffer& p) {
  int bands = 0;
  bool in_band = false;
  for (uint32_t y = 0; y < p.height; ++y) {
    bool ink = false;
    for (uint32_t x = 0; x < p.width && !ink; ++x) ink = at(p, x, y)[1] <= 160;
    if (ink && !in_band) ++bands;
    in_band = ink;
  }
  return bands;
}

// A hint in a box of the width the layout gives it, drawn dark on white.
struct WrappedText final : WindowHandler {
  std::string text;
  TextStyle style;
  RectF box;
  float scale = 1;
  TextSystem* system = nullptr;
  void draw(Canvas& canvas) const { canvas.draw_text(text, box, rgba(20, 20, 20), TextAlign::Start, style); }
  void paint(RenderTarget& target, uint32_t, uint32_t) override { draw(*target.open_canvas(*system, scale)); }
  std::optional<IntRect> paint_damage() override { return std::nullopt; }
};

// A window that falls back from Direct2D to software must not re-wrap its text under the user's
// eyes: both renderers break a text where the window's text system measured it, a box exactly as
// wide as the text's one line included, and measure it alike. Windows only, as above.
TEST(D2dOffscreen, TextBreaksIntoTheSameLinesAsInSoftware) {
  auto system = TextSystem::create();
  ASSERT_TRUE(system) << system.error().message;
  for (const float scale : {1.0f, 1.25f, 1.5f}) {
    (*system)->set_scale(scale);
    for (const std::string_view text : {std::string_view("勾选「用户数据」时，还将一并删除 state.json 与 history.db"),
                                        std::string_view("C:\\Users\\Public\\Kavelune Input\\data 将保留")}) {
      const TextStyle style{.size = 11};
      const TextExtent line = (*system)->measure(text, style, false, 0);
      for (const int32_t width : {line.width, line.width * 3 / 5, line.width / 3}) {
        SCOPED_TRACE(::testing::Message() << "scale " << scale << ", width " << width << " of " << line.width);
        const TextExtent wrapped = (*system)->measure(text, style, true, width);
        const RectF box{2, 1, float(width), float(wrapped.height)};
        const uint32_t w = uint32_t(std::ceil((width + 4) * scale)),
                       h = uint32_t(std::ceil((wrapped.height + 2) * scale));
        WrappedText frame;
        frame.text = std::string(text), frame.style = style, frame.box = box, frame.scale = scale;
        frame.system = system->get();
        auto surface = D2dOffscreen::create(w, h);
        ASSERT_TRUE(surface);
        kavelune::ui::draw::PixelBuffer gpu(1, 1);
        ASSERT_TRUE(surface->render(frame, rgba(255, 255, 255), gpu));
        kavelune::ui::draw::PixelBuffer soft(w, h);
        std::fill(soft.pixels.begin(), soft.pixels.end(), uint8_t{255});
        {
          SoftwareCanvas canvas(soft, system->get(), scale);
          frame.draw(canvas);
          EXPECT_EQ(canvas.measure_text_wrapped(text, style, width), wrapped);
        }
        const auto g = ink_box(gpu), s = ink_box(soft);
        ASSERT_LT(s[0], s[1]) << "the software canvas drew nothing";
        EXPECT_EQ(ink_bands(gpu), ink_bands(soft)) << "the same number of lines";
        // Direct2D's glyph advances differ from GDI's by a few pixels a line; a line broken
        // elsewhere would differ by characters.
        EXPECT_NEAR(g[3], s[3], std::max(4.0, 0.04 * width * scale)) << "the lines break at the same places";
      }
    }
  }
}

[[noreturn]] void throw_fatal(std::string_view message) { throw std::runtime_error(std::string(message)); }

TEST(D2dOffscreen, TheChoiceDecidesWithoutADeviceOrWithNone) {
  EXPECT_FALSE(gpu_offscreen(40, 30, Renderer::Soft));
  EXPECT_FALSE(gpu_offscreen(0, 30, Renderer::Auto));
  EXPECT_FALSE(gpu_offscreen(40, 0, Renderer::Gpu));
  EXPECT_TRUE(gpu_offscreen(40, 30, Renderer::Auto));
  EXPECT_TRUE(gpu_offscreen(40, 30, Renderer::Gpu));

  Fail fail({D2dCall::OffscreenHardware, D2dCall::OffscreenWarp});
  EXPECT_FALSE(gpu_offscreen(40, 30, Renderer::Auto)) << "falls back to the software pixmap";
  set_fatal_hook(throw_fatal);
  try {
    gpu_offscreen(40, 30, Renderer::Gpu);
    ADD_FAILURE() << "Renderer::Gpu without any device must stop";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Renderer::Gpu 要求 GPU 截图"), std::string::npos) << e.what();
  }
  set_fatal_hook(nullptr);
}

}  // namespace
}  // namespace tolvui::platform::win32
