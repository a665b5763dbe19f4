/*
 * Turns the Win32 messages of a toolkit window into calls on its WindowHandler, and carries the
 * handler's answers back to the system as repaints, mouse capture, window commands, new windows
 * and dialogs. main_wnd_proc attaches the NativeWindow record, counts nested messages and passes
 * the rest to handle; input goes on through pointer_dispatch or key_dispatch, which question the
 * handler first, act on the answers and then run post_event_step. A handler call can destroy the
 * window, which is why record_of is asked again between steps. Painting goes through paint_window,
 * which can swap a Direct2D renderer for the software one.
 */
#include "tolvui/platform/win32/window_proc.h"

#include <windowsx.h>
#include <imm.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "kavelune/platform/win32/wide.h"
#include "tolvui/frame.h"
#include "tolvui/platform/win32/app_host.h"
#include "tolvui/platform/win32/create_window.h"
#include "tolvui/platform/win32/d2d_renderer.h"
#include "tolvui/platform/win32/file_dialog.h"
#include "tolvui/platform/win32/software_presenter.h"
#include "tolvui/platform/win32/ui_thread.h"
#include "tolvui/render/prof.h"

namespace tolvui::platform::win32 {
namespace {

// Mouse messages that the system made from a touch or a pen.
bool synthesised_from_touch() { return (uint64_t(GetMessageExtraInfo()) & 0xFFFFFF00u) == 0xFF515700u; }

// The high bit is the held state as of the message being handled; the low bit is only the toggle,
// so testing for non-zero would take a lit Caps Lock for a held key.
bool key_down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }
bool win_down() { return key_down(VK_LWIN) || key_down(VK_RWIN); }

// Only marks the window: the paint comes later as WM_PAINT, so several calls in one message end in
// one frame. FALSE leaves the background unerased, which avoids a flash before the frame.
void invalidate(HWND window) { InvalidateRect(window, nullptr, FALSE); }

// Runs a handler operation answering "repaint" and invalidates on true; false when the window
// has no record (any more).
template <typename Op>
void repaint_if(HWND window, Op op) {
  // The record is not touched after the operation has run, since the operation may destroy the
  // window; invalidating a dead handle merely fails.
  NativeWindow* rec = record_of(window);
  if (rec && rec->handler && op(*rec->handler)) invalidate(window);
}

// GetDpiForWindow answers 0 for an invalid window; the floor of 96 keeps scales derived from this
// at 1 or more.
UINT window_dpi(HWND window) { return std::max<UINT>(GetDpiForWindow(window), 96); }

// Serves moves as well as presses and releases. Mouse messages made from touch are dropped because
// on_touch sends its own Down and Up for a tap, which would otherwise arrive twice.
void button_event(HWND window, PointerKind kind, uint8_t button, int32_t x, int32_t y) {
  if (synthesised_from_touch()) return;
  NativeWindow* rec = record_of(window);
  if (!rec) return;
  PointerEvent e;
  e.kind = kind;
  e.x = x, e.y = y;
  e.button = button;
  e.ctrl = key_down(VK_CONTROL), e.alt = key_down(VK_MENU), e.shift = key_down(VK_SHIFT), e.meta = win_down();
  // Only presses are counted. The system's double-click time and distances are read at each press,
  // so a changed setting counts at once. Quick left presses at one spot give 1, 2, 3, 3.
  if (kind == PointerKind::Down) {
    const DoubleClickMetrics m{GetDoubleClickTime(), GetSystemMetrics(SM_CXDOUBLECLK), GetSystemMetrics(SM_CYDOUBLECLK)};
    e.click_count = count_press(rec->clicks, button, GetMessageTime(), x, y, m);
  }
  pointer_dispatch(window, e);
}

// For events made here rather than by a mouse button: modifiers, button and click count keep their
// defaults.
PointerEvent plain_pointer(PointerKind kind, int32_t x, int32_t y) {
  PointerEvent e;
  e.kind = kind;
  e.x = x, e.y = y;
  return e;
}

// Puts the composition text on the handler's caret and the candidate list right under it, in
// client coordinates. A caret at (10, 20) with height 18 gives (10, 20) and (10, 38). Without a
// caret the IME windows stay where they are.
void place_ime_windows(HWND window) {
  NativeWindow* rec = record_of(window);
  if (!rec || !rec->handler) return;
  const std::optional<IntRect> caret = rec->handler->ime_caret();
  if (!caret) return;
  // From here on the function must reach ImmReleaseContext, so no early return belongs below the
  // null check.
  HIMC context = ImmGetContext(window);
  if (!context) return;
  LOGFONTW font = {};
  // A positive height is the cell height, so the composed text is as tall as the caret.
  font.lfHeight = caret->h;
  font.lfCharSet = DEFAULT_CHARSET;
  wcscpy_s(font.lfFaceName, L"Microsoft YaHei UI");
  ImmSetCompositionFontW(context, &font);
  COMPOSITIONFORM composition = {};
  composition.dwStyle = CFS_POINT;
  composition.ptCurrentPos = {caret->x, caret->y};
  ImmSetCompositionWindow(context, &composition);
  CANDIDATEFORM candidate = {};
  candidate.dwIndex = 0;
  candidate.dwStyle = CFS_CANDIDATEPOS;
  candidate.ptCurrentPos = {caret->x, caret->y + caret->h};
  ImmSetCandidateWindow(context, &candidate);
  ImmReleaseContext(window, context);
}

// Follows the first contact of the message: down arms the state, a move beyond the threshold turns
// it into a pan, and up either ends the pan or becomes a click. Nothing is sent as a pointer event
// until the finger lifts, since only then is it known to be a tap.
LRESULT on_touch(HWND window, WPARAM wparam, LPARAM lparam) {
  TOUCHINPUT inputs[8] = {};
  const UINT count = std::min<UINT>(LOWORD(wparam), 8);
  const HTOUCHINPUT handle = reinterpret_cast<HTOUCHINPUT>(lparam);
  // The count is capped at the array's 8 entries. The handle is closed whether or not the read
  // worked, because the message does not go on to DefWindowProcW, which would have closed it.
  const BOOL read = count > 0 && GetTouchInputInfo(handle, count, inputs, sizeof(TOUCHINPUT));
  CloseTouchInputHandle(handle);
  if (!read) return 0;
  NativeWindow* rec = record_of(window);
  if (!rec) return 0;
  // Touch positions are screen coordinates in hundredths of a pixel: 12345 becomes 123 before the
  // conversion to client coordinates.
  POINT p = {inputs[0].x / 100, inputs[0].y / 100};
  ScreenToClient(window, &p);
  const int32_t time = GetMessageTime();
  TouchState& t = rec->touch;
  if (inputs[0].dwFlags & TOUCHEVENTF_DOWN) {
    // Start and last point begin equal, with no velocity, active but not yet panning.
    t = {p.x, p.y, p.x, p.y, time, 0, true, false};
    repaint_if(window, [](WindowHandler& h) { return h.touch_down(); });
  } else if (inputs[0].dwFlags & TOUCHEVENTF_UP) {
    const bool was_active = t.active, was_panning = t.panning;
    // The state is copied and then cleared before the handler runs, so a message nested in its
    // operation sees a finished gesture. An up without a down before it ends here.
    const TouchState before = t;
    t.active = t.panning = false;
    if (!was_active) return 0;
    if (was_panning) {
      repaint_if(window, [&](WindowHandler& h) { return h.touch_pan_ended(p.x, p.y, before.velocity); });
    } else {
      // A tap: the press goes to where the finger landed and the release to where it lifted. The
      // press may close the window, so the record is checked before the release.
      pointer_dispatch(window, plain_pointer(PointerKind::Down, before.start_x, before.start_y));
      if (record_of(window)) pointer_dispatch(window, plain_pointer(PointerKind::Up, p.x, p.y));
    }
  } else if ((inputs[0].dwFlags & TOUCHEVENTF_MOVE) && t.active) {
    // Smooths the speed by keeping 0.6 of the old value and adding 0.4 of the newest. From rest,
    // 20 pixels in 10 ms give 0.8; the same again gives 0.48 + 0.8 = 1.28. Moves with the same
    // time stamp leave it alone, which also avoids dividing by zero.
    const int32_t dt = time - t.last_time;
    if (dt > 0) t.velocity = 0.6f * t.velocity + 0.4f * float(p.y - t.last_y) / float(dt);
    // Measured from the start point on either axis: 11 pixels are still a tap, 12 are a pan. Once
    // set it holds until the finger lifts, even if it comes back.
    if (std::abs(p.x - t.start_x) > 11 || std::abs(p.y - t.start_y) > 11) t.panning = true;
    // Taken before last_y is overwritten. It covers just the latest move, so the first pan call
    // does not include the distance used up by the threshold.
    const int32_t step = p.y - t.last_y;
    t.last_x = p.x, t.last_y = p.y, t.last_time = time;
    if (t.panning) repaint_if(window, [&](WindowHandler& h) { return h.touch_pan(p.x, p.y, step); });
  }
  return 0;
}

// Copies all paths out and ends the drop before the handler hears of it, so a slow or nested
// operation does not hold the shell's memory.
LRESULT on_drop_files(HWND window, WPARAM wparam) {
  HDROP drop = reinterpret_cast<HDROP>(wparam);
  POINT at = {};
  DragQueryPoint(drop, &at);
  std::vector<std::string> paths;
  // This index asks for the number of files instead of a name.
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    if (length == 0) continue;
    // The reported length leaves out the terminator, which the call still writes: a path of 4
    // units needs a buffer of 5 and is cut back to 4 afterwards.
    std::wstring buffer(size_t(length) + 1, L'\0');
    const UINT read = DragQueryFileW(drop, i, buffer.data(), length + 1);
    if (read == 0) continue;
    buffer.resize(read);
    // A name that does not convert is left out and the others still go through.
    if (auto path = kavelune::platform::win32::from_wide(buffer)) paths.push_back(std::move(*path));
  }
  DragFinish(drop);
  NativeWindow* rec = record_of(window);
  if (paths.empty() || !rec) return 0;
  // Whether to close is asked after the post-event step here, so the record has to be fetched once
  // more before the question.
  repaint_if(window, [&](WindowHandler& h) { return h.files_dropped(at.x, at.y, paths); });
  post_event_step(window);
  rec = record_of(window);
  if (rec && rec->handler->close_wanted()) close_window(window);
  return 0;
}

