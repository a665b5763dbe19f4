// The canvas over AGG: our Path becomes an AGG path, paints become span generators, and the
// buffer is AGG's premultiplied B, G, R, A pixel format, so no channel swapping is needed.
#include "kavelune/ui/draw/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <agg_alpha_mask_u8.h>
#include <agg_basics.h>
#include <agg_image_accessors.h>
#include <agg_pixfmt_amask_adaptor.h>
#include <agg_pixfmt_gray.h>
#include <agg_span_image_filter_rgba.h>
#include <agg_color_rgba.h>
#include <agg_conv_curve.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_gradient_lut.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_converter.h>
#include <agg_span_gradient.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>

namespace kavelune::ui::draw {
namespace {

using PixFmt = agg::pixfmt_bgra32_pre;
using RendererBase = agg::renderer_base<PixFmt>;
using ColorLut = agg::gradient_lut<agg::color_interpolator<agg::rgba8>, 1024>;

// Opacity scales the alpha first, rounded and capped at 255, and the colour channels are then
// multiplied by that alpha. Red 200 at alpha 64 is stored as about 50. The pixel format blends on
// the assumption that this was done.
agg::rgba8 premultiplied(Color c, float opacity = 1) {
  const unsigned a = static_cast<unsigned>(std::lround(alpha_of(c) * opacity));
  agg::rgba8 out(red_of(c), green_of(c), blue_of(c), std::min(a, 255u));
  out.premultiply();
  return out;
}

// Operations and points are two parallel streams, and `i` is the position in the second: Move and
// Line take one point, Cubic takes three (two controls and the end), Close takes none. A new
// operation must advance `i` by exactly what it reads, or the points after it shift.
agg::path_storage to_agg(const Path& path) {
  agg::path_storage out;
  const auto& pts = path.points();
  size_t i = 0;
  for (const Path::Op op : path.ops()) {
    switch (op) {
      case Path::Op::Move:
        out.move_to(pts[i].x, pts[i].y);
        i += 1;
        break;
      case Path::Op::Line:
        out.line_to(pts[i].x, pts[i].y);
        i += 1;
        break;
      case Path::Op::Cubic:
        out.curve4(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x, pts[i + 2].y);
        i += 3;
        break;
      case Path::Op::Close:
        out.close_polygon();
        break;
    }
  }
  return out;
}

// AGG takes the six numbers in this order, giving x' = a*x + c*y + e and y' = b*x + d*y + f.
agg::trans_affine to_agg(const Transform& t) { return {t.a, t.b, t.c, t.d, t.e, t.f}; }

// One infinite or NaN entry would spread through inversion into the coordinates AGG turns into
// integers, so callers draw nothing in that case.
bool finite_transform(const Transform& t) {
  return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
         std::isfinite(t.e) && std::isfinite(t.f);
}

float clamp_opacity(float opacity) {
  // std::clamp would hand a NaN straight back, and the callers round the result to an integer.
  if (std::isnan(opacity)) return 0;
  return std::clamp(opacity, 0.0f, 1.0f);
}

// Pixel-for-pixel copies of a premultiplied picture, scaled by the opacity; transparent outside.
class ImageSpan {
 public:
  // Opacity becomes an integer from 0 to 255 once, so the pixel loop needs no floating point: 0.5
  // becomes 128.
  explicit ImageSpan(const ImagePaint& p) : p_(p), scale_(std::lround(clamp_opacity(p.opacity) * 255)) {}
  void prepare() {}
  void generate(agg::rgba8* span, int x, int y, unsigned len) {
    // Widened first, because a picture offset near the int32 limit would overflow the subtraction.
    const int64_t sy = int64_t{y} - p_.y;
    for (unsigned i = 0; i < len; ++i, ++span) {
      const int64_t sx = int64_t{x} + i - p_.x;
      if (sy < 0 || sx < 0 || sy >= p_.height || sx >= p_.width) {
        *span = agg::rgba8(0, 0, 0, 0);
        continue;
      }
      // Rows are tightly packed at four bytes a pixel in B, G, R, A order, while the rgba8
      // constructor takes red first; hence the indices 2, 1, 0, 3 below. Scaling the four channels
      // alike keeps the pixel premultiplied.
      const uint8_t* s = p_.pixels + (static_cast<size_t>(sy) * p_.width + sx) * 4;
      const auto mul = [&](uint8_t v) { return static_cast<agg::int8u>(v * scale_ / 255); };
      *span = agg::rgba8(mul(s[2]), mul(s[1]), mul(s[0]), mul(s[3]));
    }
  }

