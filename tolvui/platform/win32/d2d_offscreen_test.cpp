// The screenshot mode's Direct2D picture: drawn on the hardware driver or on WARP, read back
// into the pixmap, and the choices around a device that cannot be made.
#include "tolvui/platform/win32/d2d_offscreen.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tolvui/fatal.h"
#include "tolvui/platform/win32/d2d_renderer.h"
#include "tolvui/testing.h"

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
