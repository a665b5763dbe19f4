/*
 * Draws a frame's shapes, shadows, images and text through a Direct2D device context. The
 * contexts, the solid brush and the caches live in D2dResources, which must outlive the canvas;
 * the canvas itself keeps a scale, a text system and a record of open clips and layers. Gradients,
 * shadows, images and text layouts are looked up under a key first and built only on a miss.
 * Coordinates are in logical units, and code that needs whole device pixels multiplies by the
 * scale, rounds and divides back. Clips and layers must close in the reverse order of opening, so
 * each one left open by a method is recorded and the destructor closes what remains.
 */
#include "tolvui/platform/win32/d2d_canvas.h"

#include <d2d1effects.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "kavelune/platform/win32/wide.h"
#include "kavelune/ui/draw/canvas.h"
#include "kavelune/ui/draw/path.h"
#include "kavelune/ui/draw/shadow.h"
#include "kavelune/ui/draw/text_engine.h"
#include "tolvui/render/prof.h"
#include "tolvui/text/icon_font.h"
#include "tolvui/text/text_system.h"
#include "tolvui/ui/image.h"

namespace tolvui::platform::win32 {

namespace {

// Layer bounds reach this far in each direction, so that in practice only the mask limits what a
// layer shows.
constexpr float kLayerBound = 10'000'000.0f;
constexpr std::wstring_view kFallbackFamily = L"Noto Sans CJK SC";

D2D1_RECT_F d2d_rect(float x, float y, float w, float h) { return {x, y, x + w, y + h}; }

// A cache key piece: the raw bytes of a value.
template <typename T>
void put_key(std::string& key, const T& v) {
  // Suits only types without padding, whose bytes could differ between equal values. Fixed-size
  // pieces need no separator between them.
  key.append(reinterpret_cast<const char*>(&v), sizeof(v));
}

// Values that round to the same thousandth share a cache entry: 0.3337 and 0.3341 both give 334.
int32_t key_thousandths(float v) { return round_i32(double(v) * 1000.0); }

// A null mask leaves the layer unshaped, which is what opacity groups use; rounded images pass a
// geometry and an opacity of 1.
D2D1_LAYER_PARAMETERS1 layer_parameters(ID2D1Geometry* mask, float opacity) {
  D2D1_LAYER_PARAMETERS1 p = {};
  p.contentBounds = {-kLayerBound, -kLayerBound, kLayerBound, kLayerBound};
  p.geometricMask = mask;
  p.maskAntialiasMode = D2D1_ANTIALIAS_MODE_PER_PRIMITIVE;
  p.maskTransform = D2D1::Matrix3x2F::Identity();
  p.opacity = opacity;
  p.opacityBrush = nullptr;
  p.layerOptions = D2D1_LAYER_OPTIONS1_NONE;
  return p;
}

// The line height is a factor of the font size: size 14 with factor 1.5 gives 21, and without a
// factor the line is the size itself.
float line_size(const TextStyle& style) { return style.line_height ? style.size * *style.line_height : style.size; }

std::wstring wide_lossy(std::string_view text) {
  if (auto wide = kavelune::platform::win32::to_wide(text)) return std::move(*wide);
  // Only valid UTF-8 reaches the canvas in practice; a damaged text still draws, repaired.
  std::wstring out;
  // Works byte by byte, so every byte from 0x80 up becomes its own replacement character,
  // including those of sequences that were intact: a two-byte letter turns into two of them.
  for (const char c : text) out += static_cast<unsigned char>(c) < 0x80 ? wchar_t(c) : wchar_t(0xFFFD);
  return out;
}

}  // namespace

// The first failing call ends the work with its HRESULT, and whatever was made up to then is
// released with the unfinished resources. Both contexts come from one device, which lets a bitmap
// made on the effect context be drawn by the main one. The brush starts black and is recoloured at
// each use.
HrResult<std::unique_ptr<D2dResources>> make_d2d_resources(ID2D1Device& device, ID2D1Factory1& factory,
                                                           IDWriteFactory& dwrite) {
  auto res = std::make_unique<D2dResources>();
  res->factory = &factory;
  res->dwrite = &dwrite;
  HRESULT hr = device.CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, res->context.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(hr);
  hr = device.CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, res->effect_context.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(hr);
  hr = res->context->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0, 1), res->brush.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(hr);
  res->context->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_CLEARTYPE);
  return res;
}

D2dCanvas::D2dCanvas(D2dResources& resources, float scale, TextSystem& text)
    : res_(resources), scale_(scale), text_(text) {}

