// kavelune/ui/candidate_input.h: the candidate window's pointer handling. Clicks on rows pick
// candidates, the arrows and the wheel turn pages, a pointer resting over the window reports the
// hovered region after a delay, a right click asks for a menu, and dragging the background moves
// the window. The renderer and this handler share one CandidateInteraction on the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kavelune/base/channel.h"
#include "kavelune/platform/window_system.h"
#include "kavelune/ui/candidate_placement.h"
#include "kavelune/ui/ui_command.h"

namespace kavelune::ui {

// A hit rectangle of a frame, in window client pixels (shadow margin included).
struct HitRegion {
  int32_t id = -1;
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const HitRegion&, const HitRegion&) = default;
};

// The first region, in list order, whose closed rectangle holds the point; -1 for none.
int32_t hit_test(const std::vector<HitRegion>& regions, float x, float y);

struct CandidateInteraction {
  std::optional<Sender<view::UiEvent>> events;
  std::vector<HitRegion> regions;
  std::optional<std::chrono::steady_clock::time_point> hover_deadline;
  uint64_t hover_delay_ms = 60;
  ScreenPoint last_cursor{INT32_MIN, INT32_MIN};
  platform::WindowId window = 0;
  ScreenPoint drag_start_cursor, drag_start_window;
  Margins margins;
  bool dragged = false;
  ScreenPoint dragged_pos;
  int32_t last_hover_sent = -1;
  int32_t current_hit = -1;
  bool hover_active = false;
  bool dragging = false;

  void send(view::UiEvent event) const;
  // The hover delay from the SetHoverDelay command; a negative value counts as 0.
  void set_hover_delay(int32_t ms) { hover_delay_ms = ms < 0 ? 0 : uint64_t(ms); }
  // A window that appears or hides under a resting pointer reports no hover until it moves.
  void reset_on_show(std::optional<ScreenPoint> cursor);
  void reset_on_hide(std::optional<ScreenPoint> cursor);
};

class CandidateInputHandler {
 public:
  CandidateInputHandler(platform::WindowSystem& ws, std::shared_ptr<CandidateInteraction> state)
      : ws_(ws), state_(std::move(state)) {}

  // Whether the message was handled.
  bool handle(const platform::PointerMessage& message);
  // Fires the delayed hover; called on every pass of the UI loop.
  void poll_hover();

 private:
  platform::WindowSystem& ws_;
  std::shared_ptr<CandidateInteraction> state_;
};

}  // namespace kavelune::ui