// The handler learns of the new state even when minimised, but the renderer keeps its old size
// then, as the client area is empty.
void on_size(HWND window, WPARAM wparam, LPARAM lparam) {
  report_window_state(window);
  NativeWindow* rec = record_of(window);
  if (!rec || wparam == SIZE_MINIMIZED) return;
  rec->renderer->resize(LOWORD(lparam), HIWORD(lparam));
  // During a sizing drag the frame waits for WM_PAINT, so a burst of sizes can share one;
  // otherwise the new size is painted at once.
  if (rec->in_size_move) {
    invalidate(window);
  } else {
    paint_window(window);
  }
}

// WM_GETMINMAXINFO can arrive before WM_NCCREATE, when there is no record yet; that and a window
// without a minimum take the default.
LRESULT on_min_max_info(HWND window, WPARAM wparam, LPARAM lparam) {
  NativeWindow* rec = record_of(window);
  if (!rec || (rec->min_width <= 0 && rec->min_height <= 0)) return DefWindowProcW(window, WM_GETMINMAXINFO, wparam, lparam);
  const UINT dpi = window_dpi(window);
  const float scale = float(dpi) / 96.0f;
  SIZE min = {};
  // With a custom frame the client area is the whole window, so scaling is enough: 400 at 144 dpi
  // is 600. A standard frame has its borders added by outer_size_for.
  if (rec->custom_frame) {
    min = {LONG(std::lround(rec->min_width * scale)), LONG(std::lround(rec->min_height * scale))};
  } else {
    min = outer_size_for(rec->min_width, rec->min_height, scale, dpi);
  }
  auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
  // An axis without a minimum keeps the value the system put in.
  if (rec->min_width > 0 && min.cx > 0) info->ptMinTrackSize.x = min.cx;
  if (rec->min_height > 0 && min.cy > 0) info->ptMinTrackSize.y = min.cy;
  return 0;
}

