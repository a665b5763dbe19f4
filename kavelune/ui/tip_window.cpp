#include "kavelune/ui/tip_window.h"

#include <algorithm>
#include <cmath>

#include "kavelune/ui/draw/canvas.h"
#include "kavelune/ui/draw/layout.h"
#include "kavelune/ui/draw/shadow.h"

namespace kavelune::ui {

namespace {

struct TipMetrics {
  float pad_h, pad_v;      // logical pixels
  int32_t min_w, min_h;    // device pixels
};

TipMetrics metrics_of(TipKind kind) {
  switch (kind) {
    case TipKind::tooltip: return {8, 4, 24, 20};
    case TipKind::status: return {10, 5, 32, 24};
    case TipKind::toast: return {14, 10, 48, 28};
  }
  return {8, 4, 24, 20};
}

int32_t ceil_px(float v) {
  if (!(v > 0)) return 0;
  return int32_t(std::min(std::ceil(v), theme::kMaxThemeLengthPx));
}

Margins margins_of(const std::optional<draw::ShadowSpec>& shadow) {
  if (!shadow) return {};
  return shadow_margins({true, shadow->offset_x, shadow->offset_y, shadow->blur, shadow->spread,
                         shadow->spread_offset_x, shadow->spread_offset_y});
}

}  // namespace

Color toast_kind_color(const TipLook& look, ToastKind kind) {
  const auto i = static_cast<size_t>(kind);
  return look.kind_marks[i < look.kind_marks.size() ? i : 0];
}

TipFrame render_tip(TipKind kind, const TipLook& look, std::string_view text, float scale, draw::TextEngine& engine,
                    ToastKind toast_kind) {
  const TipMetrics m = metrics_of(kind);
  draw::LayoutBox box;
  box.vertical = true;
  box.text_color = look.text;
  box.background = look.background;
  box.gradient = look.gradient;
  box.image = look.image;
  box.layers = look.layers;
  box.padding = {m.pad_h * scale, m.pad_v * scale, m.pad_h * scale, m.pad_v * scale};
  // One text child per line: a bubble breaks lines only where its text does.
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    draw::LayoutBox line;
    line.text = std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    line.text_color = look.text;
    box.children.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (look.radius) {
    box.radius = *look.radius;
  } else if (kind == TipKind::tooltip) {
    box.radius = 5 * scale;
  } else if (kind == TipKind::status) {
    box.radius = 0.3f * (engine.measure_text("国", {.size = engine.base_size()}).height + 10 * scale);
  } else {
    box.radius = 6 * scale;
  }
  if (kind == TipKind::toast) {
    const Color mark = toast_kind_color(look, toast_kind);
    box.border = draw::BoxBorder{look.border_color.value_or(mark), std::max(1.0f, look.border_width)};
    if (look.border_color) {
      // The theme's border says nothing of the kind: a bar inside it does, with room kept for it.
      const float width = 4 * scale, gap = 2 * scale;
      box.accent_bar =
          draw::AccentBar{.color = mark, .width = width, .height_ratio = 0.6f, .offset = box.border->width + gap};
      box.padding.left += width + gap;
    }
  } else if (look.border_color) {
    box.border = draw::BoxBorder{*look.border_color, std::max(1.0f, look.border_width)};
  }

  TipFrame frame;
  frame.margins = margins_of(look.shadow);
  frame.shadow = look.shadow.has_value();
  const draw::TextSize measured = draw::measure(box, engine);
  frame.content_width = std::max(ceil_px(measured.width), m.min_w);
  frame.content_height = std::max(ceil_px(measured.height), m.min_h);
  box.measured = {float(frame.content_width), float(frame.content_height)};
  draw::arrange(box, float(frame.margins.left), float(frame.margins.top));
  frame.width = frame.margins.left + frame.content_width + frame.margins.right;
  frame.height = frame.margins.top + frame.content_height + frame.margins.bottom;
  frame.pixels.reset(uint32_t(frame.width), uint32_t(frame.height));
  if (look.shadow) {
    const draw::ShadowSpec& s = *look.shadow;
    draw::draw_shadow(frame.pixels, float(frame.margins.left), float(frame.margins.top), float(frame.content_width),
                      float(frame.content_height), box.radius, s.blur, s.spread, s.offset_x + s.spread_offset_x,
                      s.offset_y + s.spread_offset_y, s.color);
  }
  draw::paint_box(box, frame.pixels, engine);
  return frame;
}

ScreenPoint place_toast(const std::optional<platform::MonitorInfo>& monitor, ToastPosition position, int32_t w,
                        int32_t h, float scale) {
  if (!monitor) return {0, 0};
  const platform::ScreenRect& r = monitor->work;
  const int32_t g = draw::round_px(12 * scale);
  int32_t x = 0, y = 0;
  const auto p = static_cast<uint8_t>(position) <= 6 ? position : ToastPosition::center;
  switch (p) {
    case ToastPosition::top_left:
    case ToastPosition::bottom_left: x = r.left + g; break;
    case ToastPosition::top_right:
    case ToastPosition::bottom_right: x = r.right - w - g; break;
    default: x = (r.left + r.right) / 2 - w / 2; break;
  }
  switch (p) {
    case ToastPosition::top_center:
    case ToastPosition::top_left:
    case ToastPosition::top_right: y = r.top + g; break;
    case ToastPosition::bottom_center:
    case ToastPosition::bottom_left:
    case ToastPosition::bottom_right: y = r.bottom - h - g; break;
    default: y = (r.top + r.bottom) / 2 - h / 2; break;
  }
  return {std::max(x, r.left), std::max(y, r.top)};
}

ScreenPoint place_status_fixed(const std::optional<platform::MonitorInfo>& monitor, ScreenPoint p, int32_t w,
                               int32_t h) {
  if (!monitor) return p;
  const platform::ScreenRect& r = monitor->work;
  if (int64_t{p.x} + w > r.right) p.x = r.right - w;
  if (int64_t{p.y} + h > r.bottom) p.y = r.bottom - h;
  return {std::max(p.x, r.left), std::max(p.y, r.top)};
}

ScreenPoint place_status_follow(const std::optional<platform::MonitorInfo>& monitor, const StatusAnchor& a, int32_t w,
                                int32_t h, float scale) {
  const int32_t g = draw::round_px(4 * scale);
  int32_t x = a.x + a.offset_x;
  int32_t y = a.y + a.offset_y + g;
  if (!monitor) return {x, y};
  const platform::ScreenRect& r = monitor->work;
  if (r.bottom < int64_t{y} + h) {
    y = a.y - h - std::max(a.caret_height, 0) - g;
    if (y < r.top) y = r.bottom - h;
  }
  if (r.right < int64_t{x} + w) x = r.right - w;
  return {std::max(r.left, x), std::max(r.top, y)};
}

ScreenPoint place_row_tooltip(const std::optional<platform::MonitorInfo>& monitor, bool vertical, ScreenPoint window,
                              float row_x, float row_y, float row_width, float row_height, int32_t w, int32_t h) {
  if (vertical) {
    const ScreenPoint point{window.x + int32_t(row_x + row_width), window.y + int32_t(row_y)};
    int32_t x = point.x + 4, y = point.y;
    if (!monitor) return {x, y};
    const platform::ScreenRect& r = monitor->work;
    if (r.bottom < int64_t{y} + h) y = r.bottom - h;
    if (r.right < int64_t{x} + w) x = window.x + int32_t(row_x) - w - 4;
    return {std::max(r.left, x), std::max(r.top, y)};
  }
  const ScreenPoint point{window.x + int32_t(row_x), window.y + int32_t(row_y + row_height)};
  int32_t x = point.x, y = point.y + 2;
  if (!monitor) return {x, y};
  const platform::ScreenRect& r = monitor->work;
  if (r.bottom < int64_t{point.y} + h + 2) y = std::max(window.y + int32_t(row_y) - h - 2, r.top);
  if (r.right < int64_t{x} + w) x = r.right - w;
  return {std::max(r.left, x), std::max(r.top, y)};
}

Result<TipWindow> TipWindow::create(platform::WindowSystem& ws, TipKind kind, int32_t width, int32_t height,
                                    draw::TextEngine engine, float scale, StageWriter stage) {
  const std::string_view name = kind == TipKind::tooltip ? kTooltipClass : kind == TipKind::status ? kStatusTipClass : kToastClass;
  auto window = LayeredWindow::create(ws, name, width, height, std::move(stage));
  if (!window) return fail(window.error());
  return TipWindow(ws, kind, std::move(*window), std::move(engine), scale);
}

TipWindow::TipWindow(platform::WindowSystem& ws, TipKind kind, LayeredWindow window, draw::TextEngine engine, float scale)
    : ws_(&ws), kind_(kind), window_(std::move(window)), engine_(std::move(engine)), look_(initial_tip_look(kind, scale)),
      scale_(scale) {
  engine_.set_base_size(look_.font_size * scale_);
}

void TipWindow::set_scale(float scale) {
  if (std::fabs(scale - scale_) <= 0.01f) return;
  scale_ = scale;
  if (look_.theme) apply_tip_palette(kind_, look_, look_.theme, scale_);
  engine_.set_base_size(look_.font_size * scale_);
}

void TipWindow::set_scale_for_point(ScreenPoint point) {
  const auto monitor = ws_->monitor_near(point);
  set_scale(platform::scale_for_dpi(monitor ? monitor->dpi : 0));
}

void TipWindow::apply_theme(std::shared_ptr<const theme::ResolvedTheme> theme) {
  apply_tip_palette(kind_, look_, std::move(theme), scale_);
  engine_.set_base_size(look_.font_size * scale_);
}

TipFrame TipWindow::render(std::string_view text, ToastKind toast_kind) {
  return render_tip(kind_, look_, text, scale_, engine_, toast_kind);
}

Result<void> TipWindow::update(TipFrame& frame, std::string_view text) {
  text_ = std::string(text);
  pixels_ = std::move(frame.pixels);
  return window_.update(pixels_.pixels, frame.width, frame.height);
}

Result<void> TipWindow::show(TipFrame& frame, std::string_view text, ScreenPoint origin) {
  text_ = std::string(text);
  pixels_ = std::move(frame.pixels);
  return window_.show_frame(pixels_.pixels, origin.x - frame.margins.left, origin.y - frame.margins.top, frame.width,
                            frame.height);
}

}  // namespace kavelune::ui
