// kavelune/ui/draw/svg_render.h: SVG documents filled through the canvas.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kavelune/ui/draw/pixel_buffer.h"

namespace kavelune::ui::draw {

// The document scaled to exactly width x height (each axis by its own factor, the document's
// size taken as at least 1), on a transparent buffer; none when it does not parse. Paths, basic
// shapes, fills, strokes and linear and radial gradients are drawn; dashes, clip paths, <use>
// and <text> are not.
std::optional<PixelBuffer> render_svg(std::string document, uint32_t width, uint32_t height);

}  // namespace kavelune::ui::draw