// Takes the system's suggested rectangle first. SetWindowPos sends messages of its own, so the
// record is fetched only after it; then the handler gets the new scale, 144 giving 1.5, and the
// window is redrawn with it.
LRESULT on_dpi_changed(HWND window, WPARAM wparam, LPARAM lparam) {
  const UINT dpi = LOWORD(wparam);
  const float scale = dpi == 0 ? 1.0f : float(dpi) / 96.0f;
  if (const auto* r = reinterpret_cast<const RECT*>(lparam)) {
    SetWindowPos(window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  NativeWindow* rec = record_of(window);
  if (!rec) return 0;
  rec->handler->set_scale(scale);
  // Icons given as RgbaImage pixels are kept; other sources are loaded again for the new dpi. The
  // source is copied so that the call does not work on a reference into the record.
  if (rec->icon_source && !std::holds_alternative<RgbaImage>(*rec->icon_source)) {
    const IconSource source = *rec->icon_source;
    set_window_icons(window, source);
  }
  invalidate(window);
  return 0;
}

// WM_CHAR carries one UTF-16 unit, so a character outside the basic plane takes two messages. The
// first half waits in the record: 0xD83D yields nothing, then 0xDE00 yields U+1F600.
LRESULT on_char(HWND window, WPARAM wparam) {
  NativeWindow* rec = record_of(window);
  if (!rec) return 0;
  const std::optional<char32_t> cp = char_from_unit(rec->surrogate, char16_t(wparam));
  if (!cp) return 0;
  KeyEvent e;
  e.key = Key::Character;
  e.character = *cp;
  key_dispatch(window, e);
  return 0;
}

// Reports keys with their modifiers; typed text comes separately through on_char.
void on_key_down(HWND window, WPARAM wparam) {
  KeyEvent e = key_for_vk(uint32_t(wparam));
  e.shift = key_down(VK_SHIFT), e.ctrl = key_down(VK_CONTROL), e.alt = key_down(VK_MENU), e.meta = win_down();
  key_dispatch(window, e);
}

// Answers for custom frames only. The point arrives in screen coordinates, which can be negative
// on a second monitor, hence the signed macros.
LRESULT on_nc_hit_test(HWND window, WPARAM wparam, LPARAM lparam) {
  NativeWindow* rec = record_of(window);
  if (!rec || !rec->custom_frame) return DefWindowProcW(window, WM_NCHITTEST, wparam, lparam);
  POINT p = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  ScreenToClient(window, &p);
  RECT client = {};
  GetClientRect(window, &client);
  const bool interactive = rec->handler->is_interactive_at(p.x, p.y);
  rec = record_of(window);
  if (!rec) return HTCLIENT;
  // An interactive element wins over the drag area, which is not even asked then; otherwise a
  // button in the caption would drag the window.
  const bool drag = !interactive && rec->handler->is_drag_area(p.x, p.y);
  return custom_frame_hit(p.x, p.y, client.right, client.bottom, window_dpi(window), interactive, drag);
}

// Answering 0 with the rectangle unchanged makes the whole window client area, which removes the
// standard frame.
LRESULT on_nc_calc_size(HWND window, WPARAM wparam, LPARAM lparam) {
  NativeWindow* rec = record_of(window);
  if (!rec || !rec->custom_frame || !wparam) return DefWindowProcW(window, WM_NCCALCSIZE, wparam, lparam);
  // A maximised window reaches past the monitor by its frame, which would cut off the content.
  // With a frame of 4 and padding of 4, left -8 becomes 0 and right 1928 becomes 1920.
  if (IsZoomed(window)) {
    const UINT dpi = window_dpi(window);
    const int pad = GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
    const int fx = GetSystemMetricsForDpi(SM_CXFRAME, dpi) + pad, fy = GetSystemMetricsForDpi(SM_CYFRAME, dpi) + pad;
    RECT& r = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam)->rgrc[0];
    r.left += fx, r.right -= fx, r.top += fy, r.bottom -= fy;
  }
  return 0;
}

// The message names the changed setting, possibly with a null pointer, but not its value, so the
// value is read anew.
void on_setting_change(HWND window, LPARAM lparam) {
  const auto* area = reinterpret_cast<const wchar_t*>(lparam);
  if (!area || std::wstring_view(area) != L"ImmersiveColorSet") return;
  const bool dark = system_prefers_dark();
  repaint_if(window, [dark](WindowHandler& h) { return h.dark_mode_changed(dark); });
}

// Cases the toolkit fully handles return their own result; those it only watches still go to
// DefWindowProcW.
LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      // Nothing here validates the window; that belongs to the renderer, so a lost frame leaves
      // the window invalid and is painted again.
      paint_window(window);
      post_event_step(window);
      if (NativeWindow* rec = record_of(window); rec && rec->handler->close_wanted()) close_window(window);
      return 0;
    }
    case WM_SIZE: on_size(window, wparam, lparam); return 0;
    case WM_ENTERSIZEMOVE:
    case WM_EXITSIZEMOVE:
      if (NativeWindow* rec = record_of(window)) rec->in_size_move = message == WM_ENTERSIZEMOVE;
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_GETMINMAXINFO: return on_min_max_info(window, wparam, lparam);
    case WM_DPICHANGED: return on_dpi_changed(window, wparam, lparam);
    case WM_ACTIVATE:
      // The high word holds the minimised state and must not count. DefWindowProcW still has to
      // run, as it gives the activated window the keyboard focus.
      repaint_if(window, [wparam](WindowHandler& h) { return h.activation_changed(LOWORD(wparam) != 0); });
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_MOUSEMOVE:
      // The system sends one WM_MOUSELEAVE per request, so tracking is asked for at the first move
      // after each leave and not at every move.
      if (NativeWindow* rec = record_of(window); rec && !rec->tracking_leave) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, window, 0};
        TrackMouseEvent(&track);
        rec->tracking_leave = true;
      }
      button_event(window, PointerKind::Move, 0, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      return 0;
    case WM_LBUTTONDOWN: button_event(window, PointerKind::Down, 0, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)); return 0;
    case WM_LBUTTONUP: button_event(window, PointerKind::Up, 0, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)); return 0;
    case WM_RBUTTONDOWN: button_event(window, PointerKind::Down, 1, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)); return 0;
    case WM_RBUTTONUP: button_event(window, PointerKind::Up, 1, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)); return 0;
    case WM_MOUSEWHEEL: {
      // Unlike the button messages, the wheel message carries screen coordinates.
      POINT p = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      ScreenToClient(window, &p);
      PointerEvent e = plain_pointer(PointerKind::Wheel, p.x, p.y);
      e.wheel_delta = GET_WHEEL_DELTA_WPARAM(wparam);
      pointer_dispatch(window, e);
      return 0;
    }
    case WM_MOUSELEAVE:
      if (NativeWindow* rec = record_of(window)) rec->tracking_leave = false;
      // A point outside the client area, so that no element stays hovered.
      pointer_dispatch(window, plain_pointer(PointerKind::Move, -1, -1));
      return 0;
    case WM_CAPTURECHANGED:
      // Tells the handler only of a capture taken away from it: pointer_dispatch clears the flag
      // before it releases the capture itself.
      if (NativeWindow* rec = record_of(window); rec && rec->captured) {
        rec->captured = false;
        repaint_if(window, [](WindowHandler& h) { return h.capture_lost(); });
      }
      return 0;
    case WM_TOUCH: return on_touch(window, wparam, lparam);
    case WM_SETCURSOR:
      if (LOWORD(lparam) == HTCLIENT) {
        if (NativeWindow* rec = record_of(window)) {
          // IDC_ARROW, IDC_HAND, IDC_IBEAM, IDC_SIZEWE, IDC_SIZENS
          static constexpr WORD kCursorIds[] = {32512, 32649, 32513, 32644, 32645};
          // The handler's number picks the cursor and one out of range falls back to the arrow.
          // TRUE stops the system from setting its own; outside the client area the default shows
          // the sizing cursors.
          const uint8_t kind = rec->handler->cursor_kind();
          if (HCURSOR c = LoadCursorW(nullptr, MAKEINTRESOURCEW(kCursorIds[kind < 5 ? kind : 0]))) SetCursor(c);
          return TRUE;
        }
      }
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_KEYDOWN: on_key_down(window, wparam); return 0;
    // The handler sees the key first, then the default still acts, which is what makes Alt+F4
    // close the window.
    case WM_SYSKEYDOWN: on_key_down(window, wparam); return DefWindowProcW(window, message, wparam, lparam);
    case WM_KEYUP:
    case WM_SYSKEYUP:
      // Alt is the only release passed on. It stops here because the default would put the window
      // into menu mode.
      if (wparam == VK_MENU) {
        KeyEvent e;
        e.key = Key::Alt;
        e.pressed = false;
        key_dispatch(window, e);
        return 0;
      }
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_CHAR: return on_char(window, wparam);
    // Alt+Space must reach the default to open the system menu; other Alt characters are
    // swallowed, as the default beeps when no menu takes them.
    case WM_SYSCHAR: return wparam == L' ' ? DefWindowProcW(window, message, wparam, lparam) : 0;
    case WM_IME_STARTCOMPOSITION:
      // The handler hears of the composition before it is asked for its caret.
      repaint_if(window, [](WindowHandler& h) { return h.ime_composition(true); });
      place_ime_windows(window);
      return DefWindowProcW(window, message, wparam, lparam);
    // Placed again at each change, since the caret moves with the composed text.
    case WM_IME_COMPOSITION: place_ime_windows(window); return DefWindowProcW(window, message, wparam, lparam);
    case WM_IME_ENDCOMPOSITION:
      repaint_if(window, [](WindowHandler& h) { return h.ime_composition(false); });
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_TIMER:
      // System timer ids start at 1 and the handler's at 0: id 2 is timer 1. Id 0 is taken as 0 so
      // that the subtraction cannot wrap round.
      repaint_if(window, [wparam](WindowHandler& h) { return h.timer_fired(wparam == 0 ? 0 : size_t(wparam) - 1); });
      return 0;
    case WM_DROPFILES: return on_drop_files(window, wparam);
    case kWakeMessage:  // when there is no app host, wakes come to the main window
      for (const RegisteredWindow& w : std::vector<RegisteredWindow>(ui_thread().windows)) invalidate(w.window);
      return 0;
    case kD2dReadyMessage: {
      NativeWindow* rec = record_of(window);
      // The flag is cleared with the test, so one message leads to one attempt and a repeated one
      // does nothing. When the attempt fails the window stays with software.
      if (!rec || !std::exchange(rec->d2d_pending, false)) return 0;
      if (try_direct2d(window, *rec, Renderer::Auto)) invalidate(window);
      return 0;
    }
    case WM_CLOSE: {
      NativeWindow* rec = record_of(window);
      if (!rec) return 0;
      // A refusal still repaints and runs the post-event step, since the handler may have answered
      // the question by queuing a request.
      if (rec->handler->close_requested()) {
        close_window(window);
      } else {
        invalidate(window);
        post_event_step(window);
      }
      return 0;
    }
    case WM_SETTINGCHANGE: on_setting_change(window, lparam); return DefWindowProcW(window, message, wparam, lparam);
    case WM_NCCALCSIZE: return on_nc_calc_size(window, wparam, lparam);
    case WM_NCHITTEST: return on_nc_hit_test(window, wparam, lparam);
    case WM_NCRBUTTONDOWN:
      // With a custom frame the press is swallowed, which keeps the system menu away; the release
      // below delivers the click instead.
      if (NativeWindow* rec = record_of(window); rec && rec->custom_frame) return 0;
      repaint_if(window, [](WindowHandler& h) { return h.nc_press(); });
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_NCRBUTTONUP:
      if (NativeWindow* rec = record_of(window); rec && rec->custom_frame) {
        // The drag area counts as caption, so a right click there never arrives as a client
        // message. It is handed on as a right press at the client point.
        if (wparam == HTCAPTION) {
          POINT p = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
          ScreenToClient(window, &p);
          button_event(window, PointerKind::Down, 1, p.x, p.y);
        }
        return 0;
      }
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_NCLBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
      // The handler hears of the press before the default, which may start a move or sizing loop
      // and return much later.
      repaint_if(window, [](WindowHandler& h) { return h.nc_press(); });
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_NCMOUSEMOVE: {
      POINT p = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      ScreenToClient(window, &p);
      // Keeps hovering alive over a custom caption, which the system treats as outside the client
      // area.
      pointer_dispatch(window, plain_pointer(PointerKind::Move, p.x, p.y));
      return DefWindowProcW(window, message, wparam, lparam);
    }
    default: return DefWindowProcW(window, message, wparam, lparam);
  }
}

