// kavelune/ui/status_tip.h: the mode and status bubble near the caret or at a fixed point. A
// request waits 60 ms (a newer one replaces it), then shows through the host-render hand-off or
// in the local window, and hides after its duration; dragging, hovering or holding it postpones
// the hide. The user can drag it; the coordinator hears where its content ended up.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "kavelune/base/channel.h"
#include "kavelune/bridge/host_render.h"
#include "kavelune/ui/tip_window.h"
#include "kavelune/ui/ui_command.h"

namespace kavelune::ui {

using Clock = std::chrono::steady_clock;

// Shared by the status tip and its window's handler (both on the UI thread).
struct StatusTipInteraction {
  std::optional<Sender<view::UiEvent>> events;
  bool dragging = false;
  bool hover = false;
  bool tracking = false;
  bool user_moved = false;
  bool hold = false;
  ScreenPoint dragged_pos;
  ScreenPoint grab;  // cursor minus window origin
  Margins margins;   // of the last frame
};

class StatusTip {
 public:
  static Result<std::unique_ptr<StatusTip>> create(platform::WindowSystem& ws, draw::TextEngine engine,
                                                   std::optional<Sender<view::UiEvent>> events, StageWriter stage, float scale);
  ~StatusTip();

  // ShowStatusTip: pending until 60 ms from now.
  void request(command::ShowStatusTip request);
  // HideStatusTip: the pending request dropped, the window hidden, the host told.
  void hide(bridge::HostRenderRegistry* host);
  // The UI loop's first step: the hide deadline, postponed while dragged, hovered or held.
  void poll_hide(bridge::HostRenderRegistry* host);
  // The UI loop's later step: a pending request whose time has come is shown.
  void poll_show(bridge::HostRenderRegistry* host);
  void set_hold(bool hold) { state_->hold = hold; }
  void apply_theme(std::shared_ptr<const theme::ResolvedTheme> theme) { tip_.apply_theme(std::move(theme)); }
  // ReportStatusTipPosition: StatusTipMoved with the content origin when the tip is visible.
  void report_position();

  TipWindow& tip() { return tip_; }
  StatusTipInteraction& interaction() { return *state_; }

 private:
  StatusTip(TipWindow tip, std::optional<Sender<view::UiEvent>> events);
  bool handle(const platform::PointerMessage& message);
  void show_current(bridge::HostRenderRegistry* host);
  ScreenPoint place(const command::ShowStatusTip& r, int32_t width, int32_t height);

  TipWindow tip_;
  std::shared_ptr<StatusTipInteraction> state_;
  std::optional<command::ShowStatusTip> pending_;
  Clock::time_point pending_due_;
  std::optional<command::ShowStatusTip> current_;
  std::optional<Clock::time_point> hide_due_;
  uint32_t hold_ms_ = 1;
};

}  // namespace kavelune::ui
