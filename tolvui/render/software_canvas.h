// tolvui/render/software_canvas.h: the Canvas drawn on the CPU into premultiplied B, G, R, A
// pixels, over the service's AGG canvas (kavelune/ui/draw/canvas.h) and its shadows. One canvas
// serves one paint of one region: the whole window, or a damaged region whose top-left logical
// point is `origin`.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/ui/draw/canvas.h"
#include "tolvui/canvas.h"

namespace tolvui {

// Clip and opacity nesting past this does nothing (each level is a buffer of the target's size).
inline constexpr size_t kMaxCanvasNesting = 32;
// A frame's pixmap: at most this many pixels a side and bytes in all.
inline constexpr uint32_t kMaxPixmapSide = 16384;
inline constexpr uint64_t kMaxPixmapBytes = uint64_t{256} << 20;

// A transparent pixmap of w x h; fails with "分配 pixmap 失败" past the bounds above or when
// the memory cannot be had.
kavelune::Result<kavelune::ui::draw::PixelBuffer> make_pixmap(uint32_t width, uint32_t height);
// Every pixel of the pixmap set to the (straight) colour, premultiplied.
void fill_pixmap(kavelune::ui::draw::PixelBuffer& pixmap, Colour colour);

// Every edge on a whole device pixel.
RectF snap_rect(const RectF& r, float scale);

class SoftwareCanvas final : public Canvas {
 public:
  SoftwareCanvas(kavelune::ui::draw::PixelBuffer& target, TextSystem* text, float scale, int32_t origin_x = 0,
                 int32_t origin_y = 0);
  ~SoftwareCanvas() override;

  float scale() const override { return scale_; }
  std::optional<IntRect> dirty_bounds() const override;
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

  size_t clip_depth() const { return clips_.size(); }
  size_t layer_depth() const { return layers_.size() + skipped_layers_; }

 private:
  struct Clip {
    kavelune::ui::draw::CoverageMask mask;
    IntRect rect;    // logical
    IntRect device;  // what the mask lets through, whole pixels (empty: nothing)
  };
  struct Layer {
    kavelune::ui::draw::PixelBuffer pixels;
    float opacity = 1;
  };
  kavelune::ui::draw::PixelBuffer& surface() { return layers_.empty() ? target_ : layers_.back().pixels; }
  const kavelune::ui::draw::CoverageMask* mask() const { return clips_.empty() ? nullptr : &clips_.back().mask; }
  kavelune::ui::draw::Transform transform() const;
  IntRect device_of(const IntRect& logical) const;
  void fill_path(const kavelune::ui::draw::Path& path, const Paint& paint, const RectF& box);
  // `clip`, in device pixels, cuts the box further.
  void fill_device_box(const RectF& snapped, Colour colour, const IntRect* clip);

  kavelune::ui::draw::PixelBuffer& target_;
  TextSystem* text_;
  float scale_;
  int32_t origin_x_, origin_y_;
  std::vector<Clip> clips_;
  std::vector<size_t> saved_;
  std::vector<Layer> layers_;
  size_t skipped_layers_ = 0;  // pushes past the nesting bound, so pops stay balanced
};

}  // namespace tolvui
