#include "kavelune/ui/toolbar.h"

#include <algorithm>
#include <cmath>

#include "kavelune/base/log.h"
#include "kavelune/ui/draw/canvas.h"
#include "kavelune/ui/toolbar_icons.h"

namespace kavelune::ui {

namespace {

constexpr std::string_view kLogTargetToolbar = "kavelune_ui::toolbar";
constexpr std::string_view kManagerTarget = "kavelune_ui::manager";
constexpr auto kShowDelayToolbar = std::chrono::milliseconds(120);
constexpr auto kHideDelay = std::chrono::milliseconds(50);
constexpr auto kFadeTime = std::chrono::milliseconds(1000);

float dim_px(const std::optional<theme::Dimension>& d, float scale, float fallback) {
  return theme::theme_length_px(d, scale, 0, fallback);
}

Color with_alpha_scaled(Color c, float factor) {
  const float a = std::min(255.0f, float(draw::alpha_of(c)) * factor);
  return (c & 0x00FFFFFFu) | (Color(uint8_t(a)) << 24);
}

}  // namespace

std::vector<ToolbarButton> toolbar_buttons(const ToolbarState& s, bool vertical, float grip, float length,
                                           float thickness) {
  std::vector<ToolbarButton> out;
  out.push_back({s.password_suppress ? std::string("英") : s.icon_label,
                 s.chinese_mode && !s.caps_lock && !s.password_suppress, false, kToolbarMode});
  out.push_back({"", false, false, kToolbarPunct});
  out.push_back({"", false, false, kToolbarWidth});
  if (s.s2t_shown) out.push_back({s.s2t_enabled ? "繁" : "简", s.s2t_enabled, !s.s2t_enabled, kToolbarS2t});
  out.push_back({"", false, false, kToolbarSettings});
  for (size_t i = 0; i < out.size(); ++i) {
    const float along = grip + float(i) * length;
    if (vertical) {
      out[i].x = 0, out[i].y = along, out[i].width = thickness, out[i].height = length;
    } else {
      out[i].x = along, out[i].y = 0, out[i].width = length, out[i].height = thickness;
    }
  }
  return out;
}

std::string toolbar_state_text(const ToolbarState& s) {
  return fmt::format(
      "ToolbarState {{ chinese_mode: {}, icon_label: \"{}\", caps_lock: {}, full_width: {}, chinese_punct: {}, "
      "s2t_enabled: {}, s2t_shown: {}, password_suppress: {} }}",
      s.chinese_mode, s.icon_label, s.caps_lock, s.full_width, s.chinese_punct, s.s2t_enabled, s.s2t_shown,
      s.password_suppress);
}

Result<std::unique_ptr<Toolbar>> Toolbar::create(platform::WindowSystem& ws, draw::TextEngine engine,
                                                 std::optional<Sender<view::UiEvent>> events, StageWriter stage,
                                                 float scale) {
  auto window = LayeredWindow::create(ws, kToolbarClass, 160, 40, std::move(stage));
  if (!window) return fail(window.error());
  return std::unique_ptr<Toolbar>(new Toolbar(ws, std::move(*window), std::move(engine), std::move(events), scale));
}

Toolbar::Toolbar(platform::WindowSystem& ws, LayeredWindow window, draw::TextEngine engine,
                 std::optional<Sender<view::UiEvent>> events, float scale)
    : ws_(ws), window_(std::move(window)), engine_(std::move(engine)),
      state_(std::make_shared<ToolbarInteraction>()), scale_(scale) {
  state_->events = std::move(events);
  engine_.set_base_size(15 * scale_);
  ws_.set_pointer_handler(window_.id(), [this](const platform::PointerMessage& m) { return handle(m); });
}

Toolbar::~Toolbar() { ws_.set_pointer_handler(window_.id(), {}); }

void Toolbar::send(view::UiEvent event) {
  if (state_->events) state_->events->send(std::move(event));
}

void Toolbar::update(ToolbarState state) {
  log::debug(kManagerTarget, "UI: UpdateToolbar {}", toolbar_state_text(state));
  hide_due_.reset();
  if (visible_) {
    current_ = std::move(state);
    pending_.reset();
    show_due_.reset();
    draw(hovered_);
    return;
  }
  pending_ = std::move(state);
  if (!show_due_) show_due_ = ws_.now() + kShowDelayToolbar;
  log::debug(kManagerTarget, "UI: UpdateToolbar 待显示（迟滞 {}ms）", kShowDelayToolbar.count());
}

void Toolbar::hide_command() {
  if (show_due_) {
    pending_.reset();
    show_due_.reset();
    log::debug(kManagerTarget, "UI: HideToolbar 撤销待显示工具栏（迟滞窗口内）");
    return;
  }
  hide_due_ = ws_.now() + kHideDelay;
  log::debug(kManagerTarget, "UI: HideToolbar (debounced {}ms)", kHideDelay.count());
}

void Toolbar::set_position(int32_t x, int32_t y) {
  log::debug(kManagerTarget, "UI: SetToolbarPos ({},{})", x, y);
  corner_anchor_.reset();
  state_->position = ScreenPoint{x, y};
  if (visible_ && current_) draw(hovered_);
}

void Toolbar::set_corner(int32_t x, int32_t y) {
  log::debug(kManagerTarget, "UI: SetToolbarCorner work=({},{})", x, y);
  corner_anchor_ = ScreenPoint{x, y};
  if (visible_ && current_) draw(hovered_);
}

void Toolbar::set_auto_hide(bool enabled, uint32_t delay_ms) {
  log::debug(kManagerTarget, "UI: SetToolbarAutoHide enabled={} delay={}ms", enabled, delay_ms);
  auto_hide_ = enabled;
  auto_hide_delay_ = std::chrono::milliseconds(std::max<uint32_t>(delay_ms, 1000));
  if (enabled) {
    if (!visible_) return;
    present_alpha(255, "Toolbar restore alpha");
    hide_deadline_ = ws_.now() + auto_hide_delay_;
    fade_start_.reset();
    return;
  }
  hide_deadline_.reset();
  if (fade_start_) {
    fade_start_.reset();
    present_alpha(255, "Toolbar restore alpha");
  }
}

void Toolbar::set_vertical(bool vertical) {
  log::debug(kManagerTarget, "UI: SetToolbarVertical {}", vertical);
  if (vertical == vertical_) return;
  vertical_ = vertical;
  if (visible_ && current_) draw(hovered_);
}

void Toolbar::apply_theme(const theme::ResolvedTheme& theme) {
  apply_toolbar_palette(look_, theme);
  if (visible_ && current_) draw(hovered_);
}

void Toolbar::present_alpha(uint8_t alpha, std::string_view what) {
  last_alpha_ = alpha;
  if (pixels_.width == 0) return;
  if (auto ok = window_.update(pixels_.pixels, int32_t(pixels_.width), int32_t(pixels_.height), alpha); !ok) {
    log::warn(kLogTargetToolbar, "{}: {}", what, ok.error().message);
  }
}

ScreenPoint Toolbar::clamp_to_work_area(ScreenPoint p, int32_t width, int32_t height) {
  const auto monitor = ws_.monitor_near(p);
  if (!monitor) return p;
  return platform::kept_inside(monitor->work, p, width, height);
}

void Toolbar::draw(std::optional<size_t> hovered) {
  if (!current_) return;
  const ToolbarState& state = *current_;
  const ScreenPoint probe = corner_anchor_ ? ScreenPoint{corner_anchor_->x - 1, corner_anchor_->y - 1}
                                           : state_->position.value_or(ScreenPoint{0, 0});
  const auto monitor = ws_.monitor_near(probe);
  const float scale = platform::scale_for_dpi(monitor ? monitor->dpi : 0);
  if (std::fabs(scale - scale_) > 0.01f) {
    scale_ = scale;
    engine_.set_base_size(15 * scale_);
  }
  const float s = scale_;
  const float T = std::ceil(dim_px(look_.thickness, s, 30 * s));
  const float G = std::ceil(dim_px(look_.grip_length, s, 12 * s));
  const float N = dim_px(look_.button_length, s, 30 * s);
  std::vector<ToolbarButton> buttons = toolbar_buttons(state, vertical_, G, N, T);
  const int32_t length = int32_t(std::ceil(G + N * float(buttons.size())));
  const int32_t width = vertical_ ? int32_t(T) : length, height = vertical_ ? length : int32_t(T);
  if (width <= 0 || height <= 0) return;

  pixels_.reset(uint32_t(width), uint32_t(height));
  const float bar_radius = std::trunc(dim_px(look_.bar_radius, s, 0.3f * float(std::min(width, height))));
  const float border = std::max(1.0f, dim_px(look_.border_width, s, s));
  draw::fill_rounded_rect(pixels_, 0, 0, float(width), float(height), look_.background, bar_radius);
  draw::fill_border(pixels_, 0, 0, float(width), float(height), look_.border, bar_radius, border);

  const float dot = std::max(2 * s, 1.0f) / 2;
  if (vertical_) {
    for (float x : {T / 2 - 4 * s, T / 2, T / 2 + 4 * s}) {
      for (float y : {G / 2 - 2 * s, G / 2 + 2 * s}) draw::fill_circle(pixels_, x, y, dot, look_.grip);
    }
  } else {
    for (float x : {G / 2 - 2 * s, G / 2 + 2 * s}) {
      for (float y : {T / 2 - 4 * s, T / 2, T / 2 + 4 * s}) draw::fill_circle(pixels_, x, y, dot, look_.grip);
    }
  }

  const draw::TextStyle style{.size = engine_.base_size()};
  const float H = engine_.measure_text("中", style).height;
  const float icon = 0.8f * H;
  const float e6 = std::trunc(6 * s);
  const float inset = std::trunc(dim_px(look_.button_inset, s, 4 * s));
  const bool english = !state.chinese_mode || state.caps_lock;
  for (size_t i = 0; i < buttons.size(); ++i) {
    const ToolbarButton& b = buttons[i];
    if (i == 0 || b.kind == kToolbarSettings) {
      if (vertical_) {
        const float y = std::trunc(b.y), w = float(width) - 2 * e6;
        if (w > 0 && y < float(height)) draw::fill_rounded_rect(pixels_, e6, y, w, 1, look_.border, 0);
      } else {
        const float x = std::trunc(b.x), h = float(height) - 2 * e6;
        if (h > 0 && x < float(width)) draw::fill_rounded_rect(pixels_, x, e6, 1, h, look_.border, 0);
      }
    }
    std::optional<Color> bg;
    if (b.active) {
      bg = look_.active_background;
    } else if (hovered == i) {
      bg = look_.hover;
    }
    if (bg) {
      const float half = std::trunc(inset / 2);
      const float bx = vertical_ ? b.x + inset : b.x + half, by = vertical_ ? b.y + half : b.y + inset;
      const float bw = std::max(0.0f, vertical_ ? b.width - 2 * inset : b.width - inset);
      const float bh = std::max(0.0f, vertical_ ? b.height - inset : b.height - 2 * inset);
      const float radius = std::trunc(dim_px(look_.button_radius, s, 0.3f * std::min(bw, bh)));
      draw::fill_rounded_rect(pixels_, bx, by, bw, bh, *bg, radius);
    }
    const float ix = b.x + (b.width - icon) / 2, iy = b.y + (b.height - icon) / 2;
    switch (b.kind) {
      case kToolbarSettings: draw_toolbar_icon(pixels_, ToolbarIcon::settings, ix, iy, icon, look_.settings_icon); break;
      case kToolbarPunct:
        draw_toolbar_icon(pixels_, english || !state.chinese_punct ? ToolbarIcon::punct_english : ToolbarIcon::punct_chinese,
                          ix, iy, icon, look_.text);
        break;
      case kToolbarWidth:
        draw_toolbar_icon(pixels_, state.full_width ? ToolbarIcon::full_width : ToolbarIcon::half_width, ix, iy, icon,
                          look_.text);
        break;
      default: {
        const Color color = b.active ? look_.active_text : b.dim ? with_alpha_scaled(look_.text, 0.65f) : look_.text;
        const float tw = engine_.measure_text(b.label, style).width;
        const float tx = std::max(b.x + (b.width - tw) / 2, b.x), ty = std::max(b.y + (b.height - H) / 2, b.y);
        (void)engine_.draw_text(pixels_, tx, ty, b.label, style, color);
        break;
      }
    }
  }
  last_alpha_ = 255;
  state_->buttons = std::move(buttons);
  state_->width = width;
  state_->height = height;
  state_->vertical = vertical_;

  ScreenPoint pos;
  if (corner_anchor_) {
    pos = {corner_anchor_->x - width - 12, corner_anchor_->y - height - 12};
    corner_anchor_.reset();
  } else if (state_->position) {
    pos = *state_->position;
  } else if (const auto primary = ws_.monitor_near({0, 0}); primary && primary->work.left < primary->work.right) {
    pos = {std::max(0, primary->work.right - width - 12), std::max(0, primary->work.bottom - height - 12)};
  } else {
    pos = {200, 200};
  }
  pos = clamp_to_work_area(pos, width, height);
  state_->position = pos;
  if (auto ok = window_.show_frame(pixels_.pixels, pos.x, pos.y, width, height); !ok) {
    log::warn(kLogTargetToolbar, "Toolbar update failed: {}", ok.error().message);
  }
  visible_ = true;
  hovered_ = hovered;
  if (auto_hide_) {
    hide_deadline_ = ws_.now() + auto_hide_delay_;
    fade_start_.reset();
  }
}

void Toolbar::hide_now() {
  window_.hide();
  visible_ = false;
  hovered_.reset();
  state_->hovered.reset();
  hide_deadline_.reset();
  fade_start_.reset();
}

void Toolbar::poll_show_hide() {
  const auto now = ws_.now();
  if (show_due_ && now >= *show_due_) {
    log::debug(kManagerTarget, "UI: 工具栏显示（迟滞到期）");
    show_due_.reset();
    if (pending_) {
      current_ = std::move(pending_);
      pending_.reset();
      draw(hovered_);
    }
    return;
  }
  if (hide_due_ && now >= *hide_due_) {
    hide_due_.reset();
    hide_now();
  }
}

void Toolbar::poll_hover_and_fade() {
  ToolbarInteraction& st = *state_;
  if (visible_ && st.hover_changed) {
    st.hover_changed = false;
    if (st.hovered != hovered_) {
      if (current_) {
        draw(st.hovered);
      } else {
        hovered_ = st.hovered;
      }
    }
  }
  if (!hide_deadline_ && !fade_start_) return;
  const auto now = ws_.now();
  if (st.pointer_inside || st.dragging) {
    hide_deadline_ = now + auto_hide_delay_;
    if (fade_start_) {
      fade_start_.reset();
      present_alpha(255, "Toolbar fade restore");
    }
    return;
  }
  if (fade_start_) {
    const auto elapsed = now - *fade_start_;
    if (elapsed >= kFadeTime) {
      hide_now();
      return;
    }
    const float seconds = std::chrono::duration<float>(elapsed).count();
    present_alpha(uint8_t(std::trunc(std::min(255.0f, std::max(0.0f, (1 - seconds) * 255)))), "Toolbar fade");
    return;
  }
  if (hide_deadline_ && now >= *hide_deadline_) {
    fade_start_ = now;
    present_alpha(255, "Toolbar fade");
  }
}

bool Toolbar::handle(const platform::PointerMessage& m) {
  ToolbarInteraction& st = *state_;
  auto button_at = [&](float x, float y) -> std::optional<size_t> {
    for (size_t i = 0; i < st.buttons.size(); ++i) {
      const ToolbarButton& b = st.buttons[i];
      if (x >= b.x && x <= b.x + b.width && y >= b.y && y <= b.y + b.height) return i;
    }
    return std::nullopt;
  };
  auto menu_anchor = [&] {
    const ScreenPoint p = st.position.value_or(ScreenPoint{0, 0});
    return view::event::ContextMenuRequested{p.x, p.y, st.vertical ? p.x + st.width : p.x, p.y + st.height,
                                       st.vertical ? MenuPlacement::Side : MenuPlacement::Above};
  };
  auto clear_hover = [&] {
    if (st.hovered) {
      st.hovered.reset();
      st.hover_changed = true;
    }
  };
  const float x = float(m.x), y = float(m.y);
  switch (m.kind) {
    case platform::PointerKind::set_cursor:
      ws_.set_cursor(st.dragging ? platform::CursorShape::move : platform::CursorShape::arrow);
      return true;
    case platform::PointerKind::move: {
      st.pointer_inside = true;
      if (st.dragging) {
        const ScreenPoint cursor = ws_.cursor_pos().value_or(st.drag_cursor);
        const auto rect = ws_.window_rect(window_.id()).value_or(platform::ScreenRect{});
        const ScreenPoint pos = clamp_to_work_area(
            {st.drag_window.x + cursor.x - st.drag_cursor.x, st.drag_window.y + cursor.y - st.drag_cursor.y},
            rect.width(), rect.height());
        st.position = pos;
        ws_.move(window_.id(), pos.x, pos.y);
        return true;
      }
      const auto over = button_at(x, y);
      if (over != st.hovered) {
        st.hovered = over;
        st.hover_changed = true;
      }
      if (!st.tracking) {
        st.tracking = true;
        ws_.track_leave(window_.id());
      }
      return true;
    }
    case platform::PointerKind::left_down:
      if (button_at(x, y)) return true;
      st.drag_cursor = ws_.cursor_pos().value_or(ScreenPoint{});
      st.drag_window = st.position.value_or(ScreenPoint{});
      st.dragging = true;
      clear_hover();
      ws_.capture_pointer(window_.id());
      return true;
    case platform::PointerKind::left_up: {
      if (st.dragging) {
        st.dragging = false;
        ws_.release_pointer();
        const auto rect = ws_.window_rect(window_.id());
        const ScreenPoint pos = rect ? ScreenPoint{rect->left, rect->top} : st.position.value_or(ScreenPoint{});
        st.position = pos;
        send(view::event::ToolbarMoved{pos.x, pos.y});
        return true;
      }
      if (const auto b = button_at(x, y)) {
        const uint8_t kind = st.buttons[*b].kind;
        if (kind == kToolbarSettings) {
          send(menu_anchor());
        } else {
          send(view::event::ToolbarClicked{kind});
        }
      }
      return true;
    }
    case platform::PointerKind::right_down:
      send(menu_anchor());
      return true;
    case platform::PointerKind::leave:
      st.pointer_inside = false;
      st.tracking = false;
      clear_hover();
      return true;
    case platform::PointerKind::wheel: return false;
  }
  return false;
}

}  // namespace kavelune::ui
