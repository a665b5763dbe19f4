// tolvui/tolvui_testing.h: test helpers shared by the toolkit's tests.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "tolvui/fatal.h"

namespace tolvui::testing {

// A type of its own lets a test expect a fatal stop without also accepting other runtime errors.
struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Turns the toolkit's fatal stops into exceptions for the life of the object.
struct CatchFatal {
  CatchFatal() {
    // The message arrives as a view, so it is copied into the exception, which outlives the call.
    set_fatal_hook([](std::string_view m) { throw FatalError(std::string(m)); });
  }
  // Clears the hook instead of putting an earlier one back, so use one object at a time: the end
  // of an inner one also ends the catching of an outer one.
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
  // The counter is borrowed and has to outlive this backend; null turns counting off.
  explicit FixedText(size_t* layouts = nullptr) : layouts_(layouts) {}
  std::optional<kavelune::ui::draw::TextSize> measure(std::string_view text,
                                                     const kavelune::ui::draw::TextStyle& style) override {
    size_t n = 0;
    // Counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are skipped, so a Chinese
    // character of three bytes adds 1.
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    const float unit = style.size / 14.0f;  // 14 is the default size
    // Three characters at size 28 have a unit of 2 and measure 60 by 40. Empty text is 0 wide but
    // still a full line high.
    return kavelune::ui::draw::TextSize{10.0f * unit * float(n), 20.0f * unit};
  }
  std::optional<kavelune::ui::draw::TextSize> measure_wrapped(std::string_view text,
                                                             const kavelune::ui::draw::TextStyle& style,
                                                             float max_width) override {
    // Only wrapped measuring is counted; a direct call of measure() leaves the counter alone. The
    // base class does the wrapping.
    if (layouts_) ++*layouts_;
    return TextBackend::measure_wrapped(text, style, max_width);
  }
  // Reports success and leaves the pixels untouched, so painting code runs through without a font.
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

// The text system owns the backend, while the counter stays the caller's and has to live as long
// as the system does.
inline std::unique_ptr<TextSystem> fixed_text(size_t* layouts = nullptr) {
  return std::make_unique<TextSystem>(std::make_unique<FixedText>(layouts));
}

// A canvas that keeps what was drawn, for checking widget painting without pixels.
class RecordingCanvas final : public Canvas {
 public:
  // One drawing call. What `rect` and `text` hold depends on the call: a circle stores its centre
  // in x and y and its radius as both sizes, an image stores its width in `text`, and the opacity
  // and save or restore calls leave `rect` empty.
  struct Op {
    std::string name;
    RectF rect;
    Colour colour = 0;
    std::string text;
    float value = 0;  // radius, width or opacity
  };
  explicit RecordingCanvas(TextSystem& text, float scale = 1) : text_(text), scale_(scale) {}

  std::vector<Op> ops;
  // Gives the first call of that name, or null. The pointer leads into `ops`, so further drawing
  // can invalidate it when the vector grows.
  const Op* find(std::string_view name) const {
    for (const Op& op : ops) {
      if (op.name == name) return &op;
    }
    return nullptr;
  }

  float scale() const override { return scale_; }
  std::optional<IntRect> dirty_bounds() const override { return std::nullopt; }
  // Of the paint only `colour` is kept, here and in the other calls that take one.
  void fill_rect(const RectF& r, const Paint& p) override { ops.push_back({"fill_rect", r, p.colour, {}, 0}); }
  void fill_rounded_rect(const RectF& r, float radius, const Paint& p) override {
    ops.push_back({"fill_rounded_rect", r, p.colour, {}, radius});
  }
  // `value` is the stroke's width here; the corner radius is dropped.
  void stroke_rounded_rect(const RectF& r, float, float width, const Paint& p) override {
    ops.push_back({"stroke_rounded_rect", r, p.colour, {}, width});
  }
  // The size is the end minus the start and may be negative: a line from (10, 5) to (4, 5) is kept
  // as x 10, y 5, w -6, h 0.
  void draw_line(PointF a, PointF b, float width, Colour c) override {
    ops.push_back({"draw_line", {a.x, a.y, b.x - a.x, b.y - a.y}, c, {}, width});
  }
  // Only the first point is kept, and the check for an empty span guards reading it.
  void draw_polyline(std::span<const PointF> pts, float width, Colour c) override {
    ops.push_back({"draw_polyline", pts.empty() ? RectF{} : RectF{pts[0].x, pts[0].y, 0, 0}, c, {}, width});
  }
  void fill_circle(PointF c, float r, Colour colour) override { ops.push_back({"fill_circle", {c.x, c.y, r, r}, colour, {}, r}); }
  void draw_shadow(const RectF& r, float, float, Colour c, float radius) override {
    ops.push_back({"draw_shadow", r, c, {}, radius});
  }
  // The image's width, as decimal text, lets a test tell which image was drawn.
  void draw_image(const Image& image, const RectF& r, ImageFit, float, float opacity) override {
    ops.push_back({"draw_image", r, 0, std::to_string(image.width()), opacity});
  }
  void draw_text(std::string_view t, const RectF& r, Colour c, TextAlign, const TextStyle&) override {
    ops.push_back({"draw_text", r, c, std::string(t), 0});
  }
  // Measuring goes to the real text system and leaves no entry in `ops`, so a widget may measure
  // while painting without disturbing the record.
  TextExtent measure_text(std::string_view t, const TextStyle& s) override { return text_.measure(t, s, false, 0); }
  TextExtent measure_text_wrapped(std::string_view t, const TextStyle& s, int32_t w) override {
    return text_.measure(t, s, true, w);
  }
  TextBaseline text_baseline(std::string_view t, const TextStyle& s) override { return text_.baseline(t, s); }
  // Opacity and clips are noted in call order but not applied: later entries keep their full
  // colour and unclipped rectangle, and a test can check that pushes and pops match.
  void push_opacity(float o) override { ops.push_back({"push_opacity", {}, 0, {}, o}); }
  void pop_opacity() override { ops.push_back({"pop_opacity", {}, 0, {}, 0}); }
  void save_clip() override { ops.push_back({"save_clip", {}, 0, {}, 0}); }
  void restore_clip() override { ops.push_back({"restore_clip", {}, 0, {}, 0}); }
  void push_clip(const RectF& r) override { ops.push_back({"push_clip", r, 0, {}, 0}); }

