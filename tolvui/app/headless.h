// tolvui/app/headless.h: a window driven without a display: a surface over a retained buffer,
// an injectable clock and injected pointer and key events, for tests, the demo's screenshots
// and benchmarks.
#pragma once

#include <cstdint>
#include <memory>

#include "tolvui/app/window_state.h"

namespace tolvui {

class HeadlessSurface final : public RenderTarget {
 public:
  HeadlessSurface(uint32_t width, uint32_t height) : pixels_(width, height) {}
  std::unique_ptr<Canvas> open_canvas(TextSystem& text, float scale) override;
  kavelune::ui::draw::PixelBuffer* retained_pixels() override { return &pixels_; }
  bool preserves_content() const override { return true; }
  void begin_frame(std::optional<IntRect>, Colour) override {}
  const kavelune::ui::draw::PixelBuffer& pixels() const { return pixels_; }
  void resize(uint32_t w, uint32_t h) { pixels_.reset(w, h); }

 private:
  kavelune::ui::draw::PixelBuffer pixels_;
};

struct HeadlessDriver {
  HeadlessDriver(WindowState& w, uint32_t physical_width, uint32_t physical_height);
  WindowState& window;
  HeadlessSurface surface;
  uint64_t clock_ms = 0;

  void frame() { window.update(surface, surface.pixels().width, surface.pixels().height); }
  void advance(uint64_t ms) { clock_ms += ms; }
  // Logical positions, turned into physical ones at the window's scale.
  bool move(int32_t x, int32_t y);
  bool press(int32_t x, int32_t y, uint8_t button = 0);
  bool release(int32_t x, int32_t y, uint8_t button = 0);
  // A move to the point, then a press and a release there.
  bool click(int32_t x, int32_t y, uint8_t button = 0);
  bool key(Key k, bool shift = false);
  // A wheel turn at the point, 120 a notch, negative towards the user (the content moves up).
  bool wheel(int32_t x, int32_t y, int32_t delta);
};

}  // namespace tolvui
