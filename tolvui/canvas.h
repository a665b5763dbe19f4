// tolvui/canvas.h: what the paint pass and the widgets draw one frame with. Coordinates are
// logical pixels; the canvas maps them to device pixels by its scale. Implemented by the
// window's renderers; tests record the calls.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tolvui/geometry.h"
#include "tolvui/style.h"
#include "tolvui/text/text_system.h"

namespace tolvui {

class Image;

struct RectF {
  float x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const RectF&, const RectF&) = default;
  static RectF of(const IntRect& r) { return {float(r.x), float(r.y), float(r.w), float(r.h)}; }
};
struct PointF {
  float x = 0, y = 0;
  friend bool operator==(const PointF&, const PointF&) = default;
};

struct CanvasGradient {
  enum class Kind : uint8_t { Linear = 0, Radial = 1, None = 2 };
  Kind kind = Kind::None;
  float a = 0, b = 0, c = 0, d = 0;  // linear: x0, y0, x1, y1; radial: radius, cx, cy
  std::vector<GradientStop> stops;
  friend bool operator==(const CanvasGradient&, const CanvasGradient&) = default;
};

// A gradient when there is a usable one, else the colour; borders and lines use the colour.
struct Paint {
  std::optional<CanvasGradient> gradient;
  Colour colour = 0;
  bool anti_alias = true;
  static Paint solid(Colour c) { return {std::nullopt, c, true}; }
  friend bool operator==(const Paint&, const Paint&) = default;
};

enum class ImageFit : uint8_t { Contain = 0, Cover = 1, Fill = 2, None = 3 };

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual float scale() const = 0;
  // The region this frame repaints, none for the whole window.
  virtual std::optional<IntRect> dirty_bounds() const = 0;
  virtual void fill_rect(const RectF& r, const Paint& paint) = 0;
  virtual void fill_rounded_rect(const RectF& r, float radius, const Paint& paint) = 0;
  virtual void stroke_rounded_rect(const RectF& r, float radius, float width, const Paint& paint) = 0;
  virtual void draw_line(PointF a, PointF b, float width, Colour colour) = 0;
  virtual void draw_polyline(std::span<const PointF> points, float width, Colour colour) = 0;
  virtual void fill_circle(PointF centre, float radius, Colour colour) = 0;
  virtual void draw_shadow(const RectF& r, float offset_y, float blur, Colour colour, float radius) = 0;
  virtual void draw_image(const Image& image, const RectF& r, ImageFit fit, float radius, float opacity) = 0;
  virtual void draw_text(std::string_view text, const RectF& r, Colour colour, TextAlign align,
                         const TextStyle& style) = 0;
  virtual TextExtent measure_text(std::string_view text, const TextStyle& style) = 0;
  virtual TextExtent measure_text_wrapped(std::string_view text, const TextStyle& style, int32_t max_width) = 0;
  virtual TextBaseline text_baseline(std::string_view text, const TextStyle& style) = 0;
  virtual void push_opacity(float opacity) = 0;
  virtual void pop_opacity() = 0;
  virtual void save_clip() = 0;
  virtual void restore_clip() = 0;
  virtual void push_clip(const RectF& r) = 0;
};

}  // namespace tolvui
