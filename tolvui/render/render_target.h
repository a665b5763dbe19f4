// tolvui/render/render_target.h: what a renderer hands a window's update pass for one frame: a
// canvas, the CPU pixmap when it keeps one, whether the previous frame's pixels survive, and the
// clearing of a region before a partial repaint.
#pragma once

#include <memory>
#include <optional>

#include "kavelune/ui/draw/pixel_buffer.h"
#include "tolvui/canvas.h"
#include "tolvui/geometry.h"
#include "tolvui/theme.h"

namespace tolvui {

class TextSystem;

class RenderTarget {
 public:
  virtual ~RenderTarget() = default;
  // A canvas for the frame at `scale` (device pixels per logical pixel), origin (0, 0).
  virtual std::unique_ptr<Canvas> open_canvas(TextSystem& text, float scale) = 0;
  // The renderer's own pixels (premultiplied B, G, R, A), or none.
  virtual kavelune::ui::draw::PixelBuffer* retained_pixels() = 0;
  // Without a pixmap: whether what was drawn before is still there, so damage alone may be
  // repainted.
  virtual bool preserves_content() const = 0;
  // Called before painting: a device-pixel region about to be repainted, or none for all.
  virtual void begin_frame(std::optional<IntRect> clip, Colour background) = 0;
};

}  // namespace tolvui