// A clip depth and a layer depth could not tell how the two kinds were interleaved, so the order
// is read from pushed_. The context lives on after the canvas, so its text mode is put back for
// the next one.
D2dCanvas::~D2dCanvas() {
  // In reverse order of pushing: Direct2D fails the whole frame when pops do not match pushes.
  for (auto it = pushed_.rbegin(); it != pushed_.rend(); ++it) {
    if (*it == Pushed::Layer) {
      res_.context->PopLayer();
    } else {
      res_.context->PopAxisAlignedClip();
    }
  }
  res_.context->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_CLEARTYPE);
}

// There is one shared brush, so the pointer must be used before the next call, which changes its
// colour.
ID2D1SolidColorBrush* D2dCanvas::solid(Colour colour) {
  res_.brush->SetColor(d2d_colour(colour));
  return res_.brush.Get();
}

// Fewer than two stops, or any Direct2D failure on the way, falls back to the paint's plain
// colour. The key holds stops, kind and geometry, with positions clamped to 0..1 and NaN taken as
// 0, exactly as the stops are later built.
ID2D1Brush* D2dCanvas::brush_for(const RectF& r, const Paint& paint) {
  if (!paint.gradient || paint.gradient->kind == CanvasGradient::Kind::None || paint.gradient->stops.size() < 2) {
    return solid(paint.colour);
  }
  const CanvasGradient& g = *paint.gradient;
  std::string key;
  for (const GradientStop& stop : g.stops) {
    put_key(key, key_thousandths(std::isnan(stop.pos) ? 0.0f : std::clamp(stop.pos, 0.0f, 1.0f)));
    put_key(key, stop.colour);
  }
  uint32_t kind = 0;
  float geometry[4] = {};
  D2D1_POINT_2F centre = {}, start = {}, end = {};
  float radius = 0;
  // The radius follows the shorter side and the centre is in canvas coordinates, because
  // stretching a unit circle over a box that is not square would give an ellipse. The price is a
  // separate brush for each place and size. The floor of 0.01 keeps the radius above zero.
  if (g.kind == CanvasGradient::Kind::Radial) {
    kind = 1;
    centre = {r.x + r.w * g.b, r.y + r.h * g.c};
    radius = std::max(std::min(r.w, r.h) * g.a, 0.01f);
    geometry[0] = centre.x, geometry[1] = centre.y, geometry[2] = radius;
  } else if (std::fabs(g.a - g.c) < 1e-6f || std::fabs(g.b - g.d) < 1e-6f) {
    // Axis-aligned: built in unit space and stretched onto the box, one brush for every size.
    start = {g.a, g.b}, end = {g.c, g.d};
    geometry[0] = g.a, geometry[1] = g.b, geometry[2] = g.c, geometry[3] = g.d;
  } else {
    // A slanted gradient is also built in canvas coordinates: stretching it from unit space would
    // skew its colour bands, which would no longer stand at right angles to its line.
    kind = 2;
    start = {r.x + r.w * g.a, r.y + r.h * g.b}, end = {r.x + r.w * g.c, r.y + r.h * g.d};
    geometry[0] = start.x, geometry[1] = start.y, geometry[2] = end.x, geometry[3] = end.y;
  }
  put_key(key, kind);
  for (const float v : geometry) put_key(key, key_thousandths(v));

  ID2D1Brush* brush = nullptr;
  if (auto hit = res_.gradients.find(key); hit != res_.gradients.end()) {
    brush = hit->second.Get();
  } else {
    // The cache is emptied as a whole once it has grown past its limit; no order of use is kept.
    if (res_.gradients.size() > D2dResources::kGradientLimit) res_.gradients.clear();
    std::vector<D2D1_GRADIENT_STOP> stops;
    for (const GradientStop& stop : g.stops) {
      stops.push_back({std::isnan(stop.pos) ? 0.0f : std::clamp(stop.pos, 0.0f, 1.0f), d2d_colour(stop.colour)});
    }
    Com<ID2D1GradientStopCollection1> collection;
    HRESULT hr = res_.context->CreateGradientStopCollection(
        stops.data(), UINT32(stops.size()), D2D1_COLOR_SPACE_SRGB, D2D1_COLOR_SPACE_SRGB,
        D2D1_BUFFER_PRECISION_8BPC_UNORM, D2D1_EXTEND_MODE_CLAMP, D2D1_COLOR_INTERPOLATION_MODE_STRAIGHT,
        collection.GetAddressOf());
    Com<ID2D1GradientStopCollection> any_collection = collection;
    if (hr == E_NOTIMPL) {
      // Wine lacks the colour-space form; the older one interpolates in the same sRGB space.
      hr = res_.context->CreateGradientStopCollection(stops.data(), UINT32(stops.size()), D2D1_GAMMA_2_2,
                                                      D2D1_EXTEND_MODE_CLAMP, any_collection.ReleaseAndGetAddressOf());
    }
    if (FAILED(hr)) return solid(paint.colour);
    Com<ID2D1Brush> made;
    if (kind == 1) {
      Com<ID2D1RadialGradientBrush> radial;
      hr = res_.context->CreateRadialGradientBrush(D2D1::RadialGradientBrushProperties(centre, {0, 0}, radius, radius),
                                                   any_collection.Get(), radial.GetAddressOf());
      made = radial;
    } else {
      Com<ID2D1LinearGradientBrush> linear;
      hr = res_.context->CreateLinearGradientBrush(D2D1::LinearGradientBrushProperties(start, end), any_collection.Get(),
                                                   linear.GetAddressOf());
      made = linear;
    }
    if (FAILED(hr) || !made) return solid(paint.colour);
    brush = made.Get();
    res_.gradients.emplace(std::move(key), std::move(made));
  }
  // Set on every call, since a cached brush still carries the transform of the last box it filled.
  // For a box at (10, 20) of 200 x 50, a unit line from (0, 0) to (1, 0) then runs from (10, 20)
  // to (210, 20).
  brush->SetTransform(kind == 0 ? D2D1::Matrix3x2F(r.w, 0, 0, r.h, r.x, r.y) : D2D1::Matrix3x2F::Identity());
  return brush;
}

