// kavelune/ui/draw/svg_render.h: SVG documents filled through the canvas.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kavelune/base/result.h"

#include "kavelune/ui/draw/pixel_buffer.h"

namespace kavelune::ui::draw {

// What drawing one document may cost. A document past any of these draws nothing at all, so
// that a small file cannot hold the drawing thread: the time grows with the number of points,
// with how finely curves and round joins are cut into lines, and with the area the shapes cover
// inside the picture. Icons and theme pictures stay far below.
struct SvgLimits {
  uint32_t paths = 20'000;
  uint32_t points = 1'000'000;
  // Every point, after scaling into the picture's pixels, within this distance of its origin.
  float coordinate = 1 << 22;
  // Lines that curves, strokes and their joins are cut into, by estimate.
  uint64_t segments = uint64_t{1} << 22;
  // Pixels painted: each fill's and stroke's bounds within the picture, summed.
  uint64_t area = uint64_t{1} << 29;
};

// The document scaled to exactly width x height (each axis by its own factor, the document's
// size taken as at least 1), on a transparent buffer; none when it does not parse or is past
// the limits. Paths, basic shapes, fills, strokes and linear and radial gradients are drawn;
// dashes, clip paths, <use> and <text> are not.
std::optional<PixelBuffer> render_svg(std::string document, uint32_t width, uint32_t height,
                                      const SvgLimits& limits = {});

// The document's own width and height in pixels (its width and height attributes, else its
// view box); none when it does not parse.
struct SvgSize {
  float width = 0, height = 0;
};
std::optional<SvgSize> svg_intrinsic_size(std::string document);

// A gzip-compressed document (an .svgz) inflated; fails on damaged data and on a document
// that would grow past `max_bytes`, so a small file cannot expand without bound.
Result<std::string> inflate_svgz(std::string_view bytes, size_t max_bytes);

}  // namespace kavelune::ui::draw
