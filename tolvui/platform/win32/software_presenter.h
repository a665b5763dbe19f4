// tolvui/platform/win32/software_presenter.h: the software window renderer. It keeps a CPU
// pixmap of the client area, has the frame painted into it and copies the repainted rows (and
// the rows the system marked invalid) to the window with GDI. The pixmap is B, G, R, A already,
// the order the copy wants, so rows are copied as they are.
#pragma once

#include <functional>

#include "tolvui/platform/win32/renderer.h"

namespace tolvui::platform::win32 {

// The software canvas over the whole pixmap, origin (0, 0).
using SoftwareCanvasFactory =
    std::function<std::unique_ptr<Canvas>(kavelune::ui::draw::PixelBuffer& pixmap, TextSystem& text, float scale)>;

class SoftwarePresenter final : public WindowRenderer, private RenderTarget {
 public:
  explicit SoftwarePresenter(SoftwareCanvasFactory canvas_factory);

  // Sides below 1 become 1; a new size makes a new (transparent) pixmap and a full frame.
  void resize(uint32_t width, uint32_t height) override;
  bool render(HWND window, Colour background, FramePainter& painter) override;

  const kavelune::ui::draw::PixelBuffer& pixmap() const { return pixmap_; }
  bool full_repaint_pending() const { return full_repaint_; }

 private:
  std::unique_ptr<Canvas> begin_canvas(TextSystem& text, float scale) override;
  kavelune::ui::draw::PixelBuffer* software_pixmap() override { return &pixmap_; }
  bool keeps_previous_pixels() const override { return true; }
  void clear_region(const IntRect&, Colour) override {}

  SoftwareCanvasFactory canvas_factory_;
  kavelune::ui::draw::PixelBuffer pixmap_;
  bool full_repaint_ = true;
};

}  // namespace tolvui::platform::win32
