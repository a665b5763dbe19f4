// kavelune/platform/foreground.h: what the service asks the desktop about the window the user
// works in: the foreground window and its process, window and monitor rectangles, a monitor's
// DPI, the cloaked state and the user notification state. Every query may answer "unknown"
// (none, 0 or an empty text); callers treat that as the safe answer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kavelune/platform/screen_geometry.h"

namespace kavelune::platform {

// A top-level window; 0 names none.
using WindowId = uint64_t;

// The user notification states that mean a fullscreen program or a presentation runs.
inline constexpr uint32_t kNotificationFullscreenD3d = 3;
inline constexpr uint32_t kNotificationPresentation = 4;

class ForegroundQueries {
 public:
  virtual ~ForegroundQueries() = default;
  virtual WindowId foreground_window() = 0;
  virtual WindowId desktop_window() = 0;
  virtual WindowId shell_window() = 0;
  // 0 when unknown.
  virtual uint32_t window_process_id(WindowId window) = 0;
  virtual std::optional<ScreenRect> window_rect(WindowId window) = 0;
  // The rectangle of the monitor nearest to the window.
  virtual std::optional<ScreenRect> monitor_rect_of(WindowId window) = 0;
  // The effective (vertical) DPI of the monitor nearest to a screen point.
  virtual std::optional<uint32_t> monitor_dpi_at(int32_t x, int32_t y) = 0;
  // None when the query fails.
  virtual std::optional<bool> is_cloaked(WindowId window) = 0;
  virtual std::optional<uint32_t> user_notification_state() = 0;
  // For log lines only; empty when unknown.
  virtual std::string window_class_name(WindowId window) = 0;
  // The work area (the monitor without the task bar) of the monitor nearest to a window or to
  // a screen point, and where the mouse cursor is.
  virtual std::optional<ScreenRect> work_area_of(WindowId window) {
    (void)window;
    return std::nullopt;
  }
  virtual std::optional<ScreenRect> work_area_at(int32_t x, int32_t y) {
    (void)x, (void)y;
    return std::nullopt;
  }
  struct Point {
    int32_t x = 0, y = 0;
  };
  virtual std::optional<Point> cursor_position() { return std::nullopt; }
};

// The desktop of this system. On Windows the real one; elsewhere every answer is "unknown".
std::shared_ptr<ForegroundQueries> system_foreground_queries();

}  // namespace kavelune::platform
