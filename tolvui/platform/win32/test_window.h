// tolvui/platform/win32/test_window.h: a plain shown top-level window for the platform tests,
// destroyed with the object, and a pump for its messages.
#pragma once

#include <windows.h>

namespace tolvui::platform::win32::testing {

inline LRESULT CALLBACK test_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT || message == WM_ERASEBKGND) return message == WM_ERASEBKGND;  // painted by the test
  return DefWindowProcW(window, message, wparam, lparam);
}

struct TestWindow {
  HWND hwnd = nullptr;
  // A client area of width x height pixels.
  TestWindow(int width, int height) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = test_window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TolvUiPlatformTestWindow";
    RegisterClassExW(&wc);  // again for every window: the second registration fails harmlessly
    RECT r = {0, 0, width, height};
    AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
    hwnd = CreateWindowExW(0, wc.lpszClassName, L"tolvui test", WS_OVERLAPPEDWINDOW, 20, 20, r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd);
    pump();
  }
  ~TestWindow() {
    if (hwnd) DestroyWindow(hwnd);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  SIZE client() const {
    RECT r = {};
    GetClientRect(hwnd, &r);
    return {r.right - r.left, r.bottom - r.top};
  }
  bool invalid() const { return GetUpdateRect(hwnd, nullptr, FALSE) != 0; }
  // Everything but WM_PAINT, which the test answers by rendering (it would come back forever).
  static void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, WM_PAINT - 1, PM_REMOVE) ||
           PeekMessageW(&msg, nullptr, WM_PAINT + 1, 0xFFFFFFFF, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
};

}  // namespace tolvui::platform::win32::testing
