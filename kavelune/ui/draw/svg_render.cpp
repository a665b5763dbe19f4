// nanosvg parses; its shapes, already cubic Beziers in the document's pixels, are filled and
// stroked by our canvas, so pictures get the same anti-aliasing and pixel format as the rest.
#include "kavelune/ui/draw/svg_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include <zlib.h>

#include "kavelune/ui/draw/canvas.h"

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

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Whether the CSS in the content of a <style> element names a class whose rules never close
// (".a {" and no "}"). nanosvg keeps such a class without rules and reads them through a null
// pointer when an element names the class, so the document is refused before it is parsed. The
// walk splits the text as the parser does: at "<" and ">", with no regard to quotes; a piece of
// content between tags is read alone, by the parser's own three states.
bool leaves_a_class_without_rules(std::string_view document) {
  document = document.substr(0, document.find('\0'));
  const auto unclosed = [](std::string_view css) {
    int state = 0, open = 0;
    size_t start = 0;
    for (size_t i = 0; i < css.size(); ++i) {
      const char c = css[i];
      if (state == 2) {
        if (c == '}') open = 0, state = 0;
      } else if (xml_space(c) || c == '{' || c == ',') {
        if (state == 1) {
          if (css[start] == '.') ++open;
          state = c == ',' ? 0 : 2;
        }
      } else if (state == 0) {
        start = i;
        state = 1;
      }
    }
    return open > 0;
  };
  // A start tag named "style" turns the reading of CSS on, an end tag of that name off (a tag
  // that closes itself is taken as leaving it on, which can only refuse more).
  const auto style_tag = [](std::string_view tag) -> std::optional<bool> {
    size_t i = 0;
    while (i < tag.size() && xml_space(tag[i])) ++i;
    const bool end = i < tag.size() && tag[i] == '/';
    if (end) ++i;
    size_t j = i;
    while (j < tag.size() && !xml_space(tag[j])) ++j;
    if (tag.substr(i, j - i) != "style") return std::nullopt;
    return !end;
  };
  bool in_tag = false, in_style = false;
  size_t mark = 0;
  for (size_t i = 0; i <= document.size(); ++i) {
    const bool last = i == document.size();
    if (!in_tag && (last || document[i] == '<')) {
      if (in_style && unclosed(document.substr(mark, i - mark))) return true;
      mark = i + 1;
      in_tag = true;
    } else if (in_tag && !last && document[i] == '>') {
      if (auto on = style_tag(document.substr(mark, i - mark))) in_style = *on;
      mark = i + 1;
      in_tag = false;
    }
  }
  return false;
}

// nanosvg copies an "url(" reference up to its ")" without looking for the end of the text, so a
// document that ends inside one is read past its end. After the terminating NUL the parser sees
// only what it reads that way: a run of ")" longer than its 63-character reference stops it there.
std::unique_ptr<NSVGimage, ImageDeleter> parse_svg(std::string document) {
  if (leaves_a_class_without_rules(document)) return nullptr;
  document.push_back('\0');
  document.append(64, ')');
  return std::unique_ptr<NSVGimage, ImageDeleter>(nsvgParse(document.data(), "px", 96.0f));
}

// Lines a cubic of this control-polygon length (in path units and in pixels, whichever is
// longer: the rasteriser cuts curves finely in one of them) comes to, within a small factor.
double curve_segments(double length) { return 1 + std::sqrt(std::max(length, 0.0)); }

// Whether drawing the picture stays within the limits; the counts run in double, so a hostile
// document cannot wrap them.
bool within_limits(const NSVGimage& image, float sx, float sy, uint32_t width, uint32_t height,
                   const SvgLimits& limits) {
  const double grow = std::max({1.0, double(sx), double(sy)});
  double paths = 0, points = 0, segments = 0, area = 0;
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
    double lines = 0, vertices = 0;
    for (const NSVGpath* p = shape->paths; p != nullptr; p = p->next) {
      if (p->npts < 1) continue;
      ++paths;
      ++vertices;
      points += p->npts;
      if (paths > limits.paths || points > limits.points) return false;
      for (int i = 0; i < p->npts; ++i) {
        const double x = double(p->pts[i * 2]) * sx, y = double(p->pts[i * 2 + 1]) * sy;
        if (!(std::fabs(x) <= room) || !(std::fabs(y) <= room)) return false;
      }
      for (int i = 1; i + 2 < p->npts; i += 3) {
        const float* c = &p->pts[(i - 1) * 2];
        double polygon = 0;
        for (int k = 0; k < 3; ++k) polygon += std::hypot(double(c[k * 2 + 2]) - c[k * 2], double(c[k * 2 + 3]) - c[k * 2 + 1]);
        const double cut = curve_segments(polygon * grow);
        lines += cut;
        vertices += cut;
      }
    }
    if (stroked) {
      // Both sides of every line, and at every vertex a join that a round one cuts like a curve.
      const bool round = shape->strokeLineJoin == NSVG_JOIN_ROUND || shape->strokeLineCap == NSVG_CAP_ROUND;
      const double join = round ? curve_segments(double(shape->strokeWidth) * grow) : 2;
      if (!std::isfinite(join)) return false;
      lines = 2 * lines + vertices * join;
    }
    segments += lines;
    if (segments > double(limits.segments)) return false;
    const double x0 = std::max(0.0, (shape->bounds[0] - reach) * sx), y0 = std::max(0.0, (shape->bounds[1] - reach) * sy);
    const double x1 = std::min(double(width), (shape->bounds[2] + reach) * sx);
    const double y1 = std::min(double(height), (shape->bounds[3] + reach) * sy);
    if (x1 > x0 && y1 > y0) area += (x1 - x0) * (y1 - y0) * (int(filled) + int(stroked));
    if (!(area <= double(limits.area))) return false;
  }
  return true;
}

}  // namespace

std::optional<PixelBuffer> render_svg(std::string document, uint32_t width, uint32_t height,
                                      const SvgLimits& limits) {
  if (width == 0 || height == 0) return std::nullopt;
  auto image = parse_svg(std::move(document));
  if (!image) return std::nullopt;
  const float sx = static_cast<float>(width) / std::max(image->width, 1.0f);
  const float sy = static_cast<float>(height) / std::max(image->height, 1.0f);
  if (!within_limits(*image, sx, sy, width, height, limits)) return std::nullopt;
  const Transform scale{sx, 0, 0, sy, 0, 0};
  PixelBuffer out(width, height);
  for (const NSVGshape* shape = image->shapes; shape != nullptr; shape = shape->next) {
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

}  // namespace kavelune::ui::draw

namespace kavelune::ui::draw {

std::optional<SvgSize> svg_intrinsic_size(std::string document) {
  auto image = parse_svg(std::move(document));
  if (!image) return std::nullopt;
  return SvgSize{image->width, image->height};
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
