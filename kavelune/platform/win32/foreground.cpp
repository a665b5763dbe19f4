#include <windows.h>
// After windows.h:
#include <dwmapi.h>
#include <shellapi.h>
#include <shellscalingapi.h>

#include "kavelune/platform/foreground.h"

namespace kavelune::platform {
namespace {

HWND hwnd_of(WindowId w) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(w)); }
WindowId id_of(HWND h) { return static_cast<WindowId>(reinterpret_cast<uintptr_t>(h)); }
ScreenRect rect_of(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Without WC_ERR_INVALID_CHARS an unpaired surrogate becomes U+FFFD.
std::string narrow_lossy(const wchar_t* text, int length) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  return out;
}

class Win32Desktop final : public ForegroundQueries {
 public:
  WindowId foreground_window() override { return id_of(GetForegroundWindow()); }
  WindowId desktop_window() override { return id_of(GetDesktopWindow()); }
  WindowId shell_window() override { return id_of(GetShellWindow()); }

  uint32_t window_process_id(WindowId w) override {
    if (w == 0) return 0;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd_of(w), &pid);
    return pid;
  }

  std::optional<ScreenRect> window_rect(WindowId w) override {
    RECT r{};
    if (w == 0 || !GetWindowRect(hwnd_of(w), &r)) return std::nullopt;
    return rect_of(r);
  }

  static std::optional<ScreenRect> work_area(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!monitor || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
    return rect_of(info.rcWork);
  }

  std::optional<ScreenRect> monitor_rect_of(WindowId w) override {
    const HMONITOR monitor = MonitorFromWindow(hwnd_of(w), MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;  // 40 bytes: the plain form, without the device name
    if (!monitor || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
    return rect_of(info.rcMonitor);
  }

  std::optional<ScreenRect> work_area_of(WindowId w) override {
    return work_area(MonitorFromWindow(hwnd_of(w), MONITOR_DEFAULTTONEAREST));
  }
  std::optional<ScreenRect> work_area_at(int32_t x, int32_t y) override {
    return work_area(MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST));
  }
  std::optional<Point> cursor_position() override {
    POINT p{};
    if (!GetCursorPos(&p)) return std::nullopt;
    return Point{p.x, p.y};
  }

  std::optional<uint32_t> monitor_dpi_at(int32_t x, int32_t y) override {
    const HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
    UINT dpi_x = 0, dpi_y = 0;
    if (!monitor || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) return std::nullopt;
    return dpi_y;
  }

  std::optional<bool> is_cloaked(WindowId w) override {
    DWORD cloaked = 0;
    if (FAILED(DwmGetWindowAttribute(hwnd_of(w), DWMWA_CLOAKED, &cloaked, sizeof cloaked))) return std::nullopt;
    return cloaked != 0;
  }

  std::optional<uint32_t> user_notification_state() override {
    QUERY_USER_NOTIFICATION_STATE state{};
    if (FAILED(SHQueryUserNotificationState(&state))) return std::nullopt;
    return static_cast<uint32_t>(state);
  }

  std::string window_class_name(WindowId w) override {
    wchar_t buffer[64];
    const int n = GetClassNameW(hwnd_of(w), buffer, 64);
    if (n <= 0) return {};
    return narrow_lossy(buffer, n);
  }
};

}  // namespace

std::shared_ptr<ForegroundQueries> system_foreground_queries() { return std::make_shared<Win32Desktop>(); }

}  // namespace kavelune::platform