// Runs for WM_DESTROY. The owner is enabled here only if close_window has not done it, as when the
// window is destroyed directly.
void on_destroy(HWND window, NativeWindow* rec) {
  if (rec && rec->modal_owner && IsWindow(rec->modal_owner)) {
    EnableWindow(rec->modal_owner, TRUE);
    SetActiveWindow(rec->modal_owner);
  }
  if (rec) rec->modal_owner = nullptr;
  auto& windows = ui_thread().windows;
  // Only a list that this call empties ends the run loop; a window destroyed without having been
  // registered, with the list already empty, posts no quit.
  const bool had = !windows.empty();
  std::erase_if(windows, [window](const RegisteredWindow& w) { return w.window == window; });
  if (had && windows.empty()) PostQuitMessage(0);
  // Later messages of this window find no record, while the calls still on the stack hold the
  // pointer and learn of the end from the flag below.
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  if (rec) rec->destroyed = true;  // freed when the outermost message of the window returns
}

}  // namespace

NativeWindow::~NativeWindow() {
  // Icons that are not owned are left alone; destroying a shared one would take it from its other
  // users.
  for (OwnedIcon* i : {&small_icon, &big_icon}) {
    if (i->owned && i->icon) DestroyIcon(i->icon);
  }
}

// The slot is cast unchecked, so the handle must be a window of main_wnd_proc.
NativeWindow* record_of(HWND window) {
  auto* rec = reinterpret_cast<NativeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  return rec && !rec->destroyed ? rec : nullptr;
}

