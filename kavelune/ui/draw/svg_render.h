// kavelune/ui/draw/svg_render.h: SVG documents filled through the canvas.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "kavelune/base/result.h"

#include "kavelune/ui/draw/pixel_buffer.h"

namespace kavelune::ui::draw {

// What reading and drawing one document may cost. A document past any of these draws nothing
// at all, so that a small file cannot hold the drawing thread: reading it grows with its text and
// with the constructs the parser multiplies (svg_reading.h), drawing it with the number of points,
// with how finely curves and round joins are cut into lines, and above all with the pixels its
// shapes paint. Icons and theme pictures stay far below.
struct SvgLimits {
  uint32_t paths = 20'000;
  uint32_t points = 1'000'000;
  // Every point, after scaling into the picture's pixels, within this distance of its origin.
  float coordinate = 1 << 22;
  // Lines that curves, strokes and their joins are cut into, by estimate.
  uint64_t segments = uint64_t{1} << 22;
  // Reading and drawing together, by estimate, in units of about a nanosecond of a current
  // desktop core: the text read, the parser's multiplied steps, and each fill's and stroke's
  // bounds within the picture (its pixels weighed by the kind of paint) summed over the shapes,
  // at the size drawn. What keeps any accepted picture within a frame's time (30 ms here).
  double work = 30e6;
  // What the parser allocates besides the document's copy, by estimate.
  double memory = 64 << 20;

  // No limit at all: for benchmarks that time what a picture would cost.
  static SvgLimits none() {
    return {UINT32_MAX, UINT32_MAX, std::numeric_limits<float>::infinity(), UINT64_MAX,
            std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  }
};

// The document scaled to exactly width x height (each axis by its own factor, the document's
// size taken as at least 1), on a transparent buffer; an error saying why when it does not parse
// or is past the limits (which one, and by how much). Paths, basic shapes, fills, strokes and
// linear and radial gradients are drawn; dashes, clip paths, <use> and <text> are not.
Result<PixelBuffer> render_svg(std::string document, uint32_t width, uint32_t height,
                               const SvgLimits& limits = {});

// What reading and drawing the document at width x height comes to in `SvgLimits::work` units,
// whatever the limits: for benchmarks that set the estimate beside the time taken.
Result<double> svg_estimated_work(std::string document, uint32_t width, uint32_t height);

// The document's own width and height in pixels (its width and height attributes, else its
// view box); none when it does not parse or reading it is past the default limits.
struct SvgSize {
  float width = 0, height = 0;
};
std::optional<SvgSize> svg_intrinsic_size(std::string document);

// A gzip-compressed document (an .svgz) inflated; fails on damaged data and on a document
// that would grow past `max_bytes`, so a small file cannot expand without bound.
Result<std::string> inflate_svgz(std::string_view bytes, size_t max_bytes);

}  // namespace kavelune::ui::draw