void D2dCanvas::fill_rect(const RectF& r, const Paint& paint) {
  res_.context->FillRectangle(d2d_rect(r.x, r.y, r.w, r.h), brush_for(r, paint));
}

void D2dCanvas::fill_rounded_rect(const RectF& r, float radius, const Paint& paint) {
  // The radius stops at half the shorter side: 15 on a 40 x 20 box becomes 10. The inner max keeps
  // the upper bound from going below 0 for a negative size, which std::clamp does not allow.
  const float rr = std::clamp(std::isnan(radius) ? 0.0f : radius, 0.0f, std::max(std::min(r.w / 2, r.h / 2), 0.0f));
  res_.context->FillRoundedRectangle(D2D1::RoundedRect(d2d_rect(r.x, r.y, r.w, r.h), rr, rr), brush_for(r, paint));
}

// Direct2D centres a stroke on its path, so the path is moved in by half the width to keep the
// whole border inside the box. With width 2 and radius 8 it lies 1 unit in with corner 7, and the
// outer edge keeps radius 8.
void D2dCanvas::stroke_rounded_rect(const RectF& r, float radius, float width, const Paint& paint) {
  const float s = scale_ > 0 ? scale_ : 1;
  // Puts an edge on a device pixel: at scale 1.5, 3.1 becomes 4.65, rounds to 5 and returns as
  // 3.333. The far edges are snapped as positions, not as a rounded width, so boxes that share an
  // edge still meet.
  const auto snap = [s](float v) { return float(round_i32(double(v) * s)) / s; };
  const float left = snap(r.x), top = snap(r.y), right = snap(r.x + r.w), bottom = snap(r.y + r.h);
  const float m =
      std::clamp(std::isnan(width) ? 0.0f : width, 0.0f, std::max(std::min((right - left) / 2, (bottom - top) / 2), 0.0f));
  const float corner = std::max(radius - m / 2, 0.0f);
  const D2D1_RECT_F inset = {left + m / 2, top + m / 2, right - m / 2, bottom - m / 2};
  res_.context->DrawRoundedRectangle(D2D1::RoundedRect(inset, corner, corner), solid(paint.colour), m);
}

void D2dCanvas::draw_line(PointF a, PointF b, float width, Colour colour) {
  res_.context->DrawLine({a.x, a.y}, {b.x, b.y}, solid(colour), width);
}

void D2dCanvas::draw_polyline(std::span<const PointF> points, float width, Colour colour) {
  // A single point has no segment and draws nothing. The circles go only on inner points, so the
  // two ends stay flat.
  if (points.size() < 2) return;
  for (size_t i = 0; i + 1 < points.size(); ++i) draw_line(points[i], points[i + 1], width, colour);
  for (size_t i = 1; i + 1 < points.size(); ++i) fill_circle(points[i], width / 2, colour);  // round joins
}

void D2dCanvas::fill_circle(PointF centre, float radius, Colour colour) {
  res_.context->FillEllipse(D2D1::Ellipse({centre.x, centre.y}, radius, radius), solid(colour));
}