 private:
  // Borrowed: the text system has to outlive the canvas.
  TextSystem& text_;
  float scale_;
};

}  // namespace tolvui::testing

#include "tolvui/ui/button.h"
#include "tolvui/ui/containers.h"
#include "tolvui/ui/widgets.h"

namespace tolvui::testing {

// A page shaped like the uninstaller's confirmation page (about 30 nodes): a caption bar with
// its three buttons, the logo, a heading, a wrapped description, three check boxes, notes and
// the two buttons of the footer. The labels' nodes are returned for printing their sizes.
struct Page {
  Element root;
  // The five strings of `texts` only; the caption's title and the labels of check boxes and
  // buttons are not among them.
  std::vector<std::string> labels;
};

// Each signal drives one check box, in the order of the parameters.
inline Page confirmation_page(const Signal<bool>& keep_data, const Signal<bool>& backup, const Signal<bool>& reboot) {
  Page page{column().background(hex(0xF3F3F3)).with_width(Length::fill()).with_height(Length::fill()), {}};
  Element bar = row().caption().cross_align(Align::Center).with_width(Length::fill()).with_height(Length::Px(32));
  bar.push(Label::make("卸载 Kavelune 输入法").with_margin({12, 0, 0, 0}).font_size(12));
  // An empty element with flex takes the width left over in the row, which pushes the caption
  // buttons to its far end.
  bar.push(plain().with_flex(1));
  for (const auto k : {CaptionButton::Kind::Minimize, CaptionButton::Kind::Maximize, CaptionButton::Kind::Close}) {
    bar.push(CaptionButton::make(k));
  }
  page.root.push(std::move(bar));
  // Flex in the root column gives the body the height that the 32 high bar and the footer leave.
  Element body = column().with_padding({32, 16, 32, 16}).with_gap(10).with_flex(1).with_width(Length::fill());
  Element head = row().with_gap(12).cross_align(Align::Center);
  const std::string logo = "<svg xmlns='http://www.w3.org/2000/svg' width='52' height='52'><circle cx='26' cy='26' r='24' fill='#4c8bf5'/></svg>";
  head.push(ImageView::make(logo));
  Element titles = column().with_gap(4);
  const char* texts[] = {"确认卸载", "Kavelune 输入法 0.110.3",
                         "卸载程序将停止输入法服务，移除程序文件、注册项与开始菜单快捷方式。完成后可能需要重新启动计算机。",
                         "安装位置：C:\\Program Files\\Kavelune Input", "用户数据：C:\\Users\\user\\AppData\\Roaming\\Kavelune"};
  titles.push(Label::make(texts[0]).font_size(20));
  titles.push(Label::make(texts[1]).font_size(12).text_role(role::kTextSecondary));
  head.push(std::move(titles));
  body.push(std::move(head));
  body.push(Label::make(texts[2]).with_width(Length::fill()));
  body.push(Checkbox::make("保留用户数据（词库、设置与输入历史）", keep_data));
  body.push(Checkbox::make("删除前将用户数据备份到桌面", backup));
  body.push(Checkbox::make("完成后立即重新启动", reboot));
  body.push(Label::make(texts[3]).font_size(12).text_role(role::kTextMuted));
  body.push(Label::make(texts[4]).font_size(12).text_role(role::kTextMuted));
  page.root.push(std::move(body));
  Element footer = row().with_gap(8).with_padding({32, 12, 32, 16}).with_width(Length::fill());
  // The same spacer as in the caption bar: it moves both buttons to the end of the footer.
  footer.push(plain().with_flex(1));
  footer.push(Button::make("取消"));
  footer.push(Button::make("卸载"));
  page.root.push(std::move(footer));
  // Copied into strings, so the labels do not depend on the local array.
  page.labels.assign(std::begin(texts), std::end(texts));
  return page;
}

// A scroll column of `rows` check boxes, as a long list of items to remove would be.
inline Element checkbox_list(size_t rows, const Signal<bool>& checked) {
  // All rows share one signal, so ticking one ticks them all. The index makes each label's text
  // different, so no two rows measure the same string.
  Element sc = scroll_column().with_width(Length::fill()).with_height(Length::fill()).with_padding(Edges::all(8));
  for (size_t i = 0; i < rows; ++i) sc.push(Checkbox::make("项目 " + std::to_string(i) + " C:\\Program Files\\Kavelune\\data", checked));
  return sc;
}

}  // namespace tolvui::testing