 private:
  // A copy of the paint, but its `pixels` is still a pointer to the caller's memory, which must
  // last until rendering ends.
  ImagePaint p_;
  long scale_;
};

// Returns false when there are no stops, and the caller then draws nothing.
bool build_lut(ColorLut& lut, const std::vector<GradientStop>& stops) {
  if (stops.empty()) return false;
  lut.remove_all();
  // AGG builds its table from at least two colours, so a single stop is entered at both ends.
  if (stops.size() == 1) {
    lut.add_color(0, premultiplied(stops[0].color));
    lut.add_color(1, premultiplied(stops[0].color));
  } else {
    float prev = 0;
    for (const GradientStop& s : stops) {
      float pos = std::isnan(s.pos) ? 0 : std::clamp(s.pos, 0.0f, 1.0f);
      // Positions may not run backwards: stops at 0.6 and 0.3 become 0.6 and 0.6. AGG sorts stops
      // by position, so without this a later stop could jump ahead of an earlier one.
      pos = std::max(pos, prev);
      prev = pos;
      // Colours go in premultiplied, so the table blends between premultiplied values and its
      // entries can be written without further conversion.
      lut.add_color(pos, premultiplied(s.color));
    }
  }
  lut.build_lut();
  return true;
}

using MaskedFmt = agg::pixfmt_amask_adaptor<PixFmt, agg::amask_no_clip_gray8>;

// AGG carries gradient coordinates in fixed-point ints (256 steps a unit in the interpolator, 16
// in the gradient function, then times the 1024 colours): a gradient tiny against the buffer,
// or far away from it, would overflow them. Its space is then scaled down evenly until the
// buffer's corners and the gradient's ends lie within this many units; only precision changes.
constexpr double kGradientRange = 1 << 15;

// The factor for `to_gradient` (buffer pixels to gradient units) and the ends; 0 when the
// numbers are not finite, and nothing is drawn.
double gradient_scale(const agg::trans_affine& to_gradient, double width, double height, double d1, double d2) {
  double reach = std::max(std::fabs(d1), std::fabs(d2));
  const double corners[4][2] = {{0, 0}, {width, 0}, {0, height}, {width, height}};
  // An affine map takes the buffer's rectangle to a parallelogram, so no pixel lies further out on
  // either axis than one of the four corners.
  for (const auto& corner : corners) {
    double x = corner[0], y = corner[1];
    to_gradient.transform(&x, &y);
    reach = std::max({reach, std::fabs(x), std::fabs(y)});
  }
  if (!std::isfinite(reach)) return 0;
  // A reach of 65536 gives a factor of 0.5. Gradients already within range keep a factor of 1 and
  // their full precision.
  return reach > kGradientRange ? kGradientRange / reach : 1;
}

// agg::gradient_circle squares its coordinates in int, which the range above still overflows.
struct WideCircle {
  // With x = y = 40000 the sum of squares is 3.2 billion, past a 32-bit int, but a double holds it
  // exactly.
  static int calculate(int x, int y, int) { return static_cast<int>(std::sqrt(double(x) * x + double(y) * y)); }
};

// Rasterises the shape, then fills its coverage from the generator that matches the paint. `Base`
// is the plain or the masked renderer, so masking needs no branch here. An early return leaves the
// buffer untouched.
template <typename Base, typename Source>
void render_on(Base& base, Source& source, const Paint& paint, FillRule rule, bool anti_alias) {
  agg::rasterizer_scanline_aa<> ras;
  // Lines are clipped as they come in: a shape far larger than the buffer then costs its
  // outline, not every row and cell of its own size.
  ras.clip_box(0, 0, base.width(), base.height());
  ras.filling_rule(rule == FillRule::EvenOdd ? agg::fill_even_odd : agg::fill_non_zero);
  // Coverage from one half up becomes full and the rest becomes none, which gives hard edges.
  if (!anti_alias) ras.gamma(agg::gamma_threshold(0.5));
  ras.add_path(source);
  agg::scanline_u8 sl;
  agg::span_allocator<agg::rgba8> alloc;

  if (const auto* solid = std::get_if<SolidPaint>(&paint)) {
    if (alpha_of(solid->color) == 0) return;
    agg::render_scanlines_aa_solid(ras, sl, base, premultiplied(solid->color));
  } else if (const auto* image = std::get_if<ImagePaint>(&paint)) {
    if (image->pixels == nullptr || image->width == 0 || image->height == 0) return;
    if (clamp_opacity(image->opacity) == 0) return;
    ImageSpan gen(*image);
    agg::render_scanlines_aa(ras, sl, base, alloc, gen);
  } else if (const auto* linear = std::get_if<LinearPaint>(&paint)) {
    ColorLut lut;
    if (!build_lut(lut, linear->stops) || !finite_transform(linear->transform)) return;
    // The gradient is laid along the x axis of its own space. The matrix is built forwards (turn
    // the axis towards the end point, shift to the start, apply the paint's transform) and then
    // inverted, because the generator goes from buffer pixels to gradient units. From (10, 0) to
    // (10, 100), pixel (10, 25) maps to x = 25, a quarter of the way through the colours.
    const double dx = linear->x1 - linear->x0, dy = linear->y1 - linear->y0;
    const double len = std::sqrt(dx * dx + dy * dy);
    agg::trans_affine mtx;
    if (len > 1e-9) mtx *= agg::trans_affine_rotation(std::atan2(dy, dx));
    mtx *= agg::trans_affine_translation(linear->x0, linear->y0);
    mtx *= to_agg(linear->transform);
    mtx.invert();
    // Coinciding end points would make a range of zero length to divide by; the small minimum
    // avoids that, and the rotation above is skipped as it has no direction.
    const double end = std::max(len, 1e-3);
    const double k = gradient_scale(mtx, base.width(), base.height(), 0, end);
    if (k == 0) return;
    // Applied after the inversion, so it scales gradient units, not pixels. The end passed to the
    // generator is multiplied by the same factor; changing one without the other would stretch the
    // colours.
    mtx *= agg::trans_affine_scaling(k);
    agg::span_interpolator_linear<> inter(mtx);
    agg::gradient_x shape;
    agg::span_gradient<agg::rgba8, agg::span_interpolator_linear<>, agg::gradient_x, ColorLut>
        gen(inter, shape, lut, 0, end * k);
    agg::render_scanlines_aa(ras, sl, base, alloc, gen);
  } else if (const auto* radial = std::get_if<RadialPaint>(&paint)) {
    ColorLut lut;
    if (!build_lut(lut, radial->stops) || !finite_transform(radial->transform)) return;
    agg::trans_affine mtx;
    // No rotation is needed, since the colour depends only on the distance from the centre. An
    // ellipse comes from the paint's transform.
    mtx *= agg::trans_affine_translation(radial->cx, radial->cy);
    mtx *= to_agg(radial->transform);
    mtx.invert();
    // Keeps a zero radius from giving an empty colour range.
    const double end = std::max<double>(radial->radius, 1e-3);
    const double k = gradient_scale(mtx, base.width(), base.height(), 0, end);
    if (k == 0) return;
    mtx *= agg::trans_affine_scaling(k);
    agg::span_interpolator_linear<> inter(mtx);
    WideCircle shape;
    agg::span_gradient<agg::rgba8, agg::span_interpolator_linear<>, WideCircle, ColorLut> gen(inter, shape, lut, 0,
                                                                                               end * k);
    agg::render_scanlines_aa(ras, sl, base, alloc, gen);
  }
}

// The rasteriser keeps a point as an int of 1/256 pixels. Whatever a path and the stroker made
// of it (a stroker can put the cut of a degenerate corner nowhere: not a number), what reaches
// it is pulled into that range; only a shape that is garbage already changes.
template <typename Source>
class Bounded {
 public:
  explicit Bounded(Source& source) : source_(source) {}
  void rewind(unsigned path_id) { source_.rewind(path_id); }
  unsigned vertex(double* x, double* y) {
    // The command passes through unchanged and the coordinates alone are pulled in, so the path
    // keeps its structure.
    const unsigned command = source_.vertex(x, y);
    *x = bounded(*x);
    *y = bounded(*y);
    return command;
  }

