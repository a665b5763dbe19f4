// tolvui/platform/win32/window_proc.h: the platform record of one toolkit window and the window
// procedure that turns its messages into window-handler operations. The record lives from
// WM_NCCREATE to WM_DESTROY; a message handled while the window is destroyed underneath it
// (nested messages) finds it gone and stops, and the record is freed when the outermost message
// of the window returns.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>

#include "tolvui/app/window_handler.h"
#include "tolvui/platform/input_tables.h"
#include "tolvui/platform/win32/renderer.h"

namespace tolvui::platform::win32 {

struct OwnedIcon {
  bool owned = false;
  HICON icon = nullptr;
};

struct TouchState {
  int32_t start_x = 0, start_y = 0, last_x = 0, last_y = 0, last_time = 0;
  float velocity = 0;  // vertical, pixels a millisecond
  bool active = false, panning = false;
};

struct NativeWindow {
  OwnedIcon small_icon, big_icon;
  HWND modal_owner = nullptr;
  std::optional<IconSource> icon_source;
  std::unique_ptr<WindowHandler> handler;
  std::unique_ptr<WindowRenderer> renderer;
  SurrogateState surrogate;
  TouchState touch;
  Colour background = 0;
  ClickState clicks;
  int32_t min_width = 0, min_height = 0;
  bool captured = false, custom_frame = false, tracking_leave = false, in_size_move = false;
  bool d2d_pending = false;  // paints in software until its Direct2D device is made
  bool direct2d = false;     // the renderer is the Direct2D one
  std::optional<FrameWatch> frame_watch;  // Direct2D taken on its own: its first frames are timed
  // Messages of this window being handled (nested ones included), and whether it was destroyed.
  uint32_t depth = 0;
  bool destroyed = false;
  bool* attached = nullptr;  // set at WM_NCCREATE, from when the window frees the record

  NativeWindow() = default;
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;
  ~NativeWindow();
};

LRESULT CALLBACK main_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The window's live record, or null (none yet, or destroyed).
NativeWindow* record_of(HWND window);

// Entry points shared with the run loop, the app host and the tests.
void pointer_dispatch(HWND window, const PointerEvent& event);
void key_dispatch(HWND window, const KeyEvent& event);
void post_event_step(HWND window);
void paint_window(HWND window);
void close_window(HWND window);
void bring_window_to_front(HWND window);
void report_window_state(HWND window);
void apply_window_command(HWND window, WindowCommand command);

// The system's dark setting for applications (false when it cannot be read).
bool system_prefers_dark();

}  // namespace tolvui::platform::win32
