/*
 * Draws boxes, strokes, shadows, images and text into a pixel buffer of premultiplied B, G, R, A.
 * Callers pass logical coordinates; the origin is subtracted and the scale applied on the way to
 * device pixels. Shapes are drawn on surface() through mask(), so they follow the current opacity
 * layer and clip. push_opacity and pop_opacity must pair up, while restore_clip returns to the
 * depth noted by the matching save_clip. Lengths that may be NaN are mostly replaced or rejected
 * before they reach the rasteriser.
 */
#include "tolvui/render/software_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "kavelune/ui/draw/path.h"
#include "kavelune/ui/draw/shadow.h"
#include "tolvui/render/prof.h"
#include "tolvui/ui/image.h"

namespace tolvui {
namespace {

namespace draw = kavelune::ui::draw;

// Replaces NaN but lets infinities through, so callers still clamp the result where a range
// matters.
float finite_or(float v, float other) { return std::isnan(v) ? other : v; }

std::vector<draw::GradientStop> device_stops(const std::vector<GradientStop>& stops) {
  std::vector<draw::GradientStop> out;
  out.reserve(stops.size());
  for (const GradientStop& s : stops) {
    // The NaN test comes first because clamp would hand NaN back unchanged.
    out.push_back({s.colour, std::isnan(s.pos) ? 0.0f : std::clamp(s.pos, 0.0f, 1.0f)});
  }
  return out;
}

// The paint over the box it covers; a gradient that cannot be made gives the paint's colour.
draw::Paint to_draw_paint(const Paint& paint, const RectF& box, const draw::Transform& t) {
  if (paint.gradient && paint.gradient->stops.size() >= 2) {
    const CanvasGradient& g = *paint.gradient;
    if (g.kind == CanvasGradient::Kind::Radial) {
      // The radius is a fraction of the shorter side: a 200 x 100 box with g.a = 0.5 gives 50. The
      // negated test below also catches NaN.
      float radius = std::min(box.w, box.h) * g.a;
      if (!(radius >= 0.01f)) radius = 0.01f;
      return draw::RadialPaint{box.x + g.b * box.w, box.y + g.c * box.h, radius, device_stops(g.stops), t};
    }
    if (g.kind == CanvasGradient::Kind::Linear) {
      const float x0 = box.x + g.a * box.w, y0 = box.y + g.b * box.h;
      const float x1 = box.x + g.c * box.w, y1 = box.y + g.d * box.h;
      // Start and end on the same point give no direction, so such a gradient falls through to the
      // solid colour.
      if (x0 != x1 || y0 != y1) return draw::LinearPaint{x0, y0, x1, y1, device_stops(g.stops), t};
    }
  }
  return draw::SolidPaint{paint.colour};
}

// `count` pixels set to `pixel`: one pixel, then the filled part copied onto the rest in
// doubling runs, so a frame-sized fill is a few large copies rather than a loop over pixels.
void fill_pixels(uint8_t* out, size_t count, const uint8_t pixel[4]) {
  // The first copy writes four bytes unconditionally, so an empty run has to leave here.
  if (count == 0) return;
  std::memcpy(out, pixel, 4);
  const size_t bytes = count * 4;
  for (size_t done = 4; done < bytes;) {
    // Source and destination never overlap, since n is at most `done`. Five pixels (20 bytes) take
    // copies of 4, 8 and 4 bytes after the first pixel.
    const size_t n = std::min(done, bytes - done);
    std::memcpy(out + done, out, n);
    done += n;
  }
}

}  // namespace

void fill_pixmap(draw::PixelBuffer& pixmap, Colour colour) {
  const uint32_t a = alpha_of(colour);
  // Adding 127 before dividing rounds to the nearest value: 200 at alpha 128 is 25727 / 255 = 100.
  // At alpha 255 the channel comes out unchanged.
  const auto premultiply = [a](uint32_t c) { return uint8_t((c * a + 127) / 255); };
  const uint8_t pixel[4] = {premultiply(blue_of(colour)), premultiply(green_of(colour)), premultiply(red_of(colour)),
                            uint8_t(a)};
  fill_pixels(pixmap.pixels.data(), pixmap.pixels.size() / 4, pixel);
}

kavelune::Result<draw::PixelBuffer> make_pixmap(uint32_t width, uint32_t height) {
  const auto fail = [] { return std::unexpected(kavelune::Error{"分配 pixmap 失败"}); };
  // The product is widened to 64 bits because 40000 x 40000 x 4 is 6.4 billion, which would wrap
  // in 32 bits and slip under the limit.
  if (width == 0 || height == 0 || width > kMaxPixmapSide || height > kMaxPixmapSide ||
      uint64_t{width} * height * 4 > kMaxPixmapBytes) {
    return fail();
  }
  try {
    return draw::PixelBuffer(width, height);
  } catch (const std::bad_alloc&) {
    return fail();
  }
}

// Rounds the edges rather than the size, so boxes that share an edge still meet without a gap or
// overlap. At scale 1.5, x = 1 and w = 1 have device edges 1.5 and 3, which become 2 and 3: one
// device pixel wide. A very thin box can therefore end up with no width, and callers must expect
// that.
RectF snap_rect(const RectF& r, float scale) {
  if (!(scale > 0)) return r;
  const auto rnd = [](double v) { return float(std::round(v)); };
  const float x = rnd(double(r.x) * scale) / scale, y = rnd(double(r.y) * scale) / scale;
  const float right = rnd((double(r.x) + r.w) * scale) / scale, bottom = rnd((double(r.y) + r.h) * scale) / scale;
  return {x, y, right - x, bottom - y};
}

// `text` may be null: draw_text then draws nothing, and the measuring methods return estimates
// from the font size.
SoftwareCanvas::SoftwareCanvas(draw::PixelBuffer& target, TextSystem* text, float scale, int32_t origin_x,
                               int32_t origin_y)
    : target_(target), text_(text), scale_(scale), origin_x_(origin_x), origin_y_(origin_y) {}

SoftwareCanvas::~SoftwareCanvas() = default;  // layers still open are dropped, not composited

// Maps a logical point p to (p - origin) * scale: with origin 10 and scale 2, x = 15 lands on
// device pixel 10.
draw::Transform SoftwareCanvas::transform() const {
  return {scale_, 0, 0, scale_, -float(origin_x_) * scale_, -float(origin_y_) * scale_};
}

IntRect SoftwareCanvas::device_of(const IntRect& logical) const {
  return snap_to_device({sat_sub(logical.x, origin_x_), sat_sub(logical.y, origin_y_), logical.w, logical.h}, scale_);
}

// The target's size in logical units, rounded up, with a margin of one unit on each side. A
// 100-pixel width at scale 1.25 is 80 units, so the result starts at origin - 1 and is 82 wide.
std::optional<IntRect> SoftwareCanvas::dirty_bounds() const {
  const double s = scale_ > 0 ? scale_ : 1;
  return IntRect{origin_x_ - 1, origin_y_ - 1, sat_add(ceil_i32(target_.width / s), 2),
                 sat_add(ceil_i32(target_.height / s), 2)};
}

// Paint and path are both in logical units and take the same transform, which keeps a gradient
// aligned with its box. There is no ProfScope here; the calling operation opens it.
void SoftwareCanvas::fill_path(const draw::Path& path, const Paint& paint, const RectF& box) {
  const draw::Transform t = transform();
  draw::fill_path(surface(), path, to_draw_paint(paint, box, t), draw::FillRule::NonZero, t,
                  {mask(), paint.anti_alias});
}

// Opens no ProfScope of its own, as fill_rounded_rect does so and the fill would be counted twice.
void SoftwareCanvas::fill_rect(const RectF& r, const Paint& paint) { fill_rounded_rect(r, 0, paint); }

// `snapped` is in logical units, but `clip` is in device pixels of the target. The box is cut to
// the buffer and then to the clip before a pixel is touched.
void SoftwareCanvas::fill_device_box(const RectF& snapped, Colour colour, const IntRect* clip) {
  const unsigned a = alpha_of(colour);
  if (a == 0) return;
  draw::PixelBuffer& b = surface();
  if (!b.usable()) return;
  const double ox = double(origin_x_) * scale_, oy = double(origin_y_) * scale_;
  int64_t x0 = std::max<int64_t>(0, std::llround(double(snapped.x) * scale_ - ox));
  int64_t y0 = std::max<int64_t>(0, std::llround(double(snapped.y) * scale_ - oy));
  int64_t x1 = std::min<int64_t>(b.width, std::llround((double(snapped.x) + snapped.w) * scale_ - ox));
  int64_t y1 = std::min<int64_t>(b.height, std::llround((double(snapped.y) + snapped.h) * scale_ - oy));
  if (clip) {
    x0 = std::max<int64_t>(x0, clip->x);
    y0 = std::max<int64_t>(y0, clip->y);
    x1 = std::min<int64_t>(x1, int64_t{clip->x} + clip->w);
    y1 = std::min<int64_t>(y1, int64_t{clip->y} + clip->h);
  }
  // Must come before the casts to unsigned types below, where a negative width would turn into a
  // huge one.
  if (x0 >= x1 || y0 >= y1) return;
  const uint8_t src[4] = {uint8_t((blue_of(colour) * a + 127) / 255), uint8_t((green_of(colour) * a + 127) / 255),
                          uint8_t((red_of(colour) * a + 127) / 255), uint8_t(a)};
  if (a == 255) {
    // The first row is filled, the others copied from it.
    const size_t row = size_t(x1 - x0) * 4;
    uint8_t* first = b.at(uint32_t(x0), uint32_t(y0));
    fill_pixels(first, size_t(x1 - x0), src);
    for (int64_t y = y0 + 1; y < y1; ++y) std::memcpy(b.at(uint32_t(x0), uint32_t(y)), first, row);
    return;
  }
  // Source-over on premultiplied values, alpha included. A source channel is at most a and the
  // scaled destination at most 255 - a, so the sum fits a byte: white at alpha 128 over white
  // gives 128 + 127 = 255.
  const unsigned inv = 255 - a;
  for (int64_t y = y0; y < y1; ++y) {
    uint8_t* p = b.at(uint32_t(x0), uint32_t(y));
    for (int64_t x = x0; x < x1; ++x, p += 4) {
      for (int k = 0; k < 4; ++k) p[k] = uint8_t(src[k] + (p[k] * inv + 127) / 255);
    }
  }
}

void SoftwareCanvas::fill_rounded_rect(const RectF& r, float radius, const Paint& paint) {
  ProfScope prof(ProfKind::Fill);
  const RectF s = snap_rect(r, scale_);
  // Written as negations so that a NaN size is rejected along with zero and negative ones.
  if (!(s.w > 0) || !(s.h > 0)) return;
  // Plain boxes (backgrounds, most of a frame's pixels) skip the rasteriser: once snapped, their
  // edges are whole device pixels and every covered pixel blends the same colour. A clip's mask
  // is its device rectangle, whole pixels too, so an opaque box (a plain copy of its colour either
  // way) inside a clip is cut to that rectangle instead.
  if (!(radius > 0) && !paint.gradient) {
    if (clips_.empty()) {
      fill_device_box(s, paint.colour, nullptr);
      return;
    }
    if (alpha_of(paint.colour) == 255) {
      fill_device_box(s, paint.colour, &clips_.back().device);
      return;
    }
  }
  fill_path(draw::rounded_rect_path(s.x, s.y, s.w, s.h, std::max(finite_or(radius, 0), 0.0f)), paint, s);
}

void SoftwareCanvas::stroke_rounded_rect(const RectF& r, float radius, float width, const Paint& paint) {
  ProfScope prof(ProfKind::Stroke);
  const RectF s = snap_rect(r, scale_);
  // A border can be at most half the shorter side: width 30 on a 100 x 40 box is cut to 20, which
  // fills the box.
  float m = std::min({finite_or(width, 0), s.w / 2, s.h / 2});
  m = std::max(finite_or(m, 0), 0.0f);
  if (!(m > 0) || !(s.w > 0) || !(s.h > 0)) return;
  // A stroke lies half on each side of its path, so the path is inset by m / 2 to keep the border
  // inside the box. For a 100 x 40 box, width 4 and radius 8, the path is 96 x 36 with radius 6,
  // and the outer corner keeps radius 8.
  const draw::Path path = draw::rounded_rect_path(s.x + m / 2, s.y + m / 2, s.w - m, s.h - m,
                                                  std::max(finite_or(radius, 0) - m / 2, 0.0f));
  draw::StrokeStyle st;
  st.width = m;
  const draw::Transform t = transform();
  draw::stroke_path(surface(), path, draw::SolidPaint{paint.colour}, st, t, {mask(), paint.anti_alias});
}

void SoftwareCanvas::draw_line(PointF a, PointF b, float width, Colour colour) {
  ProfScope prof(ProfKind::Stroke);
  draw::Path path;
  path.move_to(a.x, a.y);
  path.line_to(b.x, b.y);
  draw::StrokeStyle st;
  st.width = width;
  draw::stroke_path(surface(), path, draw::SolidPaint{colour}, st, transform(), {mask(), true});
}

// Two points are the minimum for a line; fewer draw nothing and are not counted by the profiler.
void SoftwareCanvas::draw_polyline(std::span<const PointF> points, float width, Colour colour) {
  if (points.size() < 2) return;
  ProfScope prof(ProfKind::Stroke);
  draw::Path path;
  path.move_to(points[0].x, points[0].y);
  for (size_t i = 1; i < points.size(); ++i) path.line_to(points[i].x, points[i].y);
  draw::StrokeStyle st;
  st.width = width;
  st.join = draw::StrokeStyle::Join::Round;
  draw::stroke_path(surface(), path, draw::SolidPaint{colour}, st, transform(), {mask(), true});
}

// Unlike boxes, the circle is not snapped to device pixels, so its centre and radius stay exact.
void SoftwareCanvas::fill_circle(PointF c, float radius, Colour colour) {
  ProfScope prof(ProfKind::Fill);
  if (!(radius > 0)) return;
  draw::Path path;
  path.add_ellipse(c.x - radius, c.y - radius, 2 * radius, 2 * radius);
  fill_path(path, Paint::solid(colour), {c.x - radius, c.y - radius, 2 * radius, 2 * radius});
}

void SoftwareCanvas::draw_shadow(const RectF& r, float offset_y, float blur, Colour colour, float radius) {
  ProfScope prof(ProfKind::Shadow);
  if (!(r.w > 0) || !(r.h > 0) || alpha_of(colour) == 0 || no_shadow()) return;
  const float s = scale_;
  // The theme's blur and radius are clamped here: they size the cached bitmaps.
  const float b = std::clamp(finite_or(blur, 0), 0.0f, 64.0f) * s;
  const float rad = std::clamp(finite_or(radius, 0), 0.0f, 256.0f) * s;
  // This call takes no transform, so position, size and offset are converted to device pixels by
  // hand.
  draw::draw_shadow(surface(), (r.x - origin_x_) * s, (r.y - origin_y_) * s, r.w * s, r.h * s, rad, b, 0, 0,
                    finite_or(offset_y, 0) * s, colour, mask());
}

void SoftwareCanvas::draw_image(const Image& image, const RectF& r, ImageFit fit, float radius, float opacity) {
  ProfScope prof(ProfKind::Image);
  opacity = std::clamp(finite_or(opacity, 0), 0.0f, 1.0f);
  if (opacity == 0) return;
  const IntRect D = device_of({round_i32(r.x), round_i32(r.y), round_i32(r.w), round_i32(r.h)});
  const draw::PixelBuffer& px = image.raster();
  if (D.w <= 0 || D.h <= 0 || px.width == 0 || px.height == 0) return;
  const double iw = px.width, ih = px.height;
  // Device pixels per image pixel. A 100 x 50 image in a 200 x 200 box has factors 2 and 4:
  // Contain takes 2 and leaves bands above and below, Cover takes 4 and the mask cuts off the
  // sides.
  double sx = D.w / iw, sy = D.h / ih;
  switch (fit) {
    case ImageFit::Contain: sx = sy = std::min(sx, sy); break;
    case ImageFit::Cover: sx = sy = std::max(sx, sy); break;
    case ImageFit::Fill: break;
    case ImageFit::None: sx = sy = scale_; break;
  }
  // An image within one pixel of its own size is drawn unscaled; with the whole-pixel offsets
  // below, this avoids blurring it by resampling.
  if (std::fabs(sx * iw - iw) < 1 && std::fabs(sy * ih - ih) < 1) sx = sy = 1;
  const double tx = std::round((D.w - sx * iw) * 0.5 + D.x), ty = std::round((D.h - sy * ih) * 0.5 + D.y);
  const float rad = std::max(0.0f, std::min({finite_or(radius, 0) * scale_, D.w / 2.0f, D.h / 2.0f}));
  draw::CoverageMask rounded;
  try {
    rounded = draw::CoverageMask(target_.width, target_.height);
  } catch (const std::bad_alloc&) {
    return;
  }
  // D is already in device pixels, so no transform is passed. The mask cuts the image to the box
  // and rounds its corners.
  draw::fill_mask(rounded, draw::rounded_rect_path(float(D.x), float(D.y), float(D.w), float(D.h), rad));
  // Multiplying coverage leaves just the pixels that lie in both the image box and the clip.
  if (const draw::CoverageMask* clip = mask()) draw::multiply_masks(rounded, *clip);
  draw::draw_pixmap(surface(), px, {float(sx), 0, 0, float(sy), float(tx), float(ty)}, draw::Sampling::Bilinear,
                    opacity, &rounded);
}

void SoftwareCanvas::draw_text(std::string_view text, const RectF& r, Colour colour, TextAlign align,
                               const TextStyle& style) {
  ProfScope prof(ProfKind::Text);
  if (text_ == nullptr) return;
  // Box and clip are moved to the canvas origin but stay in logical units; the scale is not
  // applied here.
  const IntRect box{sat_sub(round_i32(r.x), origin_x_), sat_sub(round_i32(r.y), origin_y_), round_i32(r.w),
                    round_i32(r.h)};
  std::optional<IntRect> clip;
  if (!clips_.empty()) {
    const IntRect& c = clips_.back().rect;
    clip = IntRect{sat_sub(c.x, origin_x_), sat_sub(c.y, origin_y_), c.w, c.h};
  }
  text_->draw(surface(), text, box, colour, align, style, clip);
}

TextExtent SoftwareCanvas::measure_text(std::string_view text, const TextStyle& style) {
  if (text_) return text_->measure(text, style, false, 0);
  // Counts characters by skipping UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts
  // once. Each is taken as 0.6 of the font size wide: three characters at size 10 measure 18.
  const double n = double(std::count_if(text.begin(), text.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
  const double l = style.line_height ? style.size * *style.line_height : style.size;
  return {ceil_i32(n * style.size * 0.6), ceil_i32(l)};
}

TextExtent SoftwareCanvas::measure_text_wrapped(std::string_view text, const TextStyle& style, int32_t max_width) {
  if (text_) return text_->measure(text, style, true, max_width);
  const double n = double(std::count_if(text.begin(), text.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
  const double l = style.line_height ? style.size * *style.line_height : style.size;
  // At least one character per line, which keeps the division below valid when max_width is tiny.
  // With size 10 and max_width 60, 10 characters fit, so 25 characters need 3 lines; empty text
  // still takes one.
  const double per = std::max(1.0, std::floor(max_width / (0.6 * style.size)));
  const double lines = std::ceil(std::max(n, 1.0) / per);
  return {max_width, sat_i32(int64_t(lines) * ceil_i32(l))};
}

TextBaseline SoftwareCanvas::text_baseline(std::string_view text, const TextStyle& style) {
  if (text_) return text_->baseline(text, style);
  const float l = style.line_height ? style.size * *style.line_height : style.size;
  // Without a text system the line height is split 0.8 to 0.2: size 10 with line height 1.5 gives
  // 12 and 3.
  return {0.8f * l, 0.2f * l};
}

void SoftwareCanvas::push_opacity(float opacity) {
  // Pushes beyond the limit are counted instead of stored, so their pops do not remove a real
  // layer. What is drawn inside goes to the current layer at that layer's opacity.
  if (layers_.size() + skipped_layers_ >= kMaxCanvasNesting) {
    ++skipped_layers_;
    return;
  }
  Layer layer;
  layer.opacity = std::clamp(finite_or(opacity, 0), 0.0f, 1.0f);
  try {
    // The same size as the target, so device coordinates mean the same pixel in both.
    layer.pixels.reset(target_.width, target_.height);
  } catch (const std::bad_alloc&) {
    layer.pixels.reset(1, 1);  // drawing inside is lost, the stack stays balanced
    layer.opacity = 0;
  }
  layers_.push_back(std::move(layer));
}

void SoftwareCanvas::pop_opacity() {
  // Skipped pushes are the innermost ones, because no layer is stored while the count is above
  // zero; they have to be undone first.
  if (skipped_layers_ > 0) {
    --skipped_layers_;
    return;
  }
  if (layers_.empty()) return;
  // The layer leaves the stack before surface() is called, so it is drawn onto what lies beneath
  // it. No mask is passed, since clips already applied while drawing into the layer.
  Layer top = std::move(layers_.back());
  layers_.pop_back();
  draw::draw_pixmap(surface(), top.pixels, {}, draw::Sampling::Nearest, top.opacity, nullptr);
}

// Remembers the depth rather than counting pushes, so one restore_clip undoes any number of
// push_clip calls, including those that stored nothing.
void SoftwareCanvas::save_clip() { saved_.push_back(clips_.size()); }

void SoftwareCanvas::restore_clip() {
  if (saved_.empty()) return;
  const size_t depth = saved_.back();
  saved_.pop_back();
  if (clips_.size() > depth) clips_.resize(depth);
}

void SoftwareCanvas::push_clip(const RectF& r) {
  ProfScope prof(ProfKind::Clip);
  if (clips_.size() >= kMaxCanvasNesting) return;
  IntRect rect{round_i32(r.x), round_i32(r.y), std::max(0, round_i32(r.w)), std::max(0, round_i32(r.h))};
  // Each entry already holds the intersection with those below it, which is why drawing needs to
  // look at the last clip alone.
  if (!clips_.empty()) rect = intersect_rect(rect, clips_.back().rect);
  Clip clip;
  try {
    clip.mask = draw::CoverageMask(target_.width, target_.height);
  } catch (const std::bad_alloc&) {
    return;
  }
  clip.rect = rect;
  const IntRect d = device_of(rect);
  // An empty clip gets no coverage but is still pushed; otherwise the clip below would stay in
  // force and drawing would show.
  if (d.w > 0 && d.h > 0) {
    clip.device = d;
    draw::fill_mask(clip.mask, draw::rounded_rect_path(float(d.x), float(d.y), float(d.w), float(d.h), 0), {}, false);
  }
  clips_.push_back(std::move(clip));
}

}  // namespace tolvui
