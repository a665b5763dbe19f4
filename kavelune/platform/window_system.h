// kavelune/platform/window_system.h: the few things the UI thread asks of the desktop: popup
// windows that show a premultiplied B,G,R,A buffer with per-pixel alpha and never take the
// focus, the pointer over them, the monitors and a monotonic clock.
//
// Windows: layered top-most tool windows (UpdateLayeredWindow). Natively: an offscreen system
// that keeps each window's last frame and position and takes injected pointer messages
// (offscreen_window_system.h). Every call is made on the thread that created the system.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kavelune/base/result.h"
#include "kavelune/platform/screen_geometry.h"

namespace kavelune::platform {

struct MonitorInfo {
  ScreenRect full;
  ScreenRect work;  // without the task bar
  float dpi = 96;   // effective; 0 when it cannot be read
  friend bool operator==(const MonitorInfo&, const MonitorInfo&) = default;
};

using WindowId = uint64_t;

// Pointer input on a window, in the window's client pixels.
// `leave` arrives once after track_leave() when the pointer has left the window.
enum class PointerKind : uint8_t { move, left_down, left_up, right_down, wheel, set_cursor, leave };
struct PointerMessage {
  PointerKind kind = PointerKind::move;
  int32_t x = 0;
  int32_t y = 0;
  int32_t wheel_delta = 0;  // positive: away from the user
};
// Answers whether the message was handled; an unhandled one gets the system's default.
using PointerHandler = std::function<bool(const PointerMessage&)>;

enum class CursorShape : uint8_t { arrow, move };

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // A hidden window of that size; `name` is its class, title and log label. Errors name the
  // failing call.
  virtual Result<WindowId> create_window(std::string_view name, int32_t width, int32_t height) = 0;
  virtual void destroy_window(WindowId window) = 0;
  // "hwnd=0x1a2b desktop=Default winsta=WinSta0": where the window lives, for the stage log.
  virtual std::string describe(WindowId window) = 0;
  // Replaces the window's handler; an empty one removes it.
  virtual void set_pointer_handler(WindowId window, PointerHandler handler) = 0;

  // Puts `pixels` (width x height x 4 bytes, premultiplied B,G,R,A, top-down) on the window,
  // which keeps its position. `alpha` scales the whole window.
  virtual Result<void> present(WindowId window, std::span<const uint8_t> pixels, int32_t width, int32_t height,
                               uint8_t alpha) = 0;
  // Moves and sizes the window and shows it top-most without activating it.
  virtual void show_at(WindowId window, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  // present() and show_at() in one step: the new pixels, size and position appear together, so no
  // frame shows at the old size or place (a window that changes width near a screen edge would
  // otherwise show one clipped or past the edge).
  virtual Result<void> present_at(WindowId window, std::span<const uint8_t> pixels, int32_t x, int32_t y, int32_t width,
                                  int32_t height, uint8_t alpha) = 0;
  // Moves without changing size, z-order, visibility or activation.
  virtual void move(WindowId window, int32_t x, int32_t y) = 0;
  virtual void hide(WindowId window) = 0;
  virtual bool is_visible(WindowId window) = 0;
  virtual std::optional<ScreenRect> window_rect(WindowId window) = 0;

  virtual std::optional<ScreenPoint> cursor_pos() = 0;
  virtual void capture_pointer(WindowId window) = 0;
  virtual void release_pointer() = 0;
  virtual void set_cursor(CursorShape shape) = 0;
  // Asks for one `leave` message when the pointer next leaves the window.
  virtual void track_leave(WindowId window) = 0;
  // Whether the left, middle or right button is down right now (not from the message queue).
  virtual bool pointer_buttons_down() = 0;
  // show_at() keeps a window above the others; this lets it go back among them, or up again.
  virtual void set_topmost(WindowId window, bool topmost) = 0;

  // Delivers every queued message to its window's handler; each registered hot-key press is
  // passed to `on_hotkey` with its id. Never blocks.
  virtual void pump_messages(const std::function<void(int32_t hotkey_id)>& on_hotkey) = 0;
  // A system-wide hot key without a window; its presses arrive through pump_messages. The
  // error carries the system's reason (another program holds the key).
  virtual Result<void> register_hotkey(int32_t id, uint32_t modifiers, uint32_t vk) = 0;
  virtual void unregister_hotkey(int32_t id) = 0;
  // Reads and clears the flag that the system's light or dark setting changed.
  virtual bool take_colour_set_changed() = 0;

  // The monitor nearest the point; none when it cannot be queried.
  virtual std::optional<MonitorInfo> monitor_near(ScreenPoint point) = 0;
  // All monitors together; none when it cannot be read.
  virtual std::optional<ScreenRect> virtual_screen() = 0;
  // The screen's logical DPI (the start-up reading of the UI thread).
  virtual float screen_dpi() = 0;

  virtual std::chrono::steady_clock::time_point now() = 0;

  // Opens a file, folder or program with the shell's "open" verb; empty parameters pass none.
  // Nothing is reported back.
  virtual void shell_open(const std::string& file, const std::string& parameters) = 0;
};

// The platform's own: Win32 windows on Windows, the offscreen system natively.
std::unique_ptr<WindowSystem> make_window_system();

// Names the calling thread for debuggers, crash dumps and process viewers ("ui-manager"):
// SetThreadDescription on Windows (nothing where the system lacks it), the first 15 bytes natively.
void set_thread_name(std::string_view name);

// The scale factor for a monitor's effective DPI: DPI / 96, 1 when unknown or 0.
float scale_for_dpi(float dpi);

}  // namespace kavelune::platform