// Holds the record's lifetime together: it attaches it, counts the messages in progress and frees
// it.
LRESULT CALLBACK main_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Set for nested messages too; post_event_step reads it to find a dialog's owner.
  ui_thread().current_window = window;
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* created = static_cast<NativeWindow*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    // Tells the creator that the window now frees the record. The pointer is dropped at once
    // because it leads to the creator's own variable.
    if (created && created->attached) *std::exchange(created->attached, nullptr) = true;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  NativeWindow* rec = record_of(window);
  // Keeps the record alive while a handler destroys its window: a click makes the depth 1, the
  // WM_DESTROY inside it 2, and on its return 1 again, so nothing is freed. The click's own return
  // reaches 0 and deletes the record.
  if (rec) ++rec->depth;
  LRESULT result = 0;
  if (message == WM_DESTROY) {
    on_destroy(window, rec);
  } else {
    result = handle(window, message, wparam, lparam);
  }
  if (rec && --rec->depth == 0 && rec->destroyed) delete rec;
  return result;
}

// Puts all questions to the handler before acting on any answer, because capturing, releasing and
// opening windows send messages that can come back in here.
void pointer_dispatch(HWND window, const PointerEvent& event) {
  NativeWindow* rec = record_of(window);
  if (!rec) return;
  WindowHandler& h = *rec->handler;
  const bool repaint = h.pointer_event(event);
  if (!(rec = record_of(window))) return;
  const bool capture = rec->handler->wants_capture();
  const bool close = rec->handler->close_wanted();
  if (repaint) invalidate(window);
  // The capture keeps moves and the release coming while the pointer is outside the window, as in
  // a drag.
  if (capture && !rec->captured) {
    SetCapture(window);
    rec->captured = true;
  } else if (!capture && rec->captured) {
    rec->captured = false;  // before the call: it sends WM_CAPTURECHANGED
    ReleaseCapture();
  }
  post_event_step(window);
  // Asked for earlier but done last, so that requests made by the same event are still carried
  // out.
  if (close) close_window(window);
}

