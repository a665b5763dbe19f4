// kavelune/ui/draw/canvas.h: anti-aliased fills into a PixelBuffer, blended source-over.
//
// Every primitive draws nothing into an unusable buffer (PixelBuffer::usable), for degenerate
// sizes and for fully transparent colours; none of them fails.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "kavelune/ui/draw/path.h"
#include "kavelune/ui/draw/pixel_buffer.h"

namespace kavelune::ui::draw {

enum class FillRule : uint8_t { NonZero, EvenOdd };

struct GradientStop {
  Color color = 0;
  float pos = 0;  // 0 to 1, non-decreasing along the list
  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

struct SolidPaint {
  Color color = 0;
};
// An affine transform: x' = a x + c y + e, y' = b x + d y + f.
struct Transform {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// Colours run from (x0, y0) to (x1, y1); beyond the ends the end colours repeat. The
// coordinates are mapped by `transform` into the buffer's pixels (for gradients in a picture's
// own units).
struct LinearPaint {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::vector<GradientStop> stops;
  Transform transform;
};
struct RadialPaint {
  float cx = 0, cy = 0, radius = 1;
  std::vector<GradientStop> stops;
  Transform transform;
};
// A premultiplied B, G, R, A picture placed with its top-left pixel at (x, y), pixel for pixel;
// outside the picture nothing is painted. `pixels` must outlive the fill.
struct ImagePaint {
  const uint8_t* pixels = nullptr;
  uint32_t width = 0, height = 0;
  int32_t x = 0, y = 0;
  float opacity = 1;  // clamped to 0..1, NaN gives 0
};
using Paint = std::variant<SolidPaint, LinearPaint, RadialPaint, ImagePaint>;

struct StrokeStyle {
  enum class Join : uint8_t { Miter, Round, Bevel };
  enum class Cap : uint8_t { Butt, Round, Square };
  float width = 1;
  Join join = Join::Miter;
  Cap cap = Cap::Butt;
  float miter_limit = 4;  // taken as at least 1, as SVG has it
};

// One coverage byte per pixel of a buffer of the same size: 255 lets a fill through whole, 0
// not at all. A mask whose size differs from the buffer's is ignored (the fill is unmasked).
struct CoverageMask {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> cover;
  CoverageMask() = default;
  CoverageMask(uint32_t w, uint32_t h) : width(w), height(h), cover(size_t{w} * h, 0) {}
  bool fits(const PixelBuffer& b) const {
    return width == b.width && height == b.height && cover.size() >= size_t{width} * height;
  }
};

struct FillOptions {
  const CoverageMask* mask = nullptr;
  bool anti_alias = true;
};

// `transform` maps the path's points (not the paint) into the buffer's pixels.
void fill_path(PixelBuffer& buffer, const Path& path, const Paint& paint,
               FillRule rule = FillRule::NonZero, const Transform& transform = {},
               const FillOptions& options = {});
void stroke_path(PixelBuffer& buffer, const Path& path, const Paint& paint,
                 const StrokeStyle& style, const Transform& transform = {},
                 const FillOptions& options = {});

// Rasterises the path into the mask (coverage replaces nothing: it is added, saturating), so a
// fresh mask filled once holds the path's coverage.
void fill_mask(CoverageMask& mask, const Path& path, const Transform& transform = {},
               bool anti_alias = true);
// a = a x b / 255 per byte (rounded); masks of different sizes leave `a` unchanged.
void multiply_masks(CoverageMask& a, const CoverageMask& b);

enum class Sampling : uint8_t { Nearest, Bilinear };
// Draws a premultiplied picture through `transform` (picture pixels to buffer pixels),
// source-over with `opacity` (0..1, NaN 0) and the optional mask. Outside the picture nothing
// is drawn.
void draw_pixmap(PixelBuffer& buffer, const PixelBuffer& picture, const Transform& transform,
                 Sampling sampling, float opacity, const CoverageMask* mask = nullptr);

// Position, size and radius rounded to whole pixels first (radius at least 0).
void fill_rounded_rect(PixelBuffer& buffer, float x, float y, float width, float height,
                       Color color, float radius);
// A ring of `border_width` inside the rounded box (even-odd of the outer and the inner outline);
// the whole box when the inner one is empty, nothing for a width of 0 or less.
void fill_border(PixelBuffer& buffer, float x, float y, float width, float height, Color color,
                 float radius, float border_width);
void fill_circle(PixelBuffer& buffer, float cx, float cy, float radius, Color color);

// Fills a coverage mask (one byte per pixel, `mask_width` wide) in `color` with its top-left at
// (x, y); mask pixels outside the buffer are skipped. Coverage c with colour alpha A blends only
// where c x A exceeds 254.
// `clip`, when it fits the buffer, scales each coverage by its byte.
void blend_mask(PixelBuffer& buffer, const uint8_t* mask, uint32_t mask_width,
                uint32_t mask_height, int32_t x, int32_t y, Color color,
                const CoverageMask* clip = nullptr);

// Blends a premultiplied picture source-over with its top-left at (x, y), opacity 1, no
// resampling; parts outside the buffer are skipped.
void blend_image(PixelBuffer& buffer, const uint8_t* pixels, uint32_t width, uint32_t height,
                 int32_t x, int32_t y);

// round(v): nearest integer, halves away from zero; NaN gives 0, saturating at the int32 range.
int32_t round_px(float v);

}  // namespace kavelune::ui::draw
