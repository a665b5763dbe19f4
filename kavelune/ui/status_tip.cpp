#include "kavelune/ui/status_tip.h"

#include <algorithm>

#include "kavelune/base/log.h"
#include "kavelune/ui/host_render_handoff.h"

namespace kavelune::ui {

namespace {

constexpr std::string_view kLogTargetStatusTip = "kavelune_ui::status_tip";
constexpr auto kShowDelay = std::chrono::milliseconds(60);

}  // namespace

Result<std::unique_ptr<StatusTip>> StatusTip::create(platform::WindowSystem& ws, draw::TextEngine engine,
                                                     std::optional<Sender<view::UiEvent>> events, StageWriter stage,
                                                     float scale) {
  auto tip = TipWindow::create(ws, TipKind::status, 200, 80, std::move(engine), scale, std::move(stage));
  if (!tip) return fail(tip.error());
  return std::unique_ptr<StatusTip>(new StatusTip(std::move(*tip), std::move(events)));
}

StatusTip::StatusTip(TipWindow tip, std::optional<Sender<view::UiEvent>> events)
    : tip_(std::move(tip)), state_(std::make_shared<StatusTipInteraction>()) {
  state_->events = std::move(events);
  tip_.ws().set_pointer_handler(tip_.window().id(), [this](const platform::PointerMessage& m) { return handle(m); });
}

StatusTip::~StatusTip() { tip_.ws().set_pointer_handler(tip_.window().id(), {}); }

void StatusTip::request(command::ShowStatusTip request) {
  pending_ = std::move(request);
  pending_due_ = tip_.ws().now() + kShowDelay;
}

void StatusTip::hide(bridge::HostRenderRegistry* host) {
  pending_.reset();
  tip_.window().hide();
  hide_due_.reset();
  if (host) host->hide_frame_for_kind(kHostFrameStatus);
}

void StatusTip::poll_hide(bridge::HostRenderRegistry* host) {
  if (!hide_due_) return;
  const auto now = tip_.ws().now();
  if (state_->dragging || state_->hover || state_->hold) {
    hide_due_ = now + std::chrono::milliseconds(std::max<uint32_t>(hold_ms_, 1));
    return;
  }
  if (now < *hide_due_) return;
  tip_.window().hide();
  hide_due_.reset();
  if (host) host->hide_frame_for_kind(kHostFrameStatus);
}

void StatusTip::poll_show(bridge::HostRenderRegistry* host) {
  if (!pending_ || tip_.ws().now() < pending_due_) return;
  current_ = std::move(pending_);
  pending_.reset();
  show_current(host);
}

ScreenPoint StatusTip::place(const command::ShowStatusTip& r, int32_t width, int32_t height) {
  platform::WindowSystem& ws = tip_.ws();
  if (r.fixed) {
    const ScreenPoint point = r.custom_x == 0 && r.custom_y == 0 ? ScreenPoint{r.x, r.y} : ScreenPoint{r.custom_x, r.custom_y};
    return place_status_fixed(ws.monitor_near(point), point, width, height);
  }
  const StatusAnchor anchor{r.x, r.y, r.caret_height, r.offset_x, r.offset_y};
  return place_status_follow(ws.monitor_near({r.x + r.offset_x, r.y}), anchor, width, height, tip_.scale());
}

void StatusTip::show_current(bridge::HostRenderRegistry* host) {
  const command::ShowStatusTip& r = *current_;
  const ScreenPoint point = r.fixed ? (r.custom_x == 0 && r.custom_y == 0 ? ScreenPoint{r.x, r.y} : ScreenPoint{r.custom_x, r.custom_y})
                                    : ScreenPoint{r.x + r.offset_x, r.y};
  tip_.set_scale_for_point(point);
  const auto now = tip_.ws().now();
  hold_ms_ = r.duration_ms;
  bool shown_by_host = false;
  if (host && !r.text.empty()) {
    if (const auto target = host->active_host_render_target()) {
      TipFrame frame = tip_.render(r.text);
      const ScreenPoint origin = place(r, frame.content_width, frame.content_height);
      bridge::HostRenderFrame out;
      out.pixels = frame.pixels.pixels;
      out.x = origin.x - frame.margins.left;
      out.y = origin.y - frame.margins.top;
      out.width = frame.width;
      out.height = frame.height;
      out.marked = -1;
      out.flag = frame.shadow;
      if (auto ok = host->write_frame_for_kind(kHostFrameStatus, target->first, target->second, out); ok) {
        tip_.window().hide();
        shown_by_host = true;
      } else {
        log::warn(kLogTargetStatusTip, "host render 写 status 帧失败，回退本地: {}", ok.error().message);
      }
    }
  }
  if (!shown_by_host) {
    TipFrame frame = tip_.render(r.text);
    state_->margins = frame.margins;
    // A tip the user is dragging keeps the place the drag gave it.
    auto ok = state_->dragging && state_->user_moved
                  ? tip_.update(frame, r.text)
                  : tip_.show(frame, r.text, place(r, frame.content_width, frame.content_height));
    if (!ok) log::warn(kLogTargetStatusTip, "StatusTip update failed: {}", ok.error().message);
  }
  if (r.duration_ms != 0) {
    hide_due_ = now + std::chrono::milliseconds(r.duration_ms);
  } else {
    hide_due_.reset();
  }
}

void StatusTip::report_position() {
  if (!tip_.visible()) return;
  const auto rect = tip_.ws().window_rect(tip_.window().id()).value_or(platform::ScreenRect{});
  if (state_->events) state_->events->send(view::event::StatusTipMoved{rect.left + state_->margins.left, rect.top + state_->margins.top});
}

bool StatusTip::handle(const platform::PointerMessage& m) {
  platform::WindowSystem& ws = tip_.ws();
  const platform::WindowId id = tip_.window().id();
  StatusTipInteraction& s = *state_;
  const auto rect = ws.window_rect(id).value_or(platform::ScreenRect{});
  const ScreenPoint cursor = ws.cursor_pos().value_or(ScreenPoint{rect.left + m.x, rect.top + m.y});
  auto send = [&](view::UiEvent e) {
    if (s.events) s.events->send(std::move(e));
  };
  switch (m.kind) {
    case platform::PointerKind::set_cursor:
      ws.set_cursor(s.dragging ? platform::CursorShape::move : platform::CursorShape::arrow);
      return true;
    case platform::PointerKind::move: {
      s.hover = true;
      if (!s.tracking) {
        s.tracking = true;
        ws.track_leave(id);
      }
      if (!s.dragging) return true;
      int32_t x = cursor.x - s.grab.x, y = cursor.y - s.grab.y;
      const int32_t w = rect.width(), h = rect.height();
      if (const auto monitor = ws.monitor_near({x, y})) {
        const platform::ScreenRect& r = monitor->work;
        x = std::min(x, r.right - w), y = std::min(y, r.bottom - h);
        x = std::max(x, r.left), y = std::max(y, r.top);
      }
      ws.move(id, x, y);
      s.user_moved = true;
      s.dragged_pos = {x, y};
      return true;
    }
    case platform::PointerKind::left_down:
      s.grab = {cursor.x - rect.left, cursor.y - rect.top};
      s.dragging = true;
      ws.capture_pointer(id);
      return true;
    case platform::PointerKind::left_up: {
      if (!s.dragging) return false;
      s.dragging = false;
      ws.release_pointer();
      const auto now_rect = ws.window_rect(id).value_or(rect);
      send(view::event::StatusTipMoved{now_rect.left + s.margins.left, now_rect.top + s.margins.top});
      return true;
    }
    case platform::PointerKind::right_down:
      send(view::event::StatusTipContextMenu{cursor.x, cursor.y});
      return true;
    case platform::PointerKind::leave:
      s.hover = false;
      s.tracking = false;
      return true;
    case platform::PointerKind::wheel: return false;
  }
  return false;
}

}  // namespace kavelune::ui