// The same order as pointer_dispatch, without the capture.
void key_dispatch(HWND window, const KeyEvent& event) {
  NativeWindow* rec = record_of(window);
  if (!rec) return;
  const bool repaint = rec->handler->key_event(event);
  if (!(rec = record_of(window))) return;
  const bool close = rec->handler->close_wanted();
  if (repaint) invalidate(window);
  post_event_step(window);
  if (close) close_window(window);
}

// Carries out what the handler queued: window command, hotkeys, windows, repaints of other
// windows, then a dialog. The record is fetched again after steps that send messages.
void post_event_step(HWND window) {
  NativeWindow* rec = record_of(window);
  if (!rec) return;
  apply_window_command(window, rec->handler->take_window_command());
  if (!(rec = record_of(window))) return;
  if (std::vector<HotkeyChange> changes = rec->handler->take_hotkey_changes(); !changes.empty()) {
    apply_app_hotkey_changes(changes);
  }
  if (!(rec = record_of(window))) return;
  // The callback lets the handler find out which named windows are open. The requests are moved
  // into a local list, so messages sent while windows are created cannot disturb the loop.
  std::vector<WindowOpen> requests =
      rec->handler->take_window_requests([](std::string_view name) { return registered_window(name) != nullptr; });
  for (WindowOpen& r : requests) {
    if (r.activate) {
      // A window that has closed since the request was made is passed over.
      if (HWND open = registered_window(*r.activate)) bring_window_to_front(open);
      continue;
    }
    if (!r.handler) continue;
    const AppHostState* host = app_host_state();
    // An earlier request in this loop may have destroyed this window, so the handle is tested
    // before it becomes an owner.
    const HWND owner = (r.window.owned || r.window.modal) && IsWindow(window) ? window : nullptr;
    HWND created = create_main_window(GetModuleHandleW(nullptr), r.window, std::move(r.handler),
                                      host ? host->renderer : Renderer::Soft, owner);
    if (created) {
      // UpdateWindow paints the first frame now instead of waiting for the run loop.
      ShowWindow(created, SW_SHOW);
      UpdateWindow(created);
    }
  }
  if (FrameContext& f = frame_context(); f.repaint_all) {
    // Cleared before the walk over a copy of the list. This window is left out, since its callers
    // decide on its repaint.
    f.repaint_all = false;
    for (const RegisteredWindow& w : std::vector<RegisteredWindow>(ui_thread().windows)) {
      if (w.window != window) invalidate(w.window);
    }
  }
  if (!(rec = record_of(window))) return;
  // Comes last because a dialog runs its own message loop, in which this window may go away; the
  // record is not used after it.
  if (std::optional<PendingRequest> request = rec->handler->take_pending_request()) {
    // The dialog belongs to the window whose message is being handled, read before it runs its
    // own messages.
    const HWND owner = ui_thread().current_window;
    run_pending_request(owner && IsWindow(owner) ? owner : nullptr, *request);
    invalidate(window);
  }
}

