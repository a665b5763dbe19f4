// `platform::run` on Windows: the windows, the app host and the message loop with frame pacing.
#include <windows.h>
#include <mmsystem.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "kavelune/platform/win32/error_text.h"
#include "tolvui/anim.h"
#include "tolvui/fatal.h"
#include "tolvui/paint/frame_interval.h"
#include "tolvui/platform/input_tables.h"
#include "tolvui/platform/run.h"
#include "tolvui/platform/single_instance/single_instance.h"
#include "tolvui/platform/win32/app_host.h"
#include "tolvui/platform/win32/create_window.h"
#include "tolvui/platform/win32/d2d_renderer.h"
#include "tolvui/platform/win32/ui_thread.h"
#include "tolvui/platform/win32/window_proc.h"

namespace tolvui::platform {
namespace {

using win32::ui_thread;
using Clock = std::chrono::steady_clock;

bool follow_system_animations() {
  BOOL on = TRUE;
  if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0)) return true;
  return on != FALSE;
}

uint32_t display_interval_ms(const std::vector<win32::RegisteredWindow>& windows) {
  uint32_t best = 0;
  for (const win32::RegisteredWindow& w : windows) {
    const uint32_t interval = tolvui::frame_interval_ms(static_cast<void*>(w.window));
    best = best == 0 ? interval : std::min(best, interval);
  }
  return best == 0 ? 16 : best;
}

// Holds the 1 ms timer resolution while frames are due faster than every 33 ms; given back on
// every way out of the loop.
struct TimerResolution {
  bool held = false;
  void hold() {
    if (held) timeEndPeriod(1);
    timeBeginPeriod(1);
    held = true;
  }
  void release() {
    if (held) timeEndPeriod(1);
    held = false;
  }
  ~TimerResolution() { release(); }
};

void message_loop() {
  MSG msg = {};
  auto last_frame = Clock::now();
  size_t known_count = ui_thread().windows.size();
  uint32_t display = display_interval_ms(ui_thread().windows);
  bool previous_fast = false;
  TimerResolution resolution;
  for (;;) {
    const std::vector<win32::RegisteredWindow> windows = ui_thread().windows;
    if (windows.size() != known_count) {
      known_count = windows.size();
      display = display_interval_ms(windows);
    }
    std::vector<HWND> animating;
    for (const win32::RegisteredWindow& w : windows) {
      if (!IsWindowVisible(w.window) || IsIconic(w.window)) continue;
      win32::NativeWindow* rec = win32::record_of(w.window);
      if (rec && rec->handler->wants_frames()) animating.push_back(w.window);
    }
    if (animating.empty()) {
      resolution.release();
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got == 0 || got == -1) return;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      last_frame = Clock::now();
      previous_fast = false;
      continue;
    }
    uint32_t wanted = UINT32_MAX;
    for (HWND w : animating) {
      if (win32::NativeWindow* rec = win32::record_of(w)) wanted = std::min(wanted, rec->handler->next_frame_ms());
    }
    const uint32_t interval = loop_interval_ms(display, wanted);
    if (interval < 33) {
      if (!previous_fast) resolution.hold();
    } else {
      resolution.release();
    }
    previous_fast = interval < 33;
    const auto elapsed = [&] {
      return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_frame).count());
    };
    const uint64_t spent = elapsed();
    const DWORD wait = spent >= interval ? 0 : DWORD(interval - spent);
    MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (elapsed() < interval) continue;
    for (HWND w : animating) {
      if (!IsWindow(w)) continue;
      win32::NativeWindow* rec = win32::record_of(w);
      if (!rec) continue;
      if (const std::optional<IntRect> r = rec->handler->pending_repaint()) {
        const RECT area = {r->x, r->y, r->x + r->w, r->y + r->h};
        InvalidateRect(w, &area, FALSE);
      } else {
        InvalidateRect(w, nullptr, FALSE);
      }
      UpdateWindow(w);
    }
    last_frame = Clock::now();
  }
}

HICON class_icon(HINSTANCE module) {
  if (HICON icon = LoadIconW(module, L"MAINICON")) return icon;
  return LoadIconW(module, MAKEINTRESOURCEW(1));
}

}  // namespace

void run(App app, std::unique_ptr<WindowHandler> handler, std::shared_ptr<UiWaker> waker,
         std::optional<SingleInstance> single) {
  bool animations = app.animations != AnimationMode::Off;
  if (app.animations == AnimationMode::FollowSystem && !app.screenshot) animations = follow_system_animations();
  set_animations_enabled(animations);
  if (app.screenshot) {
    run_screenshot_mode(app, *handler);
    return;
  }
  if (single && single_instance_check(*single, process_arguments())) return;
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  HINSTANCE module = GetModuleHandleW(nullptr);
  if (!module) fatal("GetModuleHandleW 失败");
  HCURSOR cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
  HICON icon = class_icon(module);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = win32::main_wnd_proc;
  wc.hInstance = module;
  wc.hIcon = icon;
  wc.hIconSm = icon;
  wc.hCursor = cursor;
  wc.lpszClassName = L"TolvUiWindowClass";
  RegisterClassExW(&wc);
  HWND main_window = win32::create_main_window(module, app.window, std::move(handler), app.renderer, nullptr);
  if (!main_window) fatal("主窗口创建失败");

  WNDCLASSEXW host_class = {};
  host_class.cbSize = sizeof(host_class);
  host_class.lpfnWndProc = win32::app_host_wnd_proc;
  host_class.hInstance = module;
  host_class.lpszClassName = L"TolvUiAppHostClass";
  RegisterClassExW(&host_class);
  auto* state = new win32::AppHostState{nullptr, nullptr, main_window, app.renderer};
  HWND host = CreateWindowExW(0, L"TolvUiAppHostClass", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, state);
  if (!host) {
    const std::string line = "[tolvui] App 级消息宿主创建失败，托盘/全局热键将不可用: " +
                             kavelune::platform::win32::error_text(GetLastError()) + "\n";
    delete state;
    state = nullptr;
    std::fputs(line.c_str(), stderr);
  }
  ui_thread().app_host = host;
  if (!app.hotkeys.empty() && state) {
    auto set = std::make_unique<win32::HotkeySet>();
    set->entries = std::move(app.hotkeys);
    set->window = host;
    win32::register_hotkeys(set->entries, host);
    state->hotkeys = std::move(set);
  }
  if (app.tray && state) win32::add_tray_icon(*state, host, std::move(*app.tray));
  if (waker) {
    // Without an app host the wakes go to the main window, which repaints every window the same
    // way, so a worker's message is never lost.
    HWND target = host ? host : main_window;
    if (waker->set_wake([target] { win32::post_wake(target); })) win32::post_wake(target);
  }
  if (single) single_instance_register(*single, main_window);
  if (!app.window.start_hidden) {
    ShowWindow(main_window, SW_SHOW);
    UpdateWindow(main_window);
  }
  message_loop();
  if (ui_thread().app_host) {
    DestroyWindow(ui_thread().app_host);
    ui_thread().app_host = nullptr;
  }
  win32::release_shared_d2d_devices();
  if (waker) waker->set_wake(nullptr);
}

void run(App app, std::shared_ptr<UiWaker> waker) {
  auto handler = window_handler_for(app.window);
  auto single = std::move(app.single_instance);
  run(std::move(app), std::move(handler), std::move(waker), std::move(single));
}

}  // namespace tolvui::platform
