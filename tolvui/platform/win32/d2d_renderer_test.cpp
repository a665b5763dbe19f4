/*
 * Drives the Direct2D renderer on test windows with a hardware device, faking device loss and
 * failed device creation through the thread's fault hook. The tests share one thread's device set,
 * which outlives each of them, so generations are compared with an earlier reading and never with
 * fixed numbers. A loss is injected in a narrow scope; once that scope has cleared the hook, the
 * next render can rebuild with real results.
 */
#include "tolvui/platform/win32/d2d_renderer.h"

#include <gtest/gtest.h>

#include "tolvui/platform/win32/test_window.h"
#include "tolvui/tolvui_testing.h"

namespace tolvui::platform::win32 {
namespace {

// Fills a rectangle through the frame's canvas.
struct FillPainter final : WindowHandler {
  std::unique_ptr<TextSystem> text = tolvui::testing::fixed_text();
  int paints = 0;
  // Runs between the renderer's BeginDraw and EndDraw. A failed ASSERT_TRUE returns from this
  // method only, so the renderer still finishes and presents the frame.
  void paint(RenderTarget& target, uint32_t, uint32_t) override {
    ++paints;
    EXPECT_FALSE(target.preserves_content());
    EXPECT_EQ(target.retained_pixels(), nullptr);
    auto canvas = target.open_canvas(*text, 1.5f);
    ASSERT_TRUE(canvas);
    EXPECT_FLOAT_EQ(canvas->scale(), 1.5f);
    canvas->fill_rect({4, 4, 20, 10}, Paint::solid(rgba(200, 30, 30)));
  }
  std::optional<IntRect> paint_damage() override { return std::nullopt; }
};

// Injects `result` into every call of one kind for the life of the object.
struct InjectLoss {
  // S_OK for the other calls keeps their real results. With EndDraw, Present and ResizeBuffers the
  // real call has already run when its result is replaced; CreateDevice is asked beforehand, so a
  // failure there means no device is made.
  InjectLoss(D2dCall which, HRESULT result) {
    set_d2d_fault_hook([which, result](D2dCall call) { return call == which ? result : S_OK; });
  }
  // Clears the hook instead of restoring an earlier one, so two of these must not overlap: the end
  // of the inner one would switch off the outer one too.
  ~InjectLoss() { set_d2d_fault_hook(nullptr); }
};

class D2dRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes a set when an earlier test left the thread without one, as the test of three failed
    // rebuilds does. A skip here also skips the test body.
    if (!shared_d2d_devices()) GTEST_SKIP() << "no hardware Direct3D 11 device here";
  }
};

TEST_F(D2dRendererTest, RendersAndValidates) {
  testing::TestWindow window(160, 100);
  auto renderer = d2d_renderer_new(window.hwnd, 160, 100);
  ASSERT_TRUE(renderer);
  FillPainter painter;
  InvalidateRect(window.hwnd, nullptr, FALSE);
  // False means that the window goes on using Direct2D, not that the frame failed; true is the
  // request to stop.
  EXPECT_FALSE(renderer->render(window.hwnd, rgba(255, 255, 255), painter));
  EXPECT_EQ(painter.paints, 1);
  EXPECT_FALSE(window.invalid());
  renderer->resize(0, 0);  // buffers of at least 1 x 1
  renderer->resize(200, 120);
  EXPECT_FALSE(renderer->device_lost());
  EXPECT_FALSE(renderer->render(window.hwnd, rgba(255, 255, 255), painter));
  EXPECT_EQ(painter.paints, 2);
  EXPECT_TRUE(d2d_renderer_new(window.hwnd, 0, 0)) << "a window of no size gets a 1 x 1 swap chain";
}

// Each case ends with a working renderer on a new set, which is the starting point of the next
// case.
TEST_F(D2dRendererTest, LossAtEachStepRebuildsOnTheNextFrame) {
  testing::TestWindow window(160, 100);
  auto renderer = d2d_renderer_new(window.hwnd, 160, 100);
  ASSERT_TRUE(renderer);
  FillPainter painter;
  struct Case {
    D2dCall call;
    HRESULT result;
  };
  for (const auto& c : {Case{D2dCall::Present, DXGI_ERROR_DEVICE_REMOVED}, Case{D2dCall::EndDraw, HRESULT(D2DERR_RECREATE_TARGET)},
                        Case{D2dCall::ResizeBuffers, DXGI_ERROR_DEVICE_RESET}}) {
    const uint64_t before = renderer->generation();
    // Needed for the resize case as well: resize neither validates nor invalidates, so the window
    // is still invalid afterwards only because of this call.
    InvalidateRect(window.hwnd, nullptr, FALSE);
    {
      InjectLoss loss(c.call, c.result);
      if (c.call == D2dCall::ResizeBuffers) {
        renderer->resize(150, 90);
      } else {
        EXPECT_FALSE(renderer->render(window.hwnd, 0xFFFFFFFF, painter));
      }
    }
    EXPECT_TRUE(renderer->device_lost()) << int(c.call);
    EXPECT_TRUE(window.invalid()) << "a lost frame leaves the window invalid, so another paint follows";
    // One call both rebuilds and draws: after a successful rebuild, render goes on to paint,
    // present and validate.
    EXPECT_FALSE(renderer->render(window.hwnd, 0xFFFFFFFF, painter));
    EXPECT_FALSE(renderer->device_lost());
    EXPECT_EQ(renderer->generation(), before + 1) << "a new device set";
    EXPECT_FALSE(window.invalid());
  }
  // A failure that is not a loss is ignored.
  {
    // E_FAIL is not among the results is_device_loss accepts, so render passes over it and
    // validates the window as after a good frame.
    InjectLoss other(D2dCall::Present, E_FAIL);
    EXPECT_FALSE(renderer->render(window.hwnd, 0xFFFFFFFF, painter));
  }
  EXPECT_FALSE(renderer->device_lost());
  EXPECT_FALSE(window.invalid());
}

