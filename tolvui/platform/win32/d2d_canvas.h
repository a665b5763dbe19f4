// tolvui/platform/win32/d2d_canvas.h: the Canvas drawn with Direct2D on a renderer's drawing
// context, whose transform the renderer has set to the canvas scale (so coordinates stay
// logical here). One per frame; ending it pops what is still pushed. Text is measured and broken
// into lines by the window's text system, as in software, and each line drawn with a DirectWrite
// layout of its own, cached by the renderer.
#pragma once

#include <vector>

#include "tolvui/canvas.h"
#include "tolvui/platform/shadow_geometry.h"
#include "tolvui/platform/win32/d2d_resources.h"

namespace tolvui::platform::win32 {

class D2dCanvas final : public Canvas {
 public:
  D2dCanvas(D2dResources& resources, float scale, TextSystem& text);
  ~D2dCanvas() override;
  D2dCanvas(const D2dCanvas&) = delete;
  D2dCanvas& operator=(const D2dCanvas&) = delete;

  float scale() const override { return scale_; }
  std::optional<IntRect> dirty_bounds() const override { return std::nullopt; }
  void fill_rect(const RectF& r, const Paint& paint) override;
  void fill_rounded_rect(const RectF& r, float radius, const Paint& paint) override;
  void stroke_rounded_rect(const RectF& r, float radius, float width, const Paint& paint) override;
  void draw_line(PointF a, PointF b, float width, Colour colour) override;
  void draw_polyline(std::span<const PointF> points, float width, Colour colour) override;
  void fill_circle(PointF centre, float radius, Colour colour) override;
  void draw_shadow(const RectF& r, float offset_y, float blur, Colour colour, float radius) override;
  void draw_image(const Image& image, const RectF& r, ImageFit fit, float radius, float opacity) override;
  void draw_text(std::string_view text, const RectF& r, Colour colour, TextAlign align,
                 const TextStyle& style) override;
  TextExtent measure_text(std::string_view text, const TextStyle& style) override;
  TextExtent measure_text_wrapped(std::string_view text, const TextStyle& style, int32_t max_width) override;
  TextBaseline text_baseline(std::string_view text, const TextStyle& style) override;
  void push_opacity(float opacity) override;
  void pop_opacity() override;
  void save_clip() override;
  void restore_clip() override;
  void push_clip(const RectF& r) override;

 private:
  ID2D1Brush* brush_for(const RectF& r, const Paint& paint);
  ID2D1SolidColorBrush* solid(Colour colour);
  const std::wstring& resolve_family(const std::string& name);
  IDWriteTextLayout* text_layout(std::string_view text, const TextStyle& style, float max_width);
  // A layout's lines, each rounded up to whole device pixels, added up.
  int64_t device_height(IDWriteTextLayout& layout) const;
  ID2D1Bitmap1* shadow_bitmap(const ShadowGeometry& g, Colour colour);

  enum class Pushed : uint8_t { Clip, Layer };
  void forget_last(Pushed kind);

  D2dResources& res_;
  float scale_;
  TextSystem& text_;
  uint32_t clip_depth_ = 0;
  uint32_t layer_depth_ = 0;
  std::vector<uint32_t> saved_clips_;
  std::vector<Pushed> pushed_;  // what is still pushed, in order
};

}  // namespace tolvui::platform::win32