// Returns a cached bitmap of the blurred shape with its margins, or null when one could not be
// made; failures are not cached, so the next draw tries again. A nine-slice shadow leaves its size
// out of the key, which lets one bitmap serve boxes of different sizes with the same corner, blur
// and colour.
ID2D1Bitmap1* D2dCanvas::shadow_bitmap(const ShadowGeometry& g, Colour colour) {
  std::string key;
  put_key(key, g.rpx);
  put_key(key, g.blur);
  put_key(key, colour);
  put_key(key, g.nine_slice ? 0u : g.wpx);
  put_key(key, g.nine_slice ? 0u : g.hpx);
  if (auto hit = res_.shadows.find(key); hit != res_.shadows.end()) return hit->second.Get();

  namespace draw = kavelune::ui::draw;
  const uint32_t shape_w = g.shape_w(), shape_h = g.shape_h();
  const uint32_t out_w = shape_w + 2 * g.margin, out_h = shape_h + 2 * g.margin;
  Com<ID2D1Bitmap1> output;
  const D2D1_BITMAP_PROPERTIES1 premultiplied_bgra =
      D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_NONE, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));

  // Once the effect has been found unusable the flag stays set, and later shadows go straight to
  // the software blur. When that is discovered during this call, the same call carries on into the
  // software branch below.
  if (!res_.shadow_effect_unusable) {
    // The shape, opaque white, for the effect to blur and colour.
    draw::PixelBuffer shape(shape_w, shape_h);
    draw::fill_path(shape, draw::rounded_rect_path(0, 0, float(shape_w), float(shape_h), g.radius),
                    draw::SolidPaint{draw::rgba(255, 255, 255)});
    Com<ID2D1Bitmap1> source;
    HRESULT hr = res_.effect_context->CreateBitmap(D2D1::SizeU(shape_w, shape_h), shape.pixels.data(), shape_w * 4,
                                                   premultiplied_bgra, source.GetAddressOf());
    if (FAILED(hr)) return nullptr;
    if (!res_.shadow_effect) {
      hr = res_.effect_context->CreateEffect(CLSID_D2D1Shadow, res_.shadow_effect.GetAddressOf());
      if (FAILED(hr)) res_.shadow_effect_unusable = true;
    }
    if (res_.shadow_effect) {
      const D2D1_COLOR_F c = d2d_colour(colour);
      const D2D1_VECTOR_4F shadow_colour = {c.r, c.g, c.b, c.a};
      res_.shadow_effect->SetInput(0, source.Get());
      // Wine makes the effect but refuses its properties (and then draws nothing).
      if (FAILED(res_.shadow_effect->SetValue(D2D1_SHADOW_PROP_BLUR_STANDARD_DEVIATION, g.blur)) ||
          FAILED(res_.shadow_effect->SetValue(D2D1_SHADOW_PROP_COLOR, shadow_colour))) {
        res_.shadow_effect_unusable = true;
      }
    }
    if (!res_.shadow_effect_unusable) {
      const D2D1_BITMAP_PROPERTIES1 target = D2D1::BitmapProperties1(
          D2D1_BITMAP_OPTIONS_TARGET, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
      hr = res_.effect_context->CreateBitmap(D2D1::SizeU(out_w, out_h), nullptr, 0, target, output.GetAddressOf());
      if (FAILED(hr)) return nullptr;
      Com<ID2D1Image> effect_output;
      res_.shadow_effect->GetOutput(effect_output.GetAddressOf());
      // A context of its own is needed here because the main one is in the middle of a frame, with
      // its own target and open clips. The target is cleared first, as a new bitmap's contents are
      // not defined.
      res_.effect_context->SetTarget(output.Get());
      res_.effect_context->BeginDraw();
      res_.effect_context->Clear(D2D1::ColorF(0, 0, 0, 0));
      const D2D1_POINT_2F offset = {float(g.margin), float(g.margin)};
      res_.effect_context->DrawImage(effect_output.Get(), &offset, nullptr, D2D1_INTERPOLATION_MODE_LINEAR,
                                     D2D1_COMPOSITE_MODE_SOURCE_OVER);
      hr = res_.effect_context->EndDraw();
      // Detaching the target and the input lets go of both bitmaps, which the long-lived context
      // and effect would otherwise hold on to.
      res_.effect_context->SetTarget(nullptr);
      res_.shadow_effect->SetInput(0, nullptr);
      if (FAILED(hr)) return nullptr;
    }
  }
  if (res_.shadow_effect_unusable) {
    // The software canvas's blur (three box passes of the blur radius, close to a Gaussian of that
    // deviation) in the shadow colour, drawn into the same margins.
    draw::PixelBuffer blurred(out_w, out_h);
    draw::draw_shadow(blurred, float(g.margin), float(g.margin), float(shape_w), float(shape_h), g.radius, g.blur, 0, 0,
                      0, colour);
    output.Reset();
    const HRESULT hr = res_.context->CreateBitmap(D2D1::SizeU(out_w, out_h), blurred.pixels.data(), out_w * 4,
                                                  premultiplied_bgra, output.GetAddressOf());
    if (FAILED(hr)) return nullptr;
  }
  const uint64_t bytes = uint64_t(out_w) * out_h * 4;
  // Counts four bytes per pixel: a 400 x 300 bitmap adds 480,000. The old entries go before the
  // new one is added, so a bitmap larger than the whole limit is still kept, alone.
  if (res_.shadow_bytes + bytes > D2dResources::kShadowByteLimit) {
    res_.shadows.clear();
    res_.shadow_bytes = 0;
  }
  res_.shadow_bytes += bytes;
  ID2D1Bitmap1* result = output.Get();
  res_.shadows.emplace(std::move(key), std::move(output));
  return result;
}

