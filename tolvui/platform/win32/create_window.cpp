/*
 * Builds a native window in stages: a record is filled in and handed to CreateWindowExW, then the
 * window is resized for its real DPI, given a renderer, centred if asked, and set up for touch,
 * drops, timers and a custom frame. The record starts with a software presenter, and Direct2D
 * takes its place only once a renderer has been made. Some of these steps send messages that can
 * destroy the window and free its record, so the record is looked up again through record_of after
 * them. Logical sizes are multiplied by the scale and pass through device_length before Win32 sees
 * them.
 */
#include "tolvui/platform/win32/create_window.h"

#include <dwmapi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kavelune/platform/win32/error_text.h"
#include "kavelune/platform/win32/wide.h"
#include "tolvui/fatal.h"
#include "tolvui/platform/input_tables.h"
#include "tolvui/platform/run.h"
#include "tolvui/platform/win32/d2d_renderer.h"
#include "tolvui/platform/win32/icon.h"
#include "tolvui/platform/win32/software_presenter.h"
#include "tolvui/platform/win32/ui_thread.h"
#include "tolvui/platform/win32/window_proc.h"

namespace tolvui::platform::win32 {
namespace {

// Empty means the system is asked; a value answers in its place until it is cleared again.
std::optional<bool> remote_session_override;

bool remote_session() {
  if (remote_session_override) return *remote_session_override;
  return GetSystemMetrics(SM_REMOTESESSION) != 0;
}

// Rounds to whole pixels. The clamp comes before the cast because converting an out-of-range
// double to LONG is undefined: 3e9 gives 2147483647, and NaN, which a clamp would let through,
// gives 0.
LONG device_length(double v) {
  const double r = std::round(v);
  if (std::isnan(r)) return 0;
  return LONG(std::clamp(r, -2147483648.0, 2147483647.0));
}

// A ready bitmap is returned as it is, whatever size was asked for; only a drawing function sees
// the size, with 32 standing in when the system reports less than 1. An empty function gives no
// icon.
std::optional<RgbaImage> icon_pixels(const IconSource& source, int size) {
  if (const RgbaImage* bitmap = std::get_if<RgbaImage>(&source)) return *bitmap;
  const auto& draw = std::get<std::function<std::optional<RgbaImage>(uint32_t)>>(source);
  if (!draw) return std::nullopt;
  return draw(uint32_t(size < 1 ? 32 : size));
}

void choose_renderer(HWND window, NativeWindow& rec, Renderer choice) {
  const RendererPlan plan = renderer_plan(choice, switch_on(std::getenv("TOLVUI_D2D")), remote_session());
  if (plan == RendererPlan::StopRemote) {
    fatal("Renderer::Gpu 要求 GPU 渲染，但当前是 RDP 远程会话——flip-model swapchain 在远程桌面不可用。需要自动回退请改用 "
          "Renderer::Auto");
  }
  // Nothing to install here: the record already holds its software presenter.
  if (plan == RendererPlan::Software) return;
  // Asked for by name (Gpu, or TOLVUI_D2D), Direct2D stays however slow it is.
  if (plan == RendererPlan::TryDirect2dWatched) rec.frame_watch.emplace();
  // Gpu must know now whether it can have Direct2D; the others show their first frames in
  // software while the device is made, and change over when it is there.
  if (choice != Renderer::Gpu && !request_shared_d2d_devices(window)) {
    // The window keeps drawing in software with this flag set, and its renderer is left alone
    // until the shared devices exist.
    rec.d2d_pending = true;
    return;
  }
  try_direct2d(window, rec, choice);
}

ScreenRect area_of(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Centred in the work area of the window's monitor (the owner's, when it has one, centred on the
// owner and kept inside it): a window centred on the whole screen sits under the taskbar.
void centre_window(HWND window, HWND owner) {
  RECT own = {};
  if (!GetWindowRect(window, &own)) own = {};
  const LONG ww = own.right - own.left, wh = own.bottom - own.top;
  // The whole primary screen is only the fallback for when the monitor cannot be queried.
  ScreenRect work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  MONITORINFO info = {sizeof(info)};
  if (GetMonitorInfoW(MonitorFromWindow(owner ? owner : window, MONITOR_DEFAULTTOPRIMARY), &info)) {
    work = area_of(info.rcWork);
  }
  ScreenPoint at = centred_in(work, ww, wh);
  if (owner) {
    RECT o = {};
    GetWindowRect(owner, &o);
    at = kavelune::platform::kept_inside(work, centred_in(area_of(o), ww, wh), ww, wh);
  }
  SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

}  // namespace

// The renderer in the record is replaced only after the new one exists, so a failure leaves the
// window drawing with the one it had.
bool try_direct2d(HWND window, NativeWindow& rec, Renderer choice) {
  RECT client = {};
  if (!GetClientRect(window, &client)) client = {};
  // Negative extents become 0 before the unsigned conversion, where -1 would turn into 4294967295.
  // A failed GetClientRect also asks for 0 x 0.
  auto d2d = d2d_renderer_new(window, uint32_t(std::max<LONG>(client.right - client.left, 0)),
                              uint32_t(std::max<LONG>(client.bottom - client.top, 0)));
  if (!d2d) {
    if (choice == Renderer::Gpu) fatal("Renderer::Gpu 要求 GPU 渲染，但 D2D 设备创建失败。需要自动回退请改用 Renderer::Auto");
    std::fputs("[tolvui] D2D 设备创建失败，回退软渲染（AGG）\n", stderr);
    return false;
  }
  rec.renderer = std::move(d2d);
  rec.direct2d = true;
  return true;
}

}  // namespace tolvui::platform::win32

namespace tolvui::platform {

// The point (0, 0) always lies on the primary monitor. The rectangle is returned as Windows
// reports it, not divided by the scale, and an empty one counts as no answer. At 144 DPI the scale
// is 1.5.
std::optional<PrimaryWorkArea> primary_work_area() {
  MONITORINFO info = {sizeof(info)};
  if (!GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info)) return std::nullopt;
  const RECT& r = info.rcWork;
  if (r.right <= r.left || r.bottom <= r.top) return std::nullopt;
  // The scale create_main_window draws a new window at.
  const UINT dpi = GetDpiForSystem();
  return PrimaryWorkArea{r.left, r.top, r.right - r.left, r.bottom - r.top, dpi == 0 ? 1.0f : float(dpi) / 96.0f};
}

}  // namespace tolvui::platform

namespace tolvui::platform::win32 {

void set_remote_session_for_test(std::optional<bool> remote) { remote_session_override = remote; }

// The client area is scaled first and the frame added around it: 800 x 600 at 1.5 is a 1200 x 900
// client area, and the result is larger by the borders and caption at that DPI.
SIZE outer_size_for(int32_t w, int32_t h, float scale, UINT dpi) {
  RECT r = {0, 0, device_length(double(w) * scale), device_length(double(h) * scale)};
  AdjustWindowRectExForDpi(&r, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
  return {r.right - r.left, r.bottom - r.top};
}

// Each slot is handled on its own, so one whose pixels or icon cannot be made keeps its previous
// icon while the other may still change.
void set_window_icons(HWND window, const IconSource& source) {
  UINT dpi = GetDpiForWindow(window);
  if (dpi == 0) dpi = 96;
  const struct {
    WPARAM which;
    int size;
  } slots[] = {{ICON_SMALL, GetSystemMetricsForDpi(SM_CXSMICON, dpi)}, {ICON_BIG, GetSystemMetricsForDpi(SM_CXICON, dpi)}};
  for (const auto& slot : slots) {
    const std::optional<RgbaImage> pixels = icon_pixels(source, slot.size);
    if (!pixels) continue;
    HICON icon = icon_from_rgba(int32_t(pixels->width), int32_t(pixels->height), pixels->rgba);
    if (!icon) continue;
    // The source's drawing function has just run and may have closed the window. The new icon has
    // no owner yet, so it is destroyed here before leaving.
    NativeWindow* rec = record_of(window);
    if (!rec) {
      DestroyIcon(icon);
      return;
    }
    SendMessageW(window, WM_SETICON, slot.which, reinterpret_cast<LPARAM>(icon));
    if (!(rec = record_of(window))) {
      DestroyIcon(icon);
      return;
    }
    OwnedIcon& owned = slot.which == ICON_SMALL ? rec->small_icon : rec->big_icon;
    // The previous icon goes only after WM_SETICON has put the new one in its place, so the window
    // never refers to a destroyed handle. Icons not marked as owned are left alone.
    if (owned.owned && owned.icon) DestroyIcon(owned.icon);
    owned = {true, icon};
  }
}

HWND create_main_window(HINSTANCE module, const Window& desc, std::unique_ptr<WindowHandler> handler, Renderer choice,
                        HWND owner) {
  auto rec = std::make_unique<NativeWindow>();
  rec->handler = std::move(handler);
  rec->renderer = std::make_unique<SoftwarePresenter>();
  rec->background = desc.background.value_or(current_theme()->bg_primary);
  rec->min_width = desc.min_width;
  rec->min_height = desc.min_height;
  const std::wstring title = kavelune::platform::win32::to_wide(desc.title).value_or(std::wstring());
  // The window's own DPI is unknown until it exists, so the first size assumes the system DPI and
  // is corrected after creation.
  UINT system_dpi = GetDpiForSystem();
  if (system_dpi == 0) system_dpi = 96;
  const float system_scale = float(system_dpi) / 96.0f;
  // A custom frame makes the whole window its client area (WM_NCCALCSIZE), so no border is added.
  const auto window_size = [&desc](float scale, UINT dpi) -> SIZE {
    if (!desc.custom_frame) return outer_size_for(desc.width, desc.height, scale, dpi);
    return {device_length(double(desc.width) * scale), device_length(double(desc.height) * scale)};
  };
  const SIZE initial = window_size(system_scale, system_dpi);
  // A fixed-size window lacks the sizing border and the maximise box; an owned window also loses
  // its minimise box.
  DWORD style = desc.resizable ? WS_OVERLAPPEDWINDOW : (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
  if (owner) style &= ~DWORD(WS_MINIMIZEBOX);
  // Tells the two failure cases apart: if creation fails while this is still false, the record was
  // never taken over and must be deleted here.
  bool attached = false;
  rec->attached = &attached;
  NativeWindow* raw = rec.release();  // the window owns it from WM_NCCREATE
  HWND window = CreateWindowExW(0, L"TolvUiWindowClass", title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, initial.cx,
                                initial.cy, owner, nullptr, module, raw);
  if (!window) {
    // Read before anything else runs, since later calls can overwrite the thread's last error.
    const DWORD error = GetLastError();
    if (!attached) delete raw;  // else the failed window's WM_DESTROY freed it
    const std::string line =
        "[tolvui] CreateWindowExW 失败: " + kavelune::platform::win32::error_text(error) + "\n";
    std::fputs(line.c_str(), stderr);
    return nullptr;
  }
  ui_thread().windows.push_back({desc.name, window});
  if (NativeWindow* r = record_of(window); r && desc.icon) {
    r->icon_source = *desc.icon;
    set_window_icons(window, *desc.icon);
  }
  const UINT dpi = GetDpiForWindow(window);
  const float scale = dpi == 0 ? 1.0f : float(dpi) / 96.0f;
  // One DPI step is 1/96, about 0.0104, so any whole-DPI difference passes this threshold and only
  // floating-point noise is ignored.
  if (std::fabs(scale - system_scale) > 0.01f) {
    const SIZE size = window_size(scale, dpi);
    SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  NativeWindow* live = record_of(window);
  if (!live) return nullptr;  // destroyed by its own creation messages
  live->handler->set_scale(scale);
  report_window_state(window);
  if (!(live = record_of(window))) return nullptr;
  choose_renderer(window, *live, choice);
  // Centring comes after the DPI correction because it reads the window's current outer size.
  if (desc.centre) centre_window(window, owner);
  if (owner && desc.modal) {
    EnableWindow(owner, FALSE);
    live->modal_owner = owner;
  }
  RegisterTouchWindow(window, 0);
  // Lower-integrity processes may send drops (and the data messages they use) only to a window
  // that takes files; an elevated window otherwise keeps the system's filter.
  if (desc.accepts_files) {
    DragAcceptFiles(window, TRUE);
    for (const UINT m : {UINT(WM_DROPFILES), UINT(WM_COPYDATA), UINT(0x0049) /* WM_COPYGLOBALDATA */}) {
      ChangeWindowMessageFilterEx(window, m, MSGFLT_ALLOW, nullptr);
    }
  }
  // Timer ids follow the order of timer_intervals and start at 1: the first interval is timer 1,
  // the second timer 2.
  UINT_PTR id = 0;
  for (const TimerInterval& t : live->handler->timer_intervals()) SetTimer(window, ++id, timer_interval_ms(t), nullptr);
  // The flag has to be set before the last SetWindowPos, whose SWP_FRAMECHANGED makes Windows send
  // WM_NCCALCSIZE again. The one-pixel top margin keeps the desktop compositor's frame and shadow
  // on a window without a standard border. The corner preference is a request whose result is not
  // checked.
  if (desc.custom_frame) {
    live->custom_frame = true;
    const MARGINS margins = {0, 0, 1, 0};
    DwmExtendFrameIntoClientArea(window, &margins);
    const DWORD round = 2;  // DWMWCP_ROUND
    DwmSetWindowAttribute(window, 33 /* DWMWA_WINDOW_CORNER_PREFERENCE */, &round, sizeof(round));
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  }
  return window;
}

}  // namespace tolvui::platform::win32
