// tolvui/platform/input_tables.h: the window layer's decisions that need no window: virtual keys
// to toolkit keys and back, click counting, UTF-16 units of character messages to code points,
// the custom frame's hit codes, frame pacing, the renderer choice, hotkey changes and the
// screenshot mode's file names and switches. Numbers are the Win32 ones, so the tables are
// tested on every build.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "kavelune/platform/screen_geometry.h"
#include "tolvui/app/app.h"

namespace tolvui::platform {

// The key of a key press with virtual key `vk` (modifiers left unset).
KeyEvent key_for_vk(uint32_t vk);
// The virtual key a hotkey registers: F1 to F12, ASCII digits and letters (upper-cased), and
// other keys with a code up to 255; none for keys that have none (Alt, Backspace, ...).
std::optional<uint32_t> hotkey_vk(const Shortcut& shortcut);

// The last press, for counting double and triple clicks.
struct ClickState {
  int32_t time = 0, x = 0, y = 0;
  uint32_t button_plus_1 = 0;  // 0: none yet
  uint8_t count = 0;
};
struct DoubleClickMetrics {
  uint32_t time_ms = 500;
  int32_t width = 4, height = 4;  // the system's double-click rectangle
};
// The click count (1 to 3) of a press, stored for the next one.
uint8_t count_press(ClickState& state, uint8_t button, int32_t time, int32_t x, int32_t y,
                    const DoubleClickMetrics& metrics);

// A high surrogate waiting for its low half.
struct SurrogateState {
  bool pending = false;
  char16_t high = 0;
};
// The character a WM_CHAR unit completes; none for half a pair, a lone low surrogate and control
// characters (which arrive as key presses).
std::optional<char32_t> char_from_unit(SurrogateState& state, char16_t unit);

// Hit codes of WM_NCHITTEST.
enum FrameHit : int32_t {
  kHitClient = 1, kHitCaption = 2, kHitLeft = 10, kHitRight = 11, kHitTop = 12, kHitTopLeft = 13,
  kHitTopRight = 14, kHitBottom = 15, kHitBottomLeft = 16, kHitBottomRight = 17,
};
// A client point of a custom-framed window of w x h pixels: interactive elements first, then the
// resize borders (8 pixels at 96 DPI), then the caption where the content is a drag area.
int32_t custom_frame_hit(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t dpi, bool interactive, bool drag_area);

// The wait of an animating round: the display interval, or the frame the windows want later
// (at most 5 s).
uint32_t loop_interval_ms(uint32_t display_interval, uint32_t wanted);

// TryDirect2d keeps Direct2D however slow it is: it was asked for by name (Renderer::Gpu or
// TOLVUI_D2D). TryDirect2dWatched is Direct2D taken on its own, whose first frames are timed.
// Rectangles (right and bottom exclusive) and points of the screen in device pixels, as the
// service's windows have them.
using kavelune::platform::ScreenPoint;
using kavelune::platform::ScreenRect;
// The top-left corner of a w x h window centred in the work area; a side longer than the work
// area's starts at its left or top edge, so the caption stays reachable.
ScreenPoint centred_in(const ScreenRect& work, int32_t w, int32_t h);

enum class RendererPlan : uint8_t { Software, TryDirect2d, TryDirect2dWatched, StopRemote };
// `d2d_switch`: TOLVUI_D2D; `remote`: a remote desktop session.
RendererPlan renderer_plan(Renderer choice, bool d2d_switch, bool remote);

// A window that took Direct2D on its own (Renderer::Auto) watches its first Direct2D frames: over
// a software-only graphics stack (Wine's GL on a machine without a GPU) one takes hundreds of
// milliseconds, where the software renderer takes a few, and every animation would crawl. Two
// such frames in a row send the window back to software for good; five good ones end the watch,
// so a later slow frame never changes anything.
struct FrameWatch {
  static constexpr double kSlowMs = 50;  // below 20 frames a second
  double software_ms = -1;               // the newest software frame's time, -1 before one
  uint8_t slow_in_a_row = 0, good = 0;
  bool done = false;
};
// Records one presented frame; true when the window should go back to software.
bool watch_frame(FrameWatch& watch, bool direct2d, double ms);

// Applies hotkey changes to the entries through the system calls given (register answers
// success); positions past the list are ignored.
struct HotkeyCalls {
  std::function<bool(size_t index, const Shortcut&)> register_key;
  std::function<void(size_t index)> unregister_key;
};
void apply_hotkey_changes(std::vector<HotkeyEntry>& entries, const std::vector<HotkeyChange>& changes,
                          const HotkeyCalls& calls);

// The n-th (1-based) child window's picture beside the screenshot: "<stem>-<n>.<ext>".
std::filesystem::path child_screenshot_path(const std::filesystem::path& screenshot, size_t n);
// TOLVUI_BENCH's frame count: a decimal number with an optional "+", 30 when it is not one.
uint32_t bench_frame_count(const char* value);
// TOLVUI_HITS: set and not "0" (an empty value counts).
bool hits_switch(const char* value);
// A logical length at the screenshot scale, saturated.
int32_t screenshot_length(double v, float scale);

}  // namespace tolvui::platform