// Renders one frame with timing, and falls back to software when the renderer gives up or the
// frame watch finds Direct2D too slow.
void paint_window(HWND window) {
  NativeWindow* rec = record_of(window);
  if (!rec) return;
  // A colour from the handler takes precedence over the one the window was made with.
  const Colour colour = rec->handler->background().value_or(rec->background);
  const auto start = std::chrono::steady_clock::now();
  const bool gave_up = rec->renderer->render(window, colour, *rec->handler);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!(rec = record_of(window))) return;
  if (prof_enabled()) std::fprintf(stderr, "[prof] presented %s %.2fms\n", rec->direct2d ? "d2d" : "soft", ms);
  // Without a frame watch no frame is ever too slow, so a Direct2D renderer chosen by name is
  // kept. A renderer that gave up is not timed.
  const bool too_slow = !gave_up && rec->frame_watch && watch_frame(*rec->frame_watch, rec->direct2d, ms);
  if (too_slow) std::fprintf(stderr, "[tolvui] D2D 帧太慢（%.0f ms），回退软渲染（AGG）\n", ms);
  if (gave_up || too_slow) {
    // Software from now on.
    rec->renderer = std::make_unique<SoftwarePresenter>();
    rec->direct2d = false;
    RECT client = {};
    GetClientRect(window, &client);
    // The new presenter has no size yet. An empty client area is taken as 1 x 1, and the window is
    // invalidated so that the next frame comes from it.
    rec->renderer->resize(uint32_t(std::max<LONG>(client.right, 1)), uint32_t(std::max<LONG>(client.bottom, 1)));
    invalidate(window);
  }
}