void D2dCanvas::draw_shadow(const RectF& r, float offset_y, float blur, Colour colour, float radius) {
  // Written as !(w > 0) so that NaN is refused along with zero and negative sizes. A colour with
  // zero alpha would show nothing, so no bitmap is made for it.
  if (!(r.w > 0) || !(r.h > 0) || (colour >> 24) == 0 || no_shadow()) return;
  const float s = std::max(scale_, 0.01f);
  const ShadowGeometry g = shadow_geometry(r.w, r.h, radius, blur, s);
  ID2D1Bitmap1* bitmap = shadow_bitmap(g, colour);
  if (!bitmap) return;
  // Bitmap sizes are in device pixels and drawing is in logical units, hence the division: a
  // margin of 12 at scale 1.5 moves the origin out by 8.
  const float x0 = r.x - float(g.margin) / s, y0 = r.y + offset_y - float(g.margin) / s;
  if (!g.nine_slice) {
    res_.context->DrawBitmap(bitmap, d2d_rect(x0, y0, float(g.full_w) / s, float(g.full_h) / s), 1,
                             D2D1_INTERPOLATION_MODE_LINEAR, nullptr, nullptr);
    return;
  }
  // The corners keep their size while the edges and centre are stretched from a one-pixel strip.
  // With a corner of 20 and a full width of 200, source columns 0-20, 21-22 and 23-43 go to 0-20,
  // 20-180 and 180-200. The pixel skipped on each side of the strip separates it from the corners.
  const float c = float(g.corner);
  const float source[4] = {0, c, c + 1, 2 * c + 3};
  const float source_mid[2] = {c + 1, c + 2};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const auto range = [&](int i, float full, float& s0, float& s1, float& d0, float& d1) {
        if (i == 0) s0 = 0, s1 = c, d0 = 0, d1 = c;
        if (i == 1) s0 = source_mid[0], s1 = source_mid[1], d0 = c, d1 = full - c;
        if (i == 2) s0 = c + 3, s1 = source[3], d0 = full - c, d1 = full;
      };
      float sx0, sx1, dx0, dx1, sy0, sy1, dy0, dy1;
      range(col, float(g.full_w), sx0, sx1, dx0, dx1);
      range(row, float(g.full_h), sy0, sy1, dy0, dy1);
      // A shadow no wider or taller than its two corners has no middle, and that empty strip is
      // skipped.
      if (dx1 <= dx0 || dy1 <= dy0) continue;
      const D2D1_RECT_F dest = {x0 + dx0 / s, y0 + dy0 / s, x0 + dx1 / s, y0 + dy1 / s};
      const D2D1_RECT_F src = {sx0, sy0, sx1, sy1};
      res_.context->DrawBitmap(bitmap, dest, 1, D2D1_INTERPOLATION_MODE_LINEAR, &src, nullptr);
    }
  }
}

