// kavelune/platform/offscreen_window_system.h: windows without a screen. Each window keeps its
// last presented frame, its position and whether it is shown; pointer messages are injected by
// the caller and delivered on the next pump, as a desktop would. Monitors, the cursor and the
// clock are set by the caller. The native service runs on it, and tests on both builds use it.
#pragma once

#include <deque>
#include <filesystem>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "kavelune/platform/window_system.h"

namespace kavelune::platform {

class OffscreenWindowSystem final : public WindowSystem {
 public:
  struct Window {
    std::string name;
    ScreenRect rect;  // position and the size given at creation or by show_at
    bool visible = false;
    std::vector<uint8_t> pixels;
    int32_t frame_width = 0;
    int32_t frame_height = 0;
    uint8_t alpha = 255;
    uint64_t presents = 0;
    // Times the window was left shown with a frame whose size is not the window's: what a screen
    // would show clipped or stretched until the next call.
    uint64_t torn = 0;
    bool topmost = true;
    bool tracking_leave = false;
    PointerHandler handler;
  };

  // One 1920 x 1080 monitor at 96 DPI with a 40-pixel task bar below, the real clock.
  OffscreenWindowSystem();

  Result<WindowId> create_window(std::string_view name, int32_t width, int32_t height) override;
  void destroy_window(WindowId window) override;
  std::string describe(WindowId window) override { return fmt::format("hwnd=0x{:x} desktop=offscreen winsta=offscreen", window); }
  void set_pointer_handler(WindowId window, PointerHandler handler) override;
  Result<void> present(WindowId window, std::span<const uint8_t> pixels, int32_t width, int32_t height,
                       uint8_t alpha) override;
  void show_at(WindowId window, int32_t x, int32_t y, int32_t width, int32_t height) override;
  Result<void> present_at(WindowId window, std::span<const uint8_t> pixels, int32_t x, int32_t y, int32_t width,
                          int32_t height, uint8_t alpha) override;
  void move(WindowId window, int32_t x, int32_t y) override;
  void hide(WindowId window) override;
  bool is_visible(WindowId window) override;
  std::optional<ScreenRect> window_rect(WindowId window) override;
  std::optional<ScreenPoint> cursor_pos() override { return cursor_; }
  void capture_pointer(WindowId window) override { captured_ = window; }
  void release_pointer() override { captured_ = 0; }
  void set_cursor(CursorShape shape) override { cursor_shape_ = shape; }
  void track_leave(WindowId window) override;
  bool pointer_buttons_down() override { return buttons_down_; }
  void set_topmost(WindowId window, bool topmost) override;
  std::optional<ScreenRect> virtual_screen() override;
  void pump_messages(const std::function<void(int32_t hotkey_id)>& on_hotkey) override;
  Result<void> register_hotkey(int32_t id, uint32_t modifiers, uint32_t vk) override;
  void unregister_hotkey(int32_t id) override { hotkeys_.erase(id); }
  bool take_colour_set_changed() override;
  std::optional<MonitorInfo> monitor_near(ScreenPoint point) override;
  float screen_dpi() override { return screen_dpi_; }
  std::chrono::steady_clock::time_point now() override;
  // No desktop shell natively: the request is only kept.
  void shell_open(const std::string& file, const std::string& parameters) override {
    shell_requests_.emplace_back(file, parameters);
  }
  const std::vector<std::pair<std::string, std::string>>& shell_requests() const { return shell_requests_; }

  // What the tests and the native service set and read.
  void set_monitors(std::vector<MonitorInfo> monitors) { monitors_ = std::move(monitors); }
  void set_screen_dpi(float dpi) { screen_dpi_ = dpi; }
  void set_cursor_pos(std::optional<ScreenPoint> point) { cursor_ = point; }
  void set_buttons_down(bool down) { buttons_down_ = down; }
  // A clock that moves only through advance(); it starts at an arbitrary instant.
  void use_manual_clock();
  void advance(std::chrono::milliseconds by) { manual_now_ += by; }
  // Queues a pointer message for the window at a client point and moves the cursor there
  // (screen = window position + point); a `leave` leaves the cursor where it is.
  void inject(WindowId window, PointerMessage message);
  void inject_hotkey(int32_t id) { hotkey_presses_.push_back(id); }
  void announce_colour_set_change() { colour_set_changed_ = true; }
  // Messages are delivered through the handler right away (tests that need no pump).
  bool deliver(WindowId window, PointerMessage message);

  const Window* window(WindowId window) const;
  std::optional<WindowId> find(std::string_view name) const;
  WindowId captured() const { return captured_; }
  CursorShape cursor_shape() const { return cursor_shape_; }
  bool hotkey_registered(int32_t id) const { return hotkeys_.contains(id); }
  // Hot keys that register_hotkey refuses, as another program holding them would.
  void refuse_hotkey(uint32_t modifiers, uint32_t vk) { refused_.push_back({modifiers, vk}); }

  // Writes the window's last frame as an 8-bit RGBA PNG (alpha straightened).
  Result<void> write_png(WindowId window, const std::filesystem::path& path) const;

 private:
  Window* find_window(WindowId window);
  static void count_torn(Window& w);
  // The checks and bookkeeping every presented frame shares: its size against its pixels, then
  // the pixels, the frame's size and its alpha kept, and the presentation counted.
  static Result<void> take_frame(Window& w, std::span<const uint8_t> pixels, int32_t width, int32_t height,
                                 uint8_t alpha);

  std::map<WindowId, Window> windows_;
  WindowId next_id_ = 1;
  std::vector<MonitorInfo> monitors_;
  float screen_dpi_ = 96;
  std::optional<ScreenPoint> cursor_ = ScreenPoint{0, 0};
  WindowId captured_ = 0;
  CursorShape cursor_shape_ = CursorShape::arrow;
  std::deque<std::pair<WindowId, PointerMessage>> queue_;
  std::deque<int32_t> hotkey_presses_;
  std::map<int32_t, std::pair<uint32_t, uint32_t>> hotkeys_;
  std::vector<std::pair<uint32_t, uint32_t>> refused_;
  std::vector<std::pair<std::string, std::string>> shell_requests_;
  bool colour_set_changed_ = false;
  bool buttons_down_ = false;
  bool manual_clock_ = false;
  std::chrono::steady_clock::time_point manual_now_{std::chrono::hours(1000)};
};

// Straight-alpha RGBA from premultiplied B,G,R,A, for PNG files and screenshots.
std::vector<uint8_t> premultiplied_bgra_to_rgba(std::span<const uint8_t> pixels);

}  // namespace kavelune::platform