// Closes without asking the handler; WM_CLOSE does the asking. A modal owner is enabled before the
// window goes, because the system cannot activate a disabled one and would turn to another
// program's window.
void close_window(HWND window) {
  if (NativeWindow* rec = record_of(window); rec && rec->modal_owner && IsWindow(rec->modal_owner)) {
    EnableWindow(rec->modal_owner, TRUE);
    SetActiveWindow(rec->modal_owner);
    rec->modal_owner = nullptr;
  }
  DestroyWindow(window);
}

void bring_window_to_front(HWND window) {
  // Read before ShowWindow changes it. A minimised window counts as visible, so restoring it does
  // not report shown_again.
  const bool visible = IsWindowVisible(window);
  ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(window);
  if (!visible) repaint_if(window, [](WindowHandler& h) { return h.shown_again(); });
}

// The maximise and minimise boxes are read from the style each time, so a style changed after
// creation is reported as it is now.
void report_window_state(HWND window) {
  NativeWindow* rec = record_of(window);
  if (!rec) return;
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  rec->handler->window_state({IsZoomed(window) != 0, IsIconic(window) != 0, IsWindowVisible(window) != 0,
                              (style & WS_MAXIMIZEBOX) != 0, (style & WS_MINIMIZEBOX) != 0});
}

// ShowWindow sends size and visibility messages before it returns, so a caller must fetch the
// record again afterwards.
void apply_window_command(HWND window, WindowCommand command) {
  switch (command) {
    case WindowCommand::Minimize: ShowWindow(window, SW_MINIMIZE); break;
    case WindowCommand::ToggleMaximize: ShowWindow(window, IsZoomed(window) ? SW_RESTORE : SW_SHOWMAXIMIZED); break;
    case WindowCommand::Maximize: ShowWindow(window, SW_SHOWMAXIMIZED); break;
    case WindowCommand::Restore: ShowWindow(window, SW_RESTORE); break;
    case WindowCommand::ShowForeground: bring_window_to_front(window); break;
    case WindowCommand::Hide: ShowWindow(window, SW_HIDE); break;
    case WindowCommand::None: break;
  }
}

bool system_prefers_dark() {
  // Starts as 1, the light setting. A missing value or one of another type fails the call and
  // gives false as well; only a stored 0 means dark.
  DWORD value = 1, size = sizeof(value);
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
  return status == ERROR_SUCCESS && value == 0;
}

}  // namespace tolvui::platform::win32