// The bitmap is uploaded once for each image id and then reused, so changed pixels show only under
// a new id. Opacity is clamped, with NaN taken as 0, and boxes under one unit or images without
// pixels draw nothing.
void D2dCanvas::draw_image(const Image& image, const RectF& r, ImageFit fit, float radius, float opacity) {
  opacity = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
  if (opacity == 0 || r.w < 1 || r.h < 1 || image.width() == 0 || image.height() == 0) return;
  ID2D1Bitmap1* bitmap = nullptr;
  if (auto hit = res_.images.find(image.id()); hit != res_.images.end()) {
    bitmap = hit->second.Get();
  } else {
    if (res_.images.size() > D2dResources::kImageLimit) res_.images.clear();
    // The toolkit's images are premultiplied B, G, R, A already.
    Com<ID2D1Bitmap1> made;
    const HRESULT hr = res_.context->CreateBitmap(
        D2D1::SizeU(image.width(), image.height()), image.raster().pixels.data(), image.width() * 4,
        D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_NONE,
                                D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED)),
        made.GetAddressOf());
    if (FAILED(hr)) return;
    bitmap = made.Get();
    res_.images.emplace(image.id(), std::move(made));
  }
  const float iw = float(image.width()), ih = float(image.height());
  // The two factors alone stretch the image to the box. For a 400 x 200 image in a 100 x 100 box
  // they are 0.25 and 0.5: Contain takes 0.25 and draws 100 x 50, while Cover takes 0.5 and draws
  // 200 x 100, with 50 units cut off at each side.
  float fx = r.w / iw, fy = r.h / ih;
  if (fit == ImageFit::Contain) fx = fy = std::min(fx, fy);
  if (fit == ImageFit::Cover) fx = fy = std::max(fx, fy);
  if (fit == ImageFit::None) fx = fy = 1;
  float dw = iw * fx, dh = ih * fy;
  float dx = (r.w - dw) / 2 + r.x, dy = (r.h - dh) / 2 + r.y;
  const float s = scale_;
  // Image edges that fall between device pixels would be smeared by the linear filter. For a
  // 150-pixel image at scale 1.5, a drawn width of 100.3 covers 150.45 pixels and is brought to
  // exactly 100; the origin is then recomputed from the final size and rounded.
  if (s > 0) {
    // One image pixel per device pixel when the drawn size is within a pixel of that.
    if (std::fabs(dw * s - iw) <= 1 && std::fabs(dh * s - ih) <= 1) dw = iw / s, dh = ih / s;
    dx = float(round_i32(double((r.w - dw) / 2 + r.x) * s)) / s;
    dy = float(round_i32(double((r.h - dh) / 2 + r.y) * s)) / s;
  }
  const D2D1_RECT_F box = d2d_rect(r.x, r.y, r.w, r.h);
  const D2D1_RECT_F drawn = d2d_rect(dx, dy, dw, dh);
  const float rr = std::clamp(std::isnan(radius) ? 0.0f : radius, 0.0f, std::min(r.w / 2, r.h / 2));
  // Square corners need only a clip, which costs less than a layer. Rounded ones need a layer with
  // a mask, since this kind of clip is always a rectangle. Both are closed before returning, so
  // neither is recorded in pushed_.
  if (rr == 0) {
    res_.context->PushAxisAlignedClip(box, D2D1_ANTIALIAS_MODE_ALIASED);
    res_.context->DrawBitmap(bitmap, drawn, opacity, D2D1_INTERPOLATION_MODE_LINEAR, nullptr, nullptr);
    res_.context->PopAxisAlignedClip();
    return;
  }
  Com<ID2D1RoundedRectangleGeometry> mask;
  if (FAILED(res_.factory->CreateRoundedRectangleGeometry(D2D1::RoundedRect(box, rr, rr), mask.GetAddressOf()))) return;
  res_.context->PushLayer(layer_parameters(mask.Get(), 1), nullptr);
  res_.context->DrawBitmap(bitmap, drawn, opacity, D2D1_INTERPOLATION_MODE_LINEAR, nullptr, nullptr);
  res_.context->PopLayer();
}

const std::wstring& D2dCanvas::resolve_family(const std::string& name) {
  auto it = res_.families.find(name);
  if (it != res_.families.end()) return it->second;
  std::wstring family = wide_lossy(name);
  const auto exists = [this](const std::wstring& f) {
    Com<IDWriteFontCollection> system;
    UINT32 index = 0;
    BOOL found = FALSE;
    return SUCCEEDED(res_.dwrite->GetSystemFontCollection(system.GetAddressOf(), FALSE)) &&
           SUCCEEDED(system->FindFamilyName(f.c_str(), &index, &found)) && found;
  };
  // A missing family draws no glyphs at all (Wine has no default family): the text engine's
  // stand-in family takes its place.
  if (!exists(family) && exists(std::wstring(kFallbackFamily))) family = kFallbackFamily;
  return res_.families.emplace(name, std::move(family)).first->second;
}

// The first call passes no buffer and is expected to fail, giving the line count. Each line is
// rounded up by itself: two lines of 16.2 at scale 1.5 are 24.3 each and make 25 + 25 = 50, where
// rounding the sum would give 49.
int64_t D2dCanvas::device_height(IDWriteTextLayout& layout) const {
  const double sc = scale_ > 0 ? scale_ : 1.0;
  int64_t height = 0;
  UINT32 count = 0;
  if (layout.GetLineMetrics(nullptr, 0, &count) == E_NOT_SUFFICIENT_BUFFER && count > 0) {
    std::vector<DWRITE_LINE_METRICS> lines(count);
    if (SUCCEEDED(layout.GetLineMetrics(lines.data(), count, &count))) {
      for (const DWRITE_LINE_METRICS& line : lines) height += std::max(1, ceil_i32(double(line.height) * sc));
    }
  }
  return std::max<int64_t>(height, 1);
}