TEST_F(D2dRendererTest, GivesUpAfterThreeFailedRebuildsInARow) {
  testing::TestWindow window(160, 100);
  auto renderer = d2d_renderer_new(window.hwnd, 160, 100);
  ASSERT_TRUE(renderer);
  FillPainter painter;
  {
    InjectLoss loss(D2dCall::Present, DXGI_ERROR_DEVICE_REMOVED);
    renderer->render(window.hwnd, 0xFFFFFFFF, painter);
  }
  ASSERT_TRUE(renderer->device_lost());
  {
    // The first render below discards the lost set, and each one then fails to make another. The
    // count goes 1, 2, 3, and render returns true at 3.
    InjectLoss no_device(D2dCall::CreateDevice, E_FAIL);
    EXPECT_FALSE(renderer->render(window.hwnd, 0xFFFFFFFF, painter));
    EXPECT_FALSE(renderer->render(window.hwnd, 0xFFFFFFFF, painter));
    EXPECT_EQ(renderer->rebuild_failures(), 2u);
    EXPECT_TRUE(renderer->render(window.hwnd, 0xFFFFFFFF, painter));
  }
  // The one paint is the frame whose Present was lost; a failed rebuild returns before BeginDraw.
  EXPECT_EQ(painter.paints, 1) << "no frame is drawn while the device is missing";
}

TEST_F(D2dRendererTest, AFailedRebuildCountsFromZeroAfterASuccess) {
  testing::TestWindow window(160, 100);
  auto renderer = d2d_renderer_new(window.hwnd, 160, 100);
  ASSERT_TRUE(renderer);
  FillPainter painter;
  // Two failures in each of two rounds make four in all, so a count that was not reset by the
  // rebuild between them would reach three in the second round.
  for (int round = 0; round < 2; ++round) {
    {
      InjectLoss loss(D2dCall::Present, DXGI_ERROR_DEVICE_REMOVED);
      renderer->render(window.hwnd, 0xFFFFFFFF, painter);
    }
    {
      InjectLoss no_device(D2dCall::CreateDevice, E_FAIL);
      EXPECT_FALSE(renderer->render(window.hwnd, 0xFFFFFFFF, painter));
      EXPECT_FALSE(renderer->render(window.hwnd, 0xFFFFFFFF, painter));
    }
    EXPECT_FALSE(renderer->render(window.hwnd, 0xFFFFFFFF, painter)) << "rebuilt";
    EXPECT_EQ(renderer->rebuild_failures(), 0u);
  }
}

TEST_F(D2dRendererTest, ASecondWindowKeepsTheSetTheFirstRebuilt) {
  testing::TestWindow first_window(160, 100), second_window(120, 80);
  auto first = d2d_renderer_new(first_window.hwnd, 160, 100);
  auto second = d2d_renderer_new(second_window.hwnd, 120, 80);
  ASSERT_TRUE(first && second);
  const uint64_t shared = first->generation();
  EXPECT_EQ(second->generation(), shared);
  FillPainter painter;
  {
    InjectLoss loss(D2dCall::Present, DXGI_ERROR_DEVICE_REMOVED);
    // Both windows lose the same set here, before either rebuilds.
    first->render(first_window.hwnd, 0xFFFFFFFF, painter);
    second->render(second_window.hwnd, 0xFFFFFFFF, painter);
  }
  first->render(first_window.hwnd, 0xFFFFFFFF, painter);
  EXPECT_EQ(first->generation(), shared + 1);
  // With the shared set at generation 1, the first window discards it and makes 2. The second
  // still holds 1, sees that the current set is 2, and only builds its own swap chain on it;
  // discarding again would give 3.
  second->render(second_window.hwnd, 0xFFFFFFFF, painter);
  EXPECT_EQ(second->generation(), shared + 1) << "the newer set was not discarded";
  EXPECT_EQ(current_shared_d2d_devices()->generation, shared + 1);
}

}  // namespace
}  // namespace tolvui::platform::win32