 private:
  static double bounded(double v) {
    // 2^22 pixels times 256 steps is 2^30, which still fits a signed 32-bit int.
    constexpr double kLimit = 1 << 22;
    return std::isnan(v) ? 0 : std::clamp(v, -kLimit, kLimit);
  }
  Source& source_;
};

// Wraps the buffer's own memory for AGG, without a copy, and chooses the plain or the masked
// renderer. A mask that does not fit the buffer is ignored, so the shape is then drawn unmasked.
template <typename Source>
void render(PixelBuffer& buffer, Source& unbounded, const Paint& paint, FillRule rule,
            const FillOptions& options) {
  Bounded<Source> source(unbounded);
  agg::rendering_buffer rbuf(buffer.pixels.data(), buffer.width, buffer.height,
                             static_cast<int>(buffer.width * 4));
  PixFmt pixf(rbuf);
  if (options.mask != nullptr && options.mask->fits(buffer)) {
    // The no-clip mask reads coverage by pixel position without a bounds check, which is why
    // fits() has to come first. The const_cast is there because AGG's buffer type takes a mutable
    // pointer; the mask is only read.
    agg::rendering_buffer mbuf(const_cast<uint8_t*>(options.mask->cover.data()), options.mask->width,
                               options.mask->height, static_cast<int>(options.mask->width));
    agg::amask_no_clip_gray8 amask(mbuf);
    MaskedFmt masked(pixf, amask);
    agg::renderer_base<MaskedFmt> base(masked);
    render_on(base, source, paint, rule, options.anti_alias);
  } else {
    RendererBase base(pixf);
    render_on(base, source, paint, rule, options.anti_alias);
  }
}

// Pixels of a path further than this outside the buffer only cost time; AGG clips anyway, but
// coordinates far beyond the int range would overflow its fixed-point cells.
constexpr float kCoordinateLimit = 1 << 22;

// Written as a negated "less than" so that NaN is rejected as well: every comparison with it is
// false. Control points are tested like end points. An empty path is refused too, which spares the
// callers a separate check.
bool sane_path(const Path& path) {
  for (const PathPoint& p : path.points()) {
    if (!(std::fabs(p.x) < kCoordinateLimit) || !(std::fabs(p.y) < kCoordinateLimit)) {
      return false;
    }
  }
  return !path.empty();
}

}  // namespace

// Saturates at the int32 limits: -2.5 gives -3 and 3e9 gives 2147483647. The comparison is made in
// double because a float cannot hold the upper limit exactly.
int32_t round_px(float v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(static_cast<double>(v));  // halves away from zero
  if (r >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (r <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

// Builds a chain in which each stage refers to the one before: stored path, curves cut into lines,
// transform. AGG pulls points through it while rasterising, so these locals must outlive the
// render() call.
void fill_path(PixelBuffer& buffer, const Path& path, const Paint& paint, FillRule rule,
               const Transform& transform, const FillOptions& options) {
  if (!buffer.usable() || !sane_path(path) || !finite_transform(transform)) return;
  agg::path_storage storage = to_agg(path);
  agg::conv_curve<agg::path_storage> curves(storage);
  agg::trans_affine mtx = to_agg(transform);
  agg::conv_transform<agg::conv_curve<agg::path_storage>> moved(curves, mtx);
  render(buffer, moved, paint, rule, options);
}

// The outline is made in the path's own units and transformed afterwards, so the transform scales
// the line too: width 2 under a scale of 3 draws 6 pixels wide.
void stroke_path(PixelBuffer& buffer, const Path& path, const Paint& paint,
                 const StrokeStyle& style, const Transform& transform, const FillOptions& options) {
  if (!buffer.usable() || !sane_path(path) || !finite_transform(transform)) return;
  // The negated comparisons turn away NaN along with zero, negative and oversized widths.
  if (!(style.width > 0) || !(style.width < kCoordinateLimit)) return;
  agg::path_storage storage = to_agg(path);
  agg::conv_curve<agg::path_storage> curves(storage);
  agg::conv_stroke<agg::conv_curve<agg::path_storage>> stroke(curves);
  stroke.width(style.width);
  stroke.line_join(style.join == StrokeStyle::Join::Round   ? agg::round_join
                   : style.join == StrokeStyle::Join::Bevel ? agg::bevel_join
                                                            : agg::miter_join);
  stroke.line_cap(style.cap == StrokeStyle::Cap::Round    ? agg::round_cap
                  : style.cap == StrokeStyle::Cap::Square ? agg::square_cap
                                                          : agg::butt_cap);
  // Below 1 the miter's cut is placed by dividing by a difference that may be near zero: points
  // far off, past the rasteriser's range.
  stroke.miter_limit(std::isfinite(style.miter_limit) ? std::max(style.miter_limit, 1.0f) : 4);
  agg::trans_affine mtx = to_agg(transform);
  agg::conv_transform<decltype(stroke)> moved(stroke, mtx);
  // A stroke's outline can overlap itself at joins and crossings; the even-odd rule would leave
  // holes there.
  render(buffer, moved, paint, FillRule::NonZero, options);
}

// Position and size are each rounded to whole pixels, which keeps straight edges sharp. They are
// rounded separately: x = 0.5 and width 10.4 give 1 and 10, so the right edge is at 11.
void fill_rounded_rect(PixelBuffer& buffer, float x, float y, float width, float height,
                       Color color, float radius) {
  if (alpha_of(color) == 0) return;
  const int32_t w = round_px(width), h = round_px(height);
  if (w <= 0 || h <= 0) return;
  const float r = static_cast<float>(std::max(round_px(radius), 0));
  fill_path(buffer, rounded_rect_path(round_px(x), round_px(y), w, h, r), SolidPaint{color});
}

// Puts the outer and the inner rectangle in one path and fills by the even-odd rule, which leaves
// the inner one as a hole. A 100 by 50 box with border 2 and radius 8 gets an inner 96 by 46 with
// radius 6, so the two curves stay parallel. The border width is not rounded, so a fractional one
// gives a softer inner edge.
void fill_border(PixelBuffer& buffer, float x, float y, float width, float height, Color color,
                 float radius, float border_width) {
  if (alpha_of(color) == 0 || !(border_width > 0)) return;
  const float X = round_px(x), Y = round_px(y);
  const float W = round_px(width), H = round_px(height);
  if (W <= 0 || H <= 0) return;
  const float R = std::max(round_px(radius), 0);
  const float b = border_width;
  Path path = rounded_rect_path(X, Y, W, H, R);
  path.append(rounded_rect_path(X + b, Y + b, W - 2 * b, H - 2 * b, std::max(R - b, 0.0f)));
  fill_path(buffer, path, SolidPaint{color}, FillRule::EvenOdd);
}

// Unlike the rectangles, centre and radius are not rounded, so a circle can sit between pixels.
void fill_circle(PixelBuffer& buffer, float cx, float cy, float radius, Color color) {
  if (alpha_of(color) == 0 || !(radius > 0)) return;
  Path path;
  path.add_ellipse(cx - radius, cy - radius, 2 * radius, 2 * radius);
  fill_path(buffer, path, SolidPaint{color});
}

// Tints a coverage mask with one colour and blends it at (x, y), cutting off what lies outside the
// buffer. A clip mask of the wrong size is dropped, not applied in part.
void blend_mask(PixelBuffer& buffer, const uint8_t* mask, uint32_t mask_width,
                uint32_t mask_height, int32_t x, int32_t y, Color color, const CoverageMask* clip) {
  if (clip != nullptr && !clip->fits(buffer)) clip = nullptr;
  const unsigned A = alpha_of(color);
  if (!buffer.usable() || mask == nullptr || A == 0) return;
  // Every coverage value gives the same blend, so the divisions are made once per call.
  struct Step {
    uint16_t keep;    // 255 - m
    uint16_t add[4];  // (m x v / 255) x 255 per colour channel, m x 255 for alpha
    uint8_t onto_clear[4];  // the blend onto a fully transparent pixel: add / 255
    bool skip;
  };
  Step steps[256];
  const unsigned v[3] = {blue_of(color), green_of(color), red_of(color)};
  for (unsigned c = 0; c < 256; ++c) {
    Step& st = steps[c];
    // This is the same as m being 0 after the integer division below: nothing would be added and
    // the pixel would be kept whole.
    st.skip = c * A <= 254;
    const unsigned m = c * A / 255;
    st.keep = static_cast<uint16_t>(255 - m);
    // Alpha 128 at full coverage gives m = 128 and keep = 127. A channel of 200 adds 100 x 255 =
    // 25500, and over a value of 50 the loop computes (25500 + 50 x 127) / 255 = 124. The largest
    // entry, 255 x 255 = 65025, still fits 16 bits.
    for (int k = 0; k < 3; ++k) st.add[k] = static_cast<uint16_t>((m * v[k] / 255) * 255);
    st.add[3] = static_cast<uint16_t>(m * 255);
    for (int k = 0; k < 4; ++k) st.onto_clear[k] = static_cast<uint8_t>(st.add[k] / 255);
  }
  // The mask rows and columns that land in the buffer, as half-open ranges. With x = -3, j0 is 3:
  // three columns are skipped and writing begins at buffer column 0. In 64 bits neither the
  // negation nor the subtraction can overflow.
  const int64_t i0 = std::max<int64_t>(0, -int64_t{y});
  const int64_t i1 = std::min<int64_t>(mask_height, int64_t{buffer.height} - y);
  const int64_t j0 = std::max<int64_t>(0, -int64_t{x});
  const int64_t j1 = std::min<int64_t>(mask_width, int64_t{buffer.width} - x);
  for (int64_t i = i0; i < i1; ++i) {
    const uint8_t* row = mask + static_cast<size_t>(i) * mask_width;
    uint8_t* dst = buffer.at(static_cast<uint32_t>(x + j0), static_cast<uint32_t>(y + i));
    const uint8_t* cliprow = clip ? clip->cover.data() + static_cast<size_t>(y + i) * clip->width : nullptr;
    for (int64_t j = j0; j < j1; ++j, dst += 4) {
      // The two coverages are multiplied with rounding before the table lookup, so the table
      // serves clipped and unclipped pixels alike: 128 under a clip of 128 looks up 64.
      const uint8_t c =
          cliprow ? static_cast<uint8_t>((unsigned{row[j]} * cliprow[x + j] + 127) / 255) : row[j];
      const Step& st = steps[c];
      if (st.skip) continue;
      // A shadow goes first into a cleared frame: most of its pixels land on nothing.
      uint32_t under;
      std::memcpy(&under, dst, 4);
      // A shortcut with the same result: when the pixel is 0, the `keep` term of the full formula
      // drops out.
      if (under == 0) {
        std::memcpy(dst, st.onto_clear, 4);
        continue;
      }
      for (int k = 0; k < 4; ++k) dst[k] = static_cast<uint8_t>((st.add[k] + dst[k] * st.keep) / 255);
    }
  }
}

// Lays one premultiplied picture over another: source plus what the source's alpha lets through.
// Source 100 at alpha 128 over 200 gives 100 + 100 = 200. If the source were not premultiplied,
// the sum could pass 255 and wrap in the byte.
void blend_image(PixelBuffer& buffer, const uint8_t* pixels, uint32_t width, uint32_t height,
                 int32_t x, int32_t y) {
  if (!buffer.usable() || pixels == nullptr) return;
  const int64_t i0 = std::max<int64_t>(0, -int64_t{y});
  const int64_t i1 = std::min<int64_t>(height, int64_t{buffer.height} - y);
  const int64_t j0 = std::max<int64_t>(0, -int64_t{x});
  const int64_t j1 = std::min<int64_t>(width, int64_t{buffer.width} - x);
  for (int64_t i = i0; i < i1; ++i) {
    const uint8_t* src = pixels + (static_cast<size_t>(i) * width + j0) * 4;
    uint8_t* dst = buffer.at(static_cast<uint32_t>(x + j0), static_cast<uint32_t>(y + i));
    for (int64_t j = j0; j < j1; ++j, src += 4, dst += 4) {
      const unsigned inv = 255 - src[3];
      for (int k = 0; k < 4; ++k) dst[k] = static_cast<uint8_t>(src[k] + (dst[k] * inv + 127) / 255);
    }
  }
}

// Draws the path into the mask without clearing it first: a covered pixel moves towards 255 by its
// coverage, so earlier shapes stay and the result is a union.
void fill_mask(CoverageMask& mask, const Path& path, const Transform& transform, bool anti_alias) {
  // The renderer writes by width and height alone, so the storage must really hold that many
  // bytes.
  if (mask.width == 0 || mask.height == 0 || mask.cover.size() < size_t{mask.width} * mask.height) return;
  if (!sane_path(path) || !finite_transform(transform)) return;
  agg::rendering_buffer mbuf(mask.cover.data(), mask.width, mask.height, static_cast<int>(mask.width));
  agg::pixfmt_gray8 pixf(mbuf);
  agg::renderer_base<agg::pixfmt_gray8> base(pixf);
  agg::path_storage storage = to_agg(path);
  agg::conv_curve<agg::path_storage> curves(storage);
  agg::trans_affine mtx = to_agg(transform);
  agg::conv_transform<agg::conv_curve<agg::path_storage>> moved(curves, mtx);
  agg::rasterizer_scanline_aa<> ras;
  ras.clip_box(0, 0, mask.width, mask.height);  // as for fills: the outline's cost, not its size
  if (!anti_alias) ras.gamma(agg::gamma_threshold(0.5));
  Bounded<decltype(moved)> bounded(moved);
  ras.add_path(bounded);
  agg::scanline_u8 sl;
  agg::render_scanlines_aa_solid(ras, sl, base, agg::gray8(255));
}

// Intersects `b` into `a`. If the sizes differ, `a` stays as it was.
void multiply_masks(CoverageMask& a, const CoverageMask& b) {
  if (a.width != b.width || a.height != b.height || a.cover.size() != b.cover.size()) return;
  for (size_t i = 0; i < a.cover.size(); ++i) {
    // Division by 255 with rounding, done with shifts: 255 x 255 gives 255 and 128 x 128 gives 64,
    // so full coverage leaves the other mask unchanged.
    const unsigned t = unsigned{a.cover[i]} * b.cover[i] + 128;
    a.cover[i] = static_cast<uint8_t>((t + (t >> 8)) >> 8);
  }
}

namespace {

// Fills the transformed outline of the picture, fetching each pixel through the inverse matrix.
// The caller must have ruled out a matrix that cannot be inverted. The rasteriser's coverage
// smooths the slanted edges.
template <typename Base>
void draw_pixmap_on(Base& base, const PixelBuffer& picture, const agg::trans_affine& mtx,
                    Sampling sampling, unsigned alpha) {
  // The picture's outline through the transform is the area to cover.
  agg::path_storage outline;
  outline.move_to(0, 0);
  outline.line_to(picture.width, 0);
  outline.line_to(picture.width, picture.height);
  outline.line_to(0, picture.height);
  outline.close_polygon();
  agg::trans_affine place = mtx;
  agg::conv_transform<agg::path_storage> moved(outline, place);
  agg::rasterizer_scanline_aa<> ras;
  ras.add_path(moved);
  agg::scanline_u8 sl;
  agg::span_allocator<agg::rgba8> alloc;
  agg::rendering_buffer sbuf(const_cast<uint8_t*>(picture.pixels.data()), picture.width, picture.height,
                             static_cast<int>(picture.width * 4));
  PixFmt src(sbuf);
  agg::image_accessor_clip<PixFmt> access(src, agg::rgba8(0, 0, 0, 0));
  agg::trans_affine inverse = mtx;
  inverse.invert();
  agg::span_interpolator_linear<> inter(inverse);
  // Opacity scales every premultiplied channel; AGG's span converter does it per span.
  struct Fade {
    unsigned alpha;
    void prepare() {}
    void generate(agg::rgba8* span, int, int, unsigned len) const {
      // Full opacity leaves the sampled span as it is, sparing four divisions a pixel.
      if (alpha >= 255) return;
      for (unsigned i = 0; i < len; ++i) {
        span[i].r = static_cast<agg::int8u>(span[i].r * alpha / 255);
        span[i].g = static_cast<agg::int8u>(span[i].g * alpha / 255);
        span[i].b = static_cast<agg::int8u>(span[i].b * alpha / 255);
        span[i].a = static_cast<agg::int8u>(span[i].a * alpha / 255);
      }
    }
  } fade{alpha};
  // Nearest takes one source pixel through the accessor, which answers with transparent outside
  // the picture. The bilinear generator blends neighbouring pixels and fades to the transparent
  // background colour at the border.
  if (sampling == Sampling::Nearest) {
    agg::span_image_filter_rgba_nn<decltype(access), agg::span_interpolator_linear<>> gen(access, inter);
    agg::span_converter<decltype(gen), Fade> conv(gen, fade);
    agg::render_scanlines_aa(ras, sl, base, alloc, conv);
  } else {
    agg::span_image_filter_rgba_bilinear_clip<PixFmt, agg::span_interpolator_linear<>> gen(
        src, agg::rgba8(0, 0, 0, 0), inter);
    agg::span_converter<decltype(gen), Fade> conv(gen, fade);
    agg::render_scanlines_aa(ras, sl, base, alloc, conv);
  }
}

}  // namespace

void draw_pixmap(PixelBuffer& buffer, const PixelBuffer& picture, const Transform& transform,
                 Sampling sampling, float opacity, const CoverageMask* mask) {
  if (!buffer.usable() || !picture.usable() || !finite_transform(transform)) return;
  // Opacity is judged after rounding, so 0.001 already counts as nothing to draw.
  const unsigned alpha = static_cast<unsigned>(std::lround(clamp_opacity(opacity) * 255));
  if (alpha == 0) return;
  const agg::trans_affine mtx = to_agg(transform);
  // A transform that flattens the picture to a line or a point has no inverse to sample through.
  if (std::fabs(mtx.determinant()) < 1e-12) return;
  // A whole-pixel shift of the picture needs no resampling: the common case of layers.
  if (mask == nullptr && alpha == 255 && transform.a == 1 && transform.d == 1 && transform.b == 0 &&
      transform.c == 0 && transform.e == std::floor(transform.e) && transform.f == std::floor(transform.f) &&
      std::fabs(transform.e) < kCoordinateLimit && std::fabs(transform.f) < kCoordinateLimit) {
    // blend_image() takes neither mask nor opacity, which is why both are ruled out above. The
    // bounds on the shift also keep these casts within int32.
    blend_image(buffer, picture.pixels.data(), picture.width, picture.height, int32_t(transform.e),
                int32_t(transform.f));
    return;
  }
  agg::rendering_buffer rbuf(buffer.pixels.data(), buffer.width, buffer.height,
                             static_cast<int>(buffer.width * 4));
  PixFmt pixf(rbuf);
  // As in render(), a mask that does not fit is ignored and the picture is drawn unmasked.
  if (mask != nullptr && mask->fits(buffer)) {
    agg::rendering_buffer mbuf(const_cast<uint8_t*>(mask->cover.data()), mask->width, mask->height,
                               static_cast<int>(mask->width));
    agg::amask_no_clip_gray8 amask(mbuf);
    MaskedFmt masked(pixf, amask);
    agg::renderer_base<MaskedFmt> base(masked);
    draw_pixmap_on(base, picture, mtx, sampling, alpha);
  } else {
    RendererBase base(pixf);
    draw_pixmap_on(base, picture, mtx, sampling, alpha);
  }
}

}  // namespace kavelune::ui::draw