// Formats and layouts have separate caches, the layout key being the format key plus width and
// text. The zero after the family ends a piece of variable length, and the text comes last so that
// it needs no end mark. Storing whether a line height is set keeps a missing one apart from a
// factor of 0.
IDWriteTextLayout* D2dCanvas::text_layout(std::string_view text, const TextStyle& style, float max_width) {
  const std::string family = style.family.value_or(std::string(kDefaultFamily));
  const float factor = style.line_height.value_or(0);
  std::string format_key = family;
  format_key += '\0';
  put_key(format_key, style.size);
  put_key(format_key, style.weight);
  put_key(format_key, style.italic);
  put_key(format_key, style.line_height.has_value());
  put_key(format_key, factor);
  std::string layout_key = format_key;
  put_key(layout_key, max_width);
  put_key(layout_key, FLT_MAX);
  layout_key.append(text);
  if (auto hit = res_.layouts.find(layout_key); hit != res_.layouts.end()) return hit->second.Get();

  IDWriteTextFormat* format = nullptr;
  if (auto hit = res_.formats.find(format_key); hit != res_.formats.end()) {
    format = hit->second.Get();
  } else {
    auto made = create_text_format(*res_.dwrite.Get(), resolve_family(family), DWRITE_FONT_WEIGHT(style.weight),
                                   style.italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL, style.size, L"zh-cn");
    if (!made) return nullptr;
    // Uniform spacing gives each line the same height whatever fonts it mixes, with the baseline
    // at 80 % of it: size 14 and factor 1.5 give lines of 21 with the baseline at 16.8.
    if (style.line_height) {
      (*made)->SetLineSpacing(DWRITE_LINE_SPACING_METHOD_UNIFORM, style.size * factor, style.size * factor * 0.8f);
    }
    format = made->Get();
    res_.formats.emplace(format_key, std::move(*made));
  }
  const std::wstring wide_text = wide_lossy(text);
  auto layout = create_text_layout(*res_.dwrite.Get(), wide_text, *format, max_width);
  if (!layout) return nullptr;
  // The flag is set before the attempt, so the icon font is loaded at most once for these
  // resources and a failure is reported once instead of at every new text.
  if (!std::exchange(res_.icon_fonts_tried, true)) {
    const auto data = icon_font_data();
    if (auto made = kavelune::ui::draw::PrivateFonts::from_memory(*res_.dwrite.Get(), *data, kIconFontFamily)) {
      res_.icon_fonts = std::move(*made);
    } else {
      std::fprintf(stderr, "[tolvui] 图标字体不可用: %s\n", made.error().message.c_str());
    }
  }
  // Has to happen before the layout is stored, because later hits return it as it is.
  if (res_.icon_fonts) res_.icon_fonts->apply(*layout->Get(), wide_text);
  if (res_.layouts.size() > D2dResources::kLayoutLimit) res_.layouts.clear();
  IDWriteTextLayout* result = layout->Get();
  res_.layouts.emplace(std::move(layout_key), std::move(*layout));
  return result;
}

void D2dCanvas::draw_text(std::string_view text, const RectF& r, Colour colour, TextAlign align, const TextStyle& style) {
  if (text.empty() || r.w < 1 || r.h < 1) return;
  // The lines break where the software canvas breaks them (the window's text system), each laid
  // out on its own; the whole-pixel line heights are centred in the box snapped to device pixels
  // as there, so a window's text neither re-wraps nor moves when it changes renderer.
  const IntRect box{round_i32(r.x), round_i32(r.y), round_i32(r.w), round_i32(r.h)};
  const std::vector<kavelune::ui::draw::WrappedLine>* lines = text_.lines(text, style, box);
  if (!lines) return;
  struct Placed {
    IDWriteTextLayout* layout;
    int64_t height;
  };
  std::vector<Placed> placed;
  placed.reserve(lines->size());
  int64_t total = 0;
  for (const auto& line : *lines) {
    // An empty line has no layout but still takes its height, at least one pixel, so blank lines
    // keep their place in the block.
    IDWriteTextLayout* layout = line.text.empty() ? nullptr : text_layout(line.text, style, FLT_MAX);
    const int64_t height = layout ? device_height(*layout) : std::max(1, ceil_i32(line.height));
    placed.push_back({layout, height});
    total += height;
  }
  const double sc = scale_ > 0 ? scale_ : 1.0;
  const IntRect device = snap_to_device(box, float(sc));
  // Text taller than its box starts at the top instead of above it: in a box 40 high, 30 of text
  // starts 5 down and 50 of text starts at 0.
  int64_t y = int64_t{device.y} + std::max<int64_t>(int64_t{device.h} - total, 0) / 2;
  const uint32_t alpha = colour >> 24;
  // ClearType cannot blend into a layer: translucent text is drawn opaque inside one.
  if (alpha != 255) push_opacity(float(alpha) / 255.0f);
  for (const Placed& p : placed) {
    if (p.layout) {
      DWRITE_TEXT_METRICS m = {};
      const int64_t width =
          SUCCEEDED(p.layout->GetMetrics(&m)) ? ceil_i32(double(m.widthIncludingTrailingWhitespace) * sc) : 0;
      // Unlike the vertical start, this one may leave the box: a line of 120 centred in 100 begins
      // 10 pixels to the left, and aligned to the end it begins 20 to the left.
      int64_t x = device.x;
      if (align == TextAlign::Center) x += (int64_t{device.w} - width) / 2;
      if (align == TextAlign::End) x += int64_t{device.w} - width;
      // The position was worked out in whole device pixels and is divided back to logical units
      // here. The colour is made opaque because the layer already applies its alpha, which would
      // otherwise count twice.
      res_.context->DrawTextLayout({float(double(x) / sc), float(double(y) / sc)}, p.layout,
                                   solid(colour | 0xFF000000u), D2D1_DRAW_TEXT_OPTIONS_ENABLE_COLOR_FONT);
    }
    y += p.height;
  }
  if (alpha != 255) pop_opacity();
}

