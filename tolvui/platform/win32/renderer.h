// tolvui/platform/win32/renderer.h: what a window's renderer offers the paint code and needs of
// the window handler. The window layer drives these: `resize` on size changes, `render` on every
// WM_PAINT.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "kavelune/ui/draw/pixel_buffer.h"
#include "tolvui/canvas.h"
#include "tolvui/geometry.h"
#include "tolvui/theme.h"

namespace tolvui::platform::win32 {

// What the paint code draws one frame on.
class RenderTarget {
 public:
  virtual ~RenderTarget() = default;
  // A canvas for the frame at `scale` (device pixels per logical pixel).
  virtual std::unique_ptr<Canvas> begin_canvas(TextSystem& text, float scale) = 0;
  // The CPU pixmap (premultiplied B, G, R, A) when the renderer keeps one.
  virtual kavelune::ui::draw::PixelBuffer* software_pixmap() = 0;
  // Whether the previous frame's pixels survive, so that the paint code may repaint damage only.
  virtual bool keeps_previous_pixels() const = 0;
  virtual void clear_region(const IntRect& device_rect, Colour colour) = 0;
};

// What a renderer asks of the window handler.
class FramePainter {
 public:
  virtual ~FramePainter() = default;
  virtual void paint(RenderTarget& target, uint32_t width, uint32_t height) = 0;
  // The device-pixel rectangle the last paint repainted; none for the whole window.
  virtual std::optional<IntRect> damage_rect() = 0;
};

class WindowRenderer {
 public:
  virtual ~WindowRenderer() = default;
  virtual void resize(uint32_t width, uint32_t height) = 0;
  // Paints and presents one frame; true when the window must stop using this renderer.
  virtual bool render(HWND window, Colour background, FramePainter& painter) = 0;
};

}  // namespace tolvui::platform::win32
