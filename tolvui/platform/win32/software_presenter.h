// tolvui/platform/win32/software_presenter.h: the software window renderer. It keeps a CPU
// pixmap of the client area, has the frame painted into it and copies the repainted rows (and
// the rows the system marked invalid) to the window with GDI. The pixmap is B, G, R, A already,
// the order the copy wants, so rows are copied as they are.
#pragma once

#include "tolvui/platform/win32/renderer.h"

namespace tolvui::platform::win32 {

class SoftwarePresenter final : public WindowRenderer, private RenderTarget {
 public:

  // Sides below 1 become 1; a new size makes a new (transparent) pixmap and a full frame.
  void resize(uint32_t width, uint32_t height) override;
  bool render(HWND window, Colour background, WindowHandler& handler) override;

  const kavelune::ui::draw::PixelBuffer& pixmap() const { return pixmap_; }
  bool full_repaint_pending() const { return full_repaint_; }

 private:
  std::unique_ptr<Canvas> open_canvas(TextSystem& text, float scale) override;
  kavelune::ui::draw::PixelBuffer* retained_pixels() override { return &pixmap_; }
  bool preserves_content() const override { return true; }
  void begin_frame(std::optional<IntRect>, Colour) override {}

  kavelune::ui::draw::PixelBuffer pixmap_;
  bool full_repaint_ = true;
};

}  // namespace tolvui::platform::win32