// One measure for both renderers: the window's text system, as the software canvas and the
// layout use; Direct2D's own metrics differ from it by a pixel here and there at 150 %.
TextExtent D2dCanvas::measure_text(std::string_view text, const TextStyle& style) {
  return text_.measure(text, style, false, 0);
}

TextExtent D2dCanvas::measure_text_wrapped(std::string_view text, const TextStyle& style, int32_t max_width) {
  return text_.measure(text, style, true, max_width);
}

// Returns the parts of the first line above and below the baseline. Empty text, or a layout that
// cannot be made or measured, gets the 80/20 split used for uniform spacing: a line of 20 gives 16
// and 4.
TextBaseline D2dCanvas::text_baseline(std::string_view text, const TextStyle& style) {
  const float line = line_size(style);
  if (!text.empty()) {
    if (IDWriteTextLayout* layout = text_layout(text, style, FLT_MAX)) {
      DWRITE_LINE_METRICS first = {};
      UINT32 count = 0;
      const HRESULT hr = layout->GetLineMetrics(&first, 1, &count);
      // With room for one line, a layout of several lines reports a short buffer. The metrics
      // start at zero, so a positive height shows that the first line was really filled in.
      if ((SUCCEEDED(hr) || hr == E_NOT_SUFFICIENT_BUFFER) && count >= 1 && first.height > 0) {
        return {first.baseline, first.height - first.baseline};
      }
    }
  }
  return {0.8f * line, 0.2f * line};
}

// Layers nest and their opacities multiply: 0.5 inside 0.5 shows a quarter. NaN is taken as 0 and
// hides the contents.
void D2dCanvas::push_opacity(float opacity) {
  opacity = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
  res_.context->PushLayer(layer_parameters(nullptr, opacity), nullptr);
  ++layer_depth_;
  pushed_.push_back(Pushed::Layer);
  res_.context->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
}

void D2dCanvas::pop_opacity() {
  // A pop without a push is ignored, because passing it on would fail the whole frame.
  if (layer_depth_ == 0) return;
  res_.context->PopLayer();
  --layer_depth_;
  forget_last(Pushed::Layer);
  // ClearType comes back only when the outermost layer has closed; inside a remaining one the text
  // must stay greyscale.
  res_.context->SetTextAntialiasMode(layer_depth_ == 0 ? D2D1_TEXT_ANTIALIAS_MODE_CLEARTYPE
                                                       : D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
}

// Saves only how many clips are open, not their rectangles. If 1 is open at the save and 3 at the
// restore, two are popped. A restore without a save does nothing.
void D2dCanvas::save_clip() { saved_clips_.push_back(clip_depth_); }

void D2dCanvas::restore_clip() {
  if (saved_clips_.empty()) return;
  const uint32_t depth = saved_clips_.back();
  saved_clips_.pop_back();
  // Clips opened inside a layer have to be restored before that layer is popped, since Direct2D
  // requires the two kinds to nest.
  while (clip_depth_ > depth) {
    res_.context->PopAxisAlignedClip();
    --clip_depth_;
    forget_last(Pushed::Clip);
  }
}

// A new clip narrows the ones already open, as Direct2D intersects them. It is undone by
// restore_clip, so a save_clip should come before it. Aliased edges fall on whole pixels and leave
// no half-blended border.
void D2dCanvas::push_clip(const RectF& r) {
  res_.context->PushAxisAlignedClip(d2d_rect(r.x, r.y, r.w, r.h), D2D1_ANTIALIAS_MODE_ALIASED);
  ++clip_depth_;
  pushed_.push_back(Pushed::Clip);
}

// Searches from the end for the newest entry of this kind, keeping the record in step with what
// the context still has open.
void D2dCanvas::forget_last(Pushed kind) {
  for (auto it = pushed_.rbegin(); it != pushed_.rend(); ++it) {
    if (*it == kind) {
      // A reverse iterator's base points one element past the one it stands for, so it is advanced
      // once to erase the right entry.
      pushed_.erase(std::next(it).base());
      return;
    }
  }
}

}  // namespace tolvui::platform::win32
