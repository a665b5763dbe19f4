#include "tolvui/platform/win32/software_presenter.h"

#include <gtest/gtest.h>

#include "tolvui/platform/win32/test_window.h"

namespace tolvui::platform::win32 {
namespace {

namespace draw = kavelune::ui::draw;

// Paints a blue square at (10, 10, 20, 20) straight into the pixmap and reports it as damage
// (or none, for a full frame).
struct SquarePainter final : WindowHandler {
  std::optional<IntRect> damage;
  int paints = 0;
  uint32_t width = 0, height = 0;
  void paint(RenderTarget& target, uint32_t w, uint32_t h) override {
    ++paints;
    width = w, height = h;
    draw::PixelBuffer* pixmap = target.retained_pixels();
    ASSERT_TRUE(pixmap);
    EXPECT_TRUE(target.preserves_content());
    for (uint32_t y = 10; y < 30; ++y) {
      for (uint32_t x = 10; x < 30; ++x) {
        uint8_t* p = pixmap->at(x, y);
        p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;  // B, G, R, A
      }
    }
  }
  std::optional<IntRect> paint_damage() override { return damage; }
};

COLORREF screen_pixel(HWND window, int x, int y) {
  HDC dc = GetDC(window);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return c;
}

TEST(SoftwarePresenter, FirstFrameFillsPaintsAndCopiesEveryRow) {
  testing::TestWindow window(120, 80);
  ASSERT_TRUE(window.hwnd);
  SoftwarePresenter presenter;
  SquarePainter painter;
  painter.damage = IntRect{10, 10, 20, 20};  // ignored: the first frame is full
  EXPECT_FALSE(presenter.render(window.hwnd, rgba(0, 200, 0), painter));
  EXPECT_EQ(painter.paints, 1);
  EXPECT_EQ(painter.width, 120u);
  EXPECT_EQ(painter.height, 80u);
  EXPECT_FALSE(presenter.full_repaint_pending());
  EXPECT_FALSE(window.invalid()) << "painting validates";
  const uint8_t* corner = presenter.pixmap().at(100, 70);
  EXPECT_EQ((std::array<uint8_t, 4>{corner[0], corner[1], corner[2], corner[3]}), (std::array<uint8_t, 4>{0, 200, 0, 255}));
  EXPECT_EQ(screen_pixel(window.hwnd, 100, 70), RGB(0, 200, 0));
  EXPECT_EQ(screen_pixel(window.hwnd, 15, 15), RGB(0, 0, 255));
}

TEST(SoftwarePresenter, KeepsThePixmapForTheSameSizeAndClampsToOnePixel) {
  SoftwarePresenter presenter;
  presenter.resize(40, 30);
  EXPECT_TRUE(presenter.full_repaint_pending());
  const_cast<draw::PixelBuffer&>(presenter.pixmap()).pixels[0] = 77;
  presenter.resize(40, 30);
  EXPECT_EQ(presenter.pixmap().pixels[0], 77) << "same size keeps the contents";
  presenter.resize(0, 0);
  EXPECT_EQ(presenter.pixmap().width, 1u);
  EXPECT_EQ(presenter.pixmap().height, 1u);
}

TEST(SoftwarePresenter, APartialFrameCopiesTheDamageAndTheUncoveredRows) {
  testing::TestWindow window(120, 80);
  SoftwarePresenter presenter;
  SquarePainter painter;
  presenter.render(window.hwnd, rgba(255, 255, 255), painter);
  // Paint a red row at y = 60 behind the window's back: it reaches the screen only when the
  // system marks it invalid.
  auto& pixmap = const_cast<draw::PixelBuffer&>(presenter.pixmap());
  for (uint32_t x = 0; x < 120; ++x) pixmap.at(x, 60)[0] = 0, pixmap.at(x, 60)[1] = 0;
  painter.damage = IntRect{10, 10, 20, 20};
  presenter.render(window.hwnd, rgba(255, 255, 255), painter);
  EXPECT_EQ(screen_pixel(window.hwnd, 50, 60), RGB(255, 255, 255)) << "row 60 was neither damaged nor invalid";
  RECT uncovered = {0, 55, 120, 65};
  InvalidateRect(window.hwnd, &uncovered, FALSE);
  presenter.render(window.hwnd, rgba(255, 255, 255), painter);
  EXPECT_EQ(screen_pixel(window.hwnd, 50, 60), RGB(255, 0, 0)) << "the invalid row is copied from the pixmap";
  EXPECT_FALSE(window.invalid());
}

TEST(SoftwarePresenter, AMinimisedWindowOnlyValidates) {
  testing::TestWindow window(120, 80);
  ShowWindow(window.hwnd, SW_MINIMIZE);
  testing::TestWindow::pump();
  if (window.client().cx > 0) GTEST_SKIP() << "this window manager keeps a client area when minimised";
  SoftwarePresenter presenter;
  SquarePainter painter;
  InvalidateRect(window.hwnd, nullptr, FALSE);
  EXPECT_FALSE(presenter.render(window.hwnd, 0, painter));
  EXPECT_EQ(painter.paints, 0);
  EXPECT_FALSE(window.invalid());
}

}  // namespace
}  // namespace tolvui::platform::win32
