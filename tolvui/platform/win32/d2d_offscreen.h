// tolvui/platform/win32/d2d_offscreen.h: the screenshot mode's Direct2D picture. A device set of
// its own (hardware driver first, then WARP, so that pictures come out without a GPU), a target
// bitmap the frame is drawn into and a CPU-readable copy the pixels are read from; no window and
// no swap chain. Each frame repaints the whole surface.
#pragma once

#include <cstdint>
#include <memory>

#include "tolvui/platform/run.h"
#include "tolvui/platform/win32/d2d_resources.h"

namespace tolvui::platform::win32 {

class D2dOffscreen final : public GpuOffscreen, private RenderTarget {
 public:
  // Null when neither driver gives every object.
  static std::unique_ptr<D2dOffscreen> create(uint32_t width, uint32_t height);
  ~D2dOffscreen() override;

  bool render(WindowHandler& handler, Colour background, kavelune::ui::draw::PixelBuffer& pixels) override;
  D3D_DRIVER_TYPE driver() const { return driver_; }

 private:
  D2dOffscreen() = default;
  std::unique_ptr<Canvas> open_canvas(TextSystem& text, float scale) override;
  kavelune::ui::draw::PixelBuffer* retained_pixels() override { return nullptr; }
  bool preserves_content() const override { return false; }
  void begin_frame(std::optional<IntRect>, Colour) override {}

  D3D_DRIVER_TYPE driver_ = D3D_DRIVER_TYPE_UNKNOWN;
  uint32_t width_ = 0, height_ = 0;
  Com<ID3D11Device> d3d_;
  Com<ID2D1Device> device_;
  std::unique_ptr<D2dResources> res_;
  Com<ID2D1Bitmap1> target_;
  Com<ID2D1Bitmap1> readback_;
};

}  // namespace tolvui::platform::win32
