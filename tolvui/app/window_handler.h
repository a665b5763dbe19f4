// tolvui/app/window_handler.h: the operations through which the platform layer drives one
// window (a toolkit window state, or a test's stand-in). An operation answering bool "repaint"
// asks the platform to invalidate the whole window. Coordinates are device pixels of the client
// area. The platform never keeps a reference into the handler across two operations: one
// operation may cause messages that run others (nested) before it returns.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tolvui/app/app.h"
#include "tolvui/app/window_state.h"
#include "tolvui/render/render_target.h"

namespace tolvui {

struct TimerInterval {
  uint64_t seconds = 0;
  uint32_t nanos = 0;
};

class WindowHandler;

// A window the handler asks for: a new one to open, or the name of an open one to bring
// forward.
struct WindowOpen {
  std::optional<std::string> activate;
  Window window;  // its root already moved into the handler
  std::unique_ptr<WindowHandler> handler;
};

class WindowHandler {
 public:
  virtual ~WindowHandler() = default;
  // 0: the update pass, painting through the target at width x height device pixels.
  virtual void paint(RenderTarget& target, uint32_t width, uint32_t height) = 0;
  virtual bool pointer_event(const PointerEvent&) { return false; }  // 1
  virtual bool key_event(const KeyEvent&) { return false; }  // 2
  virtual bool close_wanted() { return false; }  // 3
  virtual bool close_requested() { return true; }  // 4: allow
  virtual bool wants_capture() { return false; }  // 5
  virtual bool capture_lost() { return false; }  // 6
  virtual void set_scale(float) {}  // 7
  virtual bool shown_again() { return true; }             // 8
  virtual void invalidate_all() {}  // 9
  // 10: the region the next frame tick repaints; none for the whole window.
  virtual std::optional<IntRect> pending_repaint() { return std::nullopt; }
  // 11: what the last paint repainted (every pixel of it); none for the whole window.
  virtual std::optional<IntRect> paint_damage() { return std::nullopt; }
  virtual bool nc_press() { return false; }                             // 12
  virtual bool activation_changed(bool) { return false; }               // 13
  virtual std::optional<HitReport> hit_report() { return std::nullopt; }  // 14
  virtual std::optional<Colour> background() { return std::nullopt; }   // 15
  // 16: the caret for the input method's windows: x, y and height (w unused).
  virtual std::optional<IntRect> ime_caret() { return std::nullopt; }
  virtual bool ime_composition(bool) { return false; }  // 17
  virtual bool ime_update(uint64_t, uint64_t, uint64_t) { return false; }                 // 18
  virtual std::optional<int64_t> ime_query(uint64_t, uint64_t) { return std::nullopt; }  // 19
  virtual std::string ime_selected_text(uint64_t, uint64_t) { return {}; }               // 20
  virtual bool wants_frames() { return false; }         // 21
  virtual uint32_t next_frame_ms() { return 0; }        // 22
  virtual std::vector<HotkeyChange> take_hotkey_changes() { return {}; }  // 23
  virtual std::vector<TimerInterval> timer_intervals() { return {}; }     // 24
  virtual bool timer_fired(size_t) { return false; }                      // 25
  virtual uint8_t cursor_kind() { return 0; }                             // 26
  virtual bool touch_pan(int32_t, int32_t, int32_t) { return false; }     // 27
  virtual bool touch_pan_ended(int32_t, int32_t, float) { return false; }  // 28
  virtual bool touch_down() { return false; }                             // 29
  virtual bool files_dropped(int32_t, int32_t, const std::vector<std::string>&) { return false; }  // 30
  virtual bool is_drag_area(int32_t, int32_t) { return false; }      // 31
  virtual bool is_interactive_at(int32_t, int32_t) { return false; }  // 32
  virtual WindowCommand take_window_command() { return WindowCommand::None; }  // 33
  virtual void window_state(ChromeFlags) {}                           // 34
  virtual bool dark_mode_changed(bool) { return false; }             // 35
  // 36: a file dialog to run, or the deferred callbacks; the platform runs it and repaints.
  virtual std::optional<PendingRequest> take_pending_request() { return std::nullopt; }
  // 37: the windows asked for; `is_open` answers whether a window of a name is open.
  virtual std::vector<WindowOpen> take_window_requests(const WindowRegistry&) { return {}; }
};

// The handler of a toolkit window: its window state, built from the description's content (the
// root is moved out of `window`). Stops the program when the text system cannot be made.
std::unique_ptr<WindowHandler> window_handler_for(Window& window);
// The same over a window state made elsewhere.
std::unique_ptr<WindowHandler> window_handler_over(std::unique_ptr<WindowState> state);

// Milliseconds of a timer interval, computed in 32 bits as the system timer takes them; 1 for 0.
uint32_t timer_interval_ms(TimerInterval interval);

}  // namespace tolvui
