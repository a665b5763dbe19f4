// nanosvg parses; its shapes, already cubic Beziers in the document's pixels, are filled and
// stroked by our canvas, so pictures get the same anti-aliasing and pixel format as the rest.
#include "kavelune/ui/draw/svg_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <zlib.h>

#include "kavelune/ui/draw/canvas.h"
#include "kavelune/ui/draw/svg_reading.h"

#define SDLCALL
#define HAVE_STDIO_H 1
#include <nanosvg.h>  // the parser itself is compiled in svg_nanosvg.cpp

namespace kavelune::ui::draw {
namespace {

Color with_opacity(unsigned int abgr, float opacity) {
  // nanosvg packs colours as we do: red in the lowest byte.
  const float a = static_cast<float>(abgr >> 24) * std::clamp(opacity, 0.0f, 1.0f);
  return (abgr & 0xFFFFFFu) | static_cast<Color>(std::lround(a)) << 24;
}

// S after F: the picture's scale applied to a transform into the picture's pixels.
Transform scaled(const Transform& f, float sx, float sy) {
  return {f.a * sx, f.b * sy, f.c * sx, f.d * sy, f.e * sx, f.f * sy};
}

std::optional<Transform> inverse(const float t[6]) {
  const double det = double(t[0]) * t[3] - double(t[2]) * t[1];
  if (!(std::fabs(det) > 1e-12)) return std::nullopt;
  const double inv = 1.0 / det;
  Transform r;
  r.a = static_cast<float>(t[3] * inv);
  r.b = static_cast<float>(-t[1] * inv);
  r.c = static_cast<float>(-t[2] * inv);
  r.d = static_cast<float>(t[0] * inv);
  r.e = static_cast<float>((double(t[2]) * t[5] - double(t[3]) * t[4]) * inv);
  r.f = static_cast<float>((double(t[1]) * t[4] - double(t[0]) * t[5]) * inv);
  return r;
}

std::optional<Paint> paint_of(const NSVGpaint& paint, float opacity, float sx, float sy) {
  if (paint.type == NSVG_PAINT_COLOR) return SolidPaint{with_opacity(paint.color, opacity)};
  if (paint.type != NSVG_PAINT_LINEAR_GRADIENT && paint.type != NSVG_PAINT_RADIAL_GRADIENT) {
    return std::nullopt;
  }
  const NSVGgradient* g = paint.gradient;
  if (g == nullptr || g->nstops <= 0) return std::nullopt;
  // nanosvg keeps the map from the picture's pixels into gradient space, where a linear
  // gradient runs along y from 0 to 1 and a radial one is the unit circle.
  const std::optional<Transform> to_picture = inverse(g->xform);
  if (!to_picture) return std::nullopt;
  std::vector<GradientStop> stops;
  for (int i = 0; i < g->nstops; ++i) {
    stops.push_back({with_opacity(g->stops[i].color, opacity), g->stops[i].offset});
  }
  const Transform t = scaled(*to_picture, sx, sy);
  if (paint.type == NSVG_PAINT_LINEAR_GRADIENT) return LinearPaint{0, 0, 0, 1, std::move(stops), t};
  return RadialPaint{0, 0, 1, std::move(stops), t};
}

Path path_of(const NSVGshape& shape) {
  Path path;
  for (const NSVGpath* p = shape.paths; p != nullptr; p = p->next) {
    if (p->npts < 1) continue;
    path.move_to(p->pts[0], p->pts[1]);
    for (int i = 1; i + 2 < p->npts; i += 3) {
      const float* c = &p->pts[i * 2];
      path.cubic_to(c[0], c[1], c[2], c[3], c[4], c[5]);
    }
    if (p->closed) path.close();
  }
  return path;
}

struct ImageDeleter {
  void operator()(NSVGimage* image) const { nsvgDelete(image); }
};

// What drawing costs, in the units of `SvgLimits::work`: the pixels of a shape's bounds, by the
// paint that fills them (blending a colour, a translucent one being the dearest, or looking a
// gradient's colour up and blending it), the lines the rasteriser is given and the pixels they
// run through, and the colour table a gradient paint builds from its stops. Measured on pictures
// of nothing but each (svg_work_bench, -O2).
constexpr double kPerSolidPixel = 9;
constexpr double kPerLinearPixel = 13;
constexpr double kPerRadialPixel = 21;
constexpr double kPerSegment = 72;
constexpr double kPerLinePixel = 25;
constexpr double kPerGradientTable = 4000;
constexpr double kPerGradientStop = 20;

std::string in_ms(double work) { return fmt::format("{:.1f} ms", work / 1e6); }

// nanosvg copies an "url(" reference up to its ")" without looking for the end of the text, so a
// document that ends inside one is read past its end. After the terminating NUL the parser sees
// only what it reads that way: a run of ")" longer than its 63-character reference stops it there.
// What the text shows the parser would cost is weighed before it runs.
Result<std::unique_ptr<NSVGimage, ImageDeleter>> parse_svg(std::string document, const SvgLimits& limits,
                                                            double& work) {
  const SvgReading reading = svg_reading(document, limits.work);
  if (reading.unreadable) return fail("{}", *reading.unreadable);
  if (!(reading.work <= limits.work)) {
    const std::string gradients = reading.gradients == 0 ? std::string()
                                  : fmt::format("（{} 个渐变，单个渐变最多 {} 个 stop）", reading.gradients, reading.most_stops);
    return fail("读取预计 {}，超过 {}{}", in_ms(reading.work), in_ms(limits.work), gradients);
  }
  if (!(reading.memory <= limits.memory)) {
    return fail("读取预计占用 {:.0f} MiB，超过 {:.0f} MiB", reading.memory / (1 << 20), limits.memory / (1 << 20));
  }
  work = reading.work;
  document.push_back('\0');
  document.append(64, ')');
  std::unique_ptr<NSVGimage, ImageDeleter> image(nsvgParse(document.data(), "px", 96.0f));
  if (!image) return fail("不是可读的 SVG 文档");
  return image;
}

// Lines a cubic of this control-polygon length (in path units and in pixels, whichever is
// longer: the rasteriser cuts curves finely in one of them) comes to, within a small factor.
double curve_segments(double length) { return 1 + std::sqrt(std::max(length, 0.0)); }

bool is_gradient(const NSVGpaint& paint) {
  return (paint.type == NSVG_PAINT_LINEAR_GRADIENT || paint.type == NSVG_PAINT_RADIAL_GRADIENT) && paint.gradient;
}

// Whether drawing the picture stays within the limits, with `work` (the reading's) grown by the
// drawing's; the counts run in double, so a hostile document cannot wrap them.
Result<double> within_limits(const NSVGimage& image, float sx, float sy, uint32_t width, uint32_t height,
                             const SvgLimits& limits, double work) {
  const double grow = std::max({1.0, double(sx), double(sy)});
  double paths = 0, points = 0, segments = 0;
  for (const NSVGshape* shape = image.shapes; shape != nullptr; shape = shape->next) {
    if (!(shape->flags & NSVG_FLAGS_VISIBLE)) continue;
    const bool filled = shape->fill.type != NSVG_PAINT_NONE;
    const bool stroked = shape->strokeWidth > 0 && shape->stroke.type != NSVG_PAINT_NONE;
    if (!filled && !stroked) continue;
    // A stroke's outline reaches past its points by half its width, a miter or a square cap
    // further.
    const float corner = shape->strokeLineJoin == NSVG_JOIN_MITER ? std::max(1.5f, shape->miterLimit) : 1.5f;
    const double reach = stroked ? 0.5 * double(shape->strokeWidth) * corner : 0;
    const double room = double(limits.coordinate) - reach * std::max(double(sx), double(sy));
    double lines = 0, vertices = 0, run = 0;
    for (const NSVGpath* p = shape->paths; p != nullptr; p = p->next) {
      if (p->npts < 1) continue;
      ++paths;
      ++vertices;
      points += p->npts;
      if (paths > limits.paths) return fail("路径超过 {} 条", limits.paths);
      if (points > limits.points) return fail("点超过 {} 个", limits.points);
      for (int i = 0; i < p->npts; ++i) {
        const double x = double(p->pts[i * 2]) * sx, y = double(p->pts[i * 2 + 1]) * sy;
        if (!(std::fabs(x) <= room) || !(std::fabs(y) <= room)) return fail("坐标超出 ±{}", limits.coordinate);
      }
      for (int i = 1; i + 2 < p->npts; i += 3) {
        const float* c = &p->pts[(i - 1) * 2];
        double polygon = 0;
        for (int k = 0; k < 3; ++k) polygon += std::hypot(double(c[k * 2 + 2]) - c[k * 2], double(c[k * 2 + 3]) - c[k * 2 + 1]);
        const double cut = curve_segments(polygon * grow);
        lines += cut;
        vertices += cut;
        // The cells a curve's lines cross, inside the picture or near it (the rest is clipped).
        run += std::min(polygon * std::max(double(sx), double(sy)), double(width) + double(height));
      }
    }
    if (stroked) {
      // Both sides of every line, and at every vertex a join that a round one cuts like a curve.
      const bool round = shape->strokeLineJoin == NSVG_JOIN_ROUND || shape->strokeLineCap == NSVG_CAP_ROUND;
      const double join = round ? curve_segments(double(shape->strokeWidth) * grow) : 2;
      if (!std::isfinite(join)) return fail("描边宽度不可用");
      lines = 2 * lines + vertices * join;
      run *= 2;
    }
    segments += lines;
    if (segments > double(limits.segments)) return fail("线段预计超过 {} 条", limits.segments);
    const double x0 = std::max(0.0, (shape->bounds[0] - reach) * sx), y0 = std::max(0.0, (shape->bounds[1] - reach) * sy);
    const double x1 = std::min(double(width), (shape->bounds[2] + reach) * sx);
    const double y1 = std::min(double(height), (shape->bounds[3] + reach) * sy);
    const double area = x1 > x0 && y1 > y0 ? (x1 - x0) * (y1 - y0) : 0;
    work += kPerSegment * lines + kPerLinePixel * run;
    for (const auto& [on, paint] : {std::pair{filled, &shape->fill}, std::pair{stroked, &shape->stroke}}) {
      if (!on) continue;
      if (is_gradient(*paint)) {
        const double per_pixel = paint->type == NSVG_PAINT_RADIAL_GRADIENT ? kPerRadialPixel : kPerLinearPixel;
        work += area * per_pixel + kPerGradientTable + kPerGradientStop * paint->gradient->nstops;
      } else {
        work += area * kPerSolidPixel;
      }
    }
    if (!(work <= limits.work)) {
      return fail("在 {}x{} 上绘制预计超过 {}（逐个形状所涂像素之和过大）", width, height, in_ms(limits.work));
    }
  }
  return work;
}

// The document read and weighed for drawing at width x height (each axis scaled by its own
// factor, the document's size taken as at least 1), or why it is past the limits.
struct WeighedSvg {
  std::unique_ptr<NSVGimage, ImageDeleter> image;
  float sx = 1, sy = 1;
  double work = 0;  // reading and drawing, in `SvgLimits::work` units
};

Result<WeighedSvg> weigh_svg(std::string document, uint32_t width, uint32_t height, const SvgLimits& limits) {
  WeighedSvg out;
  auto image = parse_svg(std::move(document), limits, out.work);
  if (!image) return fail(image.error());
  out.image = std::move(*image);
  out.sx = static_cast<float>(width) / std::max(out.image->width, 1.0f);
  out.sy = static_cast<float>(height) / std::max(out.image->height, 1.0f);
  auto within = within_limits(*out.image, out.sx, out.sy, width, height, limits, out.work);
  if (!within) return fail(within.error());
  out.work = *within;
  return out;
}

}  // namespace

Result<PixelBuffer> render_svg(std::string document, uint32_t width, uint32_t height, const SvgLimits& limits) {
  if (width == 0 || height == 0) return fail("尺寸为 0");
  auto weighed = weigh_svg(std::move(document), width, height, limits);
  if (!weighed) return fail(weighed.error());
  const float sx = weighed->sx, sy = weighed->sy;
  const Transform scale{sx, 0, 0, sy, 0, 0};
  PixelBuffer out(width, height);
  for (const NSVGshape* shape = weighed->image->shapes; shape != nullptr; shape = shape->next) {
    if (!(shape->flags & NSVG_FLAGS_VISIBLE)) continue;
    const Path path = path_of(*shape);
    if (path.empty()) continue;
    if (auto fill = paint_of(shape->fill, shape->opacity, sx, sy)) {
      fill_path(out, path, *fill,
                shape->fillRule == NSVG_FILLRULE_EVENODD ? FillRule::EvenOdd : FillRule::NonZero,
                scale);
    }
    if (shape->strokeWidth > 0) {
      if (auto stroke = paint_of(shape->stroke, shape->opacity, sx, sy)) {
        StrokeStyle style;
        style.width = shape->strokeWidth;  // scaled with the path
        style.join = shape->strokeLineJoin == NSVG_JOIN_ROUND   ? StrokeStyle::Join::Round
                     : shape->strokeLineJoin == NSVG_JOIN_BEVEL ? StrokeStyle::Join::Bevel
                                                                : StrokeStyle::Join::Miter;
        style.cap = shape->strokeLineCap == NSVG_CAP_ROUND    ? StrokeStyle::Cap::Round
                    : shape->strokeLineCap == NSVG_CAP_SQUARE ? StrokeStyle::Cap::Square
                                                              : StrokeStyle::Cap::Butt;
        style.miter_limit = shape->miterLimit;
        stroke_path(out, path, *stroke, style, scale);
      }
    }
  }
  return out;
}

Result<double> svg_estimated_work(std::string document, uint32_t width, uint32_t height) {
  auto weighed = weigh_svg(std::move(document), width, height, SvgLimits::none());
  if (!weighed) return fail(weighed.error());
  return weighed->work;
}

}  // namespace kavelune::ui::draw

namespace kavelune::ui::draw {

std::optional<SvgSize> svg_intrinsic_size(std::string document) {
  double work = 0;
  auto image = parse_svg(std::move(document), SvgLimits{}, work);
  if (!image) return std::nullopt;
  return SvgSize{(*image)->width, (*image)->height};
}

Result<std::string> inflate_svgz(std::string_view bytes, size_t max_bytes) {
  z_stream z{};
  // 16 + 15: a gzip header and the largest window.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return fail("inflateInit2 failed");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(std::min<size_t>(bytes.size(), UINT32_MAX));
  std::string out;
  char chunk[16384];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      return fail("svgz: {}", z.msg != nullptr ? z.msg : "damaged data");
    }
    const size_t got = sizeof chunk - z.avail_out;
    if (out.size() + got > max_bytes) {
      inflateEnd(&z);
      return fail("svgz: document larger than {} bytes", max_bytes);
    }
    out.append(chunk, got);
    if (rc == Z_OK && got == 0 && z.avail_in == 0) {
      inflateEnd(&z);
      return fail("svgz: truncated data");
    }
  }
  inflateEnd(&z);
  return out;
}

}  // namespace kavelune::ui::draw
