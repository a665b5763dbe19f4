// kavelune/coordinator/host/host_testing.h: a desktop whose answers the test sets; not part of
// the library.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "kavelune/platform/foreground.h"

namespace kavelune::coordinator::host {

// By default a borderless window of process 42 exactly covers a 1920x1080 monitor at 96 DPI.
class FakeDesktop final : public platform::ForegroundQueries {
 public:
  platform::WindowId foreground = 100, desktop = 1, shell = 2;
  uint32_t foreground_pid = 42, shell_pid = 7;
  platform::ScreenRect window{0, 0, 1920, 1080};
  bool window_known = true;
  platform::ScreenRect monitor{0, 0, 1920, 1080};
  std::optional<uint32_t> dpi = 96;
  std::optional<bool> cloaked = false;
  std::optional<uint32_t> notification = 5;  // "accepts notifications"
  std::atomic<int> foreground_queries{0};
  std::function<void()> on_foreground;  // runs inside each foreground query

  platform::WindowId foreground_window() override {
    ++foreground_queries;
    if (on_foreground) on_foreground();
    return foreground;
  }
  platform::WindowId desktop_window() override { return desktop; }
  platform::WindowId shell_window() override { return shell; }
  uint32_t window_process_id(platform::WindowId w) override {
    if (w == shell) return shell_pid;
    return w != 0 && w == foreground ? foreground_pid : 0;
  }
  std::optional<platform::ScreenRect> window_rect(platform::WindowId w) override {
    if (!window_known || w == 0) return std::nullopt;
    return window;
  }
  std::optional<platform::ScreenRect> monitor_rect_of(platform::WindowId) override { return monitor; }
  std::optional<uint32_t> monitor_dpi_at(int32_t, int32_t) override { return dpi; }
  std::optional<bool> is_cloaked(platform::WindowId) override { return cloaked; }
  std::optional<uint32_t> user_notification_state() override { return notification; }
  std::string window_class_name(platform::WindowId) override { return "FakeWindow"; }
  // Work areas: of the foreground window's monitor, and of the monitor under a point (the
  // cursor's unless `work_area_at_point` is set).
  std::optional<platform::ScreenRect> work_area{platform::ScreenRect{0, 0, 1920, 1040}};
  std::optional<platform::ScreenRect> cursor_work_area{platform::ScreenRect{1920, 0, 3840, 1040}};
  std::optional<Point> cursor{Point{2000, 500}};
  std::optional<platform::ScreenRect> work_area_of(platform::WindowId) override { return work_area; }
  std::optional<platform::ScreenRect> work_area_at(int32_t x, int32_t y) override {
    if (x >= 1920) return cursor_work_area;
    (void)y;
    return work_area;
  }
  std::optional<Point> cursor_position() override { return cursor; }
};

}  // namespace kavelune::coordinator::host
