// tolvui/testing.h: test helpers shared by the toolkit's tests.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "tolvui/fatal.h"

namespace tolvui::testing {

// what() carries the fatal message unchanged, so tests can compare it word for word.
struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Turns the toolkit's fatal stops into exceptions for the life of the object.
struct CatchFatal {
  // The hook throws, so a fatal stop unwinds out of the call under test; the test must catch
  // FatalError itself.
  CatchFatal() {
    set_fatal_hook([](std::string_view m) { throw FatalError(std::string(m)); });
  }
  // Clears the hook instead of restoring an earlier one, so when two of these objects overlap, the
  // first to end switches off catching for both.
  ~CatchFatal() { set_fatal_hook(nullptr); }
};

}  // namespace tolvui::testing

#include <memory>
#include <vector>

#include "kavelune/ui/draw/text_engine.h"
#include "tolvui/canvas.h"
#include "tolvui/text/text_system.h"
#include "tolvui/ui/image.h"

namespace tolvui::testing {

// Text of fixed metrics: every character 10 wide and a line 20 high at the default size 14,
// in proportion at other sizes; counts the layouts asked of it.
class FixedText final : public kavelune::ui::draw::TextBackend {
 public:
  // The counter belongs to the caller and must outlive this object; null means no counting.
  explicit FixedText(size_t* layouts = nullptr) : layouts_(layouts) {}
  std::optional<kavelune::ui::draw::TextSize> measure(std::string_view text,
                                                     const kavelune::ui::draw::TextStyle& style) override {
    size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so characters are counted,
    // not bytes: "é" is two bytes but adds 1.
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    // Size 28 gives unit 2, so three characters measure 60 by 40.
    const float unit = style.size / 14.0f;  // 14 is the default size
    return kavelune::ui::draw::TextSize{10.0f * unit * float(n), 20.0f * unit};
  }
  std::optional<kavelune::ui::draw::TextSize> measure_wrapped(std::string_view text,
                                                             const kavelune::ui::draw::TextStyle& style,
                                                             float max_width) override {
    // Only wrapped measuring is counted here; a direct call of measure() leaves the counter alone.
    if (layouts_) ++*layouts_;
    return TextBackend::measure_wrapped(text, style, max_width);
  }
  kavelune::Result<void> draw(kavelune::ui::draw::PixelBuffer&, float, float, std::string_view,
                              const kavelune::ui::draw::TextStyle&, kavelune::ui::draw::Color) override {
    return {};
  }
  kavelune::Result<void> load_private_font(const std::string&, const std::string&) override { return {}; }
  void set_font_family(const std::string&) override {}
  std::string font_family() const override { return "fixed"; }

 private:
  size_t* layouts_;
};

inline std::unique_ptr<TextSystem> fixed_text(size_t* layouts = nullptr) {
  return std::make_unique<TextSystem>(std::make_unique<FixedText>(layouts));
}

// A canvas that keeps what was drawn, for checking widget painting without pixels.
class RecordingCanvas final : public Canvas {
 public:
  // One record shape serves all the calls, so the meaning of rect, text and value depends on name.
  // Fields a call has no use for stay zero or empty.
  struct Op {
    std::string name;
    RectF rect;
    Colour colour = 0;
    std::string text;
    float value = 0;  // radius, width or opacity
  };
  // The text system is held by reference and must outlive the canvas.
  explicit RecordingCanvas(TextSystem& text, float scale = 1) : text_(text), scale_(scale) {}

  std::vector<Op> ops;
  // Gives the first match in drawing order, or null. The pointer goes into ops, so a later drawing
  // call may invalidate it when the vector grows.
  const Op* find(std::string_view name) const {
    for (const Op& op : ops) {
      if (op.name == name) return &op;
    }
    return nullptr;
  }

  float scale() const override { return scale_; }
  std::optional<IntRect> dirty_bounds() const override { return std::nullopt; }
  void fill_rect(const RectF& r, const Paint& p) override { ops.push_back({"fill_rect", r, p.colour, {}, 0}); }
  void fill_rounded_rect(const RectF& r, float radius, const Paint& p) override {
    ops.push_back({"fill_rounded_rect", r, p.colour, {}, radius});
  }
  // The corner radius is not recorded; value holds the stroke width.
  void stroke_rounded_rect(const RectF& r, float, float width, const Paint& p) override {
    ops.push_back({"stroke_rounded_rect", r, p.colour, {}, width});
  }
  void draw_line(PointF a, PointF b, float width, Colour c) override {
    // The rect holds the start point and the signed step to the end, so a line from (10, 5) to (4,
    // 5) has width -6.
    ops.push_back({"draw_line", {a.x, a.y, b.x - a.x, b.y - a.y}, c, {}, width});
  }
  void draw_polyline(std::span<const PointF> pts, float width, Colour c) override {
    // Only the first point is kept, with a zero size; an empty list gives an empty rect, since
    // pts[0] would not exist.
    ops.push_back({"draw_polyline", pts.empty() ? RectF{} : RectF{pts[0].x, pts[0].y, 0, 0}, c, {}, width});
  }
  // The rect here is the centre and the radius twice, not the circle's bounding box.
  void fill_circle(PointF c, float r, Colour colour) override { ops.push_back({"fill_circle", {c.x, c.y, r, r}, colour, {}, r}); }
  // The two unnamed numbers are dropped; only the box, the colour and the radius can be checked.
  void draw_shadow(const RectF& r, float, float, Colour c, float radius) override {
    ops.push_back({"draw_shadow", r, c, {}, radius});
  }
  void draw_image(const Image& image, const RectF& r, ImageFit, float, float opacity) override {
    // The image's width in decimal goes into text, so a test can tell images of different widths
    // apart.
    ops.push_back({"draw_image", r, 0, std::to_string(image.width()), opacity});
  }
  void draw_text(std::string_view t, const RectF& r, Colour c, TextAlign, const TextStyle&) override {
    ops.push_back({"draw_text", r, c, std::string(t), 0});
  }
  // Measuring goes to the real TextSystem and leaves no entry in ops, so widgets get usable sizes
  // while ops holds drawing and state calls only.
  TextExtent measure_text(std::string_view t, const TextStyle& s) override { return text_.measure(t, s, false, 0); }
  TextExtent measure_text_wrapped(std::string_view t, const TextStyle& s, int32_t w) override {
    return text_.measure(t, s, true, w);
  }
  TextBaseline text_baseline(std::string_view t, const TextStyle& s) override { return text_.baseline(t, s); }
  // Opacity and clip calls are recorded in sequence with the drawing but not applied: later
  // entries keep their full rects and colours, and unbalanced pairs go unnoticed.
  void push_opacity(float o) override { ops.push_back({"push_opacity", {}, 0, {}, o}); }
  void pop_opacity() override { ops.push_back({"pop_opacity", {}, 0, {}, 0}); }
  void save_clip() override { ops.push_back({"save_clip", {}, 0, {}, 0}); }
  void restore_clip() override { ops.push_back({"restore_clip", {}, 0, {}, 0}); }
  void push_clip(const RectF& r) override { ops.push_back({"push_clip", r, 0, {}, 0}); }

 private:
  TextSystem& text_;
  float scale_;
};

}  // namespace tolvui::testing
