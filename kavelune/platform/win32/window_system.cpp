// Layered windows: borderless top-most tool windows that never activate, whose whole content is
// a premultiplied B,G,R,A buffer handed to UpdateLayeredWindow. One window procedure serves
// every class; it finds each window's pointer handler in a registry of the UI thread.
#include <windows.h>
#include <windowsx.h>
#include <shellapi.h>
#include <shellscalingapi.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <unordered_map>

#include <fmt/format.h>

#include "kavelune/base/log.h"
#include "kavelune/base/thread_object.h"
#include "kavelune/platform/win32/error_text.h"
#include "kavelune/platform/win32/wide.h"
#include "kavelune/platform/window_system.h"

namespace kavelune::platform {

namespace {

constexpr std::string_view kLogTarget = "kavelune_ui::window::platform";

std::atomic<bool> colour_set_changed{false};

struct Registered {
  PointerHandler handler;
  bool running = false;  // a message that arrives while the handler runs is not handed to it again
};

// The UI thread's registry; a handler is shared so that it outlives its own removal mid-call.
std::unordered_map<HWND, std::shared_ptr<Registered>>& registry() {
  return thread_object<std::unordered_map<HWND, std::shared_ptr<Registered>>>();
}

std::string last_error(std::string_view call) { return fmt::format("{}: {}", call, win32::error_text(GetLastError())); }

HWND as_hwnd(WindowId window) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(window)); }

std::string object_name(HANDLE object) {
  if (!object) return "?";
  wchar_t buffer[128] = {};  // 256 bytes
  DWORD needed = 0;
  if (!GetUserObjectInformationW(object, UOI_NAME, buffer, sizeof(buffer) - sizeof(wchar_t), &needed)) return "?";
  auto text = win32::from_wide(std::wstring_view(buffer, wcsnlen(buffer, 127)));
  return text ? *text : "?";
}

std::optional<PointerMessage> pointer_message(UINT message, WPARAM wparam, LPARAM lparam) {
  PointerMessage m;
  m.x = GET_X_LPARAM(lparam);
  m.y = GET_Y_LPARAM(lparam);
  switch (message) {
    case WM_MOUSEMOVE: m.kind = PointerKind::move; break;
    case WM_LBUTTONDOWN: m.kind = PointerKind::left_down; break;
    case WM_LBUTTONUP: m.kind = PointerKind::left_up; break;
    case WM_RBUTTONDOWN: m.kind = PointerKind::right_down; break;
    case WM_MOUSEWHEEL: m.kind = PointerKind::wheel, m.wheel_delta = GET_WHEEL_DELTA_WPARAM(wparam); break;
    case WM_SETCURSOR: m = PointerMessage{.kind = PointerKind::set_cursor}; break;
    case WM_MOUSELEAVE: m = PointerMessage{.kind = PointerKind::leave}; break;
    default: return std::nullopt;
  }
  return m;
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SETTINGCHANGE:
      if (lparam && std::wcscmp(reinterpret_cast<const wchar_t*>(lparam), L"ImmersiveColorSet") == 0) {
        colour_set_changed.store(true);
      }
      return DefWindowProcW(hwnd, message, wparam, lparam);
    case WM_MOUSEACTIVATE:
      return (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE) ? MA_NOACTIVATE : MA_ACTIVATE;
    case WM_NCHITTEST:
      return HTCLIENT;
    default:
      break;
  }
  if (auto pointer = pointer_message(message, wparam, lparam)) {
    std::shared_ptr<Registered> entry;
    if (auto it = registry().find(hwnd); it != registry().end()) entry = it->second;
    // The registry is free again here: a handler may create or destroy windows.
    if (entry && entry->handler && !entry->running) {
      entry->running = true;
      const bool handled = entry->handler(*pointer);
      entry->running = false;
      if (handled) return message == WM_SETCURSOR ? TRUE : 0;
    }
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

class Win32WindowSystem final : public WindowSystem {
 public:
  Result<WindowId> create_window(std::string_view name, int32_t width, int32_t height) override {
    HINSTANCE module = GetModuleHandleW(nullptr);
    if (!module) return fail(Error{last_error("GetModuleHandleW")});
    auto wide = win32::to_wide(name);
    if (!wide) return fail(wide.error());
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.lpszClassName = wide->c_str();
    RegisterClassExW(&wc);  // an existing class is fine; a real failure shows in the next call
    HWND hwnd = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, wide->c_str(),
                                wide->c_str(), WS_POPUP, 0, 0, width, height, nullptr, nullptr, module, nullptr);
    if (!hwnd) return fail(Error{last_error("CreateWindowExW")});
    names_[hwnd] = std::string(name);
    return static_cast<WindowId>(reinterpret_cast<uintptr_t>(hwnd));
  }

  void destroy_window(WindowId window) override {
    registry().erase(as_hwnd(window));
    names_.erase(as_hwnd(window));
    DestroyWindow(as_hwnd(window));
  }

  std::string describe(WindowId window) override {
    return fmt::format("hwnd=0x{:x} desktop={} winsta={}", window, object_name(GetThreadDesktop(GetCurrentThreadId())),
                       object_name(GetProcessWindowStation()));
  }

  void set_pointer_handler(WindowId window, PointerHandler handler) override {
    if (!handler) {
      registry().erase(as_hwnd(window));
      return;
    }
    auto entry = std::make_shared<Registered>();
    entry->handler = std::move(handler);
    registry()[as_hwnd(window)] = std::move(entry);
  }

  Result<void> present(WindowId window, std::span<const uint8_t> pixels, int32_t width, int32_t height,
                       uint8_t alpha) override {
    return update_layered(window, pixels, nullptr, width, height, alpha);
  }

  void show_at(WindowId window, int32_t x, int32_t y, int32_t width, int32_t height) override {
    if (!SetWindowPos(as_hwnd(window), HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW)) {
      log::warn(kLogTarget, "{}: SetWindowPos failed: {}", name_of(window), win32::error_text(GetLastError()));
    }
  }

  Result<void> present_at(WindowId window, std::span<const uint8_t> pixels, int32_t x, int32_t y, int32_t width,
                          int32_t height, uint8_t alpha) override {
    POINT at{x, y};
    // UpdateLayeredWindow moves, sizes and fills the window at once; showing it afterwards
    // changes neither, so the first frame seen is the new one whole.
    if (auto ok = update_layered(window, pixels, &at, width, height, alpha); !ok) return ok;
    if (!SetWindowPos(as_hwnd(window), HWND_TOPMOST, 0, 0, 0, 0,
                      SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW)) {
      log::warn(kLogTarget, "{}: SetWindowPos failed: {}", name_of(window), win32::error_text(GetLastError()));
    }
    return {};
  }

  Result<void> update_layered(WindowId window, std::span<const uint8_t> pixels, POINT* at, int32_t width,
                              int32_t height, uint8_t alpha) {
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height) * 4) {
      return fail(Error{fmt::format("UpdateLayeredWindow: {} bytes for {}x{}", pixels.size(), width, height)});
    }
    HDC screen = GetDC(nullptr);
    if (!screen) return fail(Error{"GetDC(screen) returned null"});
    HDC memory = CreateCompatibleDC(screen);
    if (!memory) {
      ReleaseDC(nullptr, screen);
      return fail(Error{"CreateCompatibleDC returned null"});
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
      std::string error = last_error("CreateDIBSection");
      if (bitmap) DeleteObject(bitmap);
      DeleteDC(memory);
      ReleaseDC(nullptr, screen);
      return fail(Error{std::move(error)});
    }
    std::memcpy(bits, pixels.data(), pixels.size());
    HGDIOBJ old = SelectObject(memory, bitmap);
    SIZE size{width, height};
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    const BOOL ok = UpdateLayeredWindow(as_hwnd(window), screen, at, &size, memory, &source, 0, &blend, ULW_ALPHA);
    std::string error = ok ? std::string() : last_error("UpdateLayeredWindow");
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!ok) return fail(Error{std::move(error)});
    return {};
  }

  void move(WindowId window, int32_t x, int32_t y) override {
    SetWindowPos(as_hwnd(window), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void hide(WindowId window) override { ShowWindow(as_hwnd(window), SW_HIDE); }
  bool is_visible(WindowId window) override { return IsWindowVisible(as_hwnd(window)); }

  std::optional<ScreenRect> window_rect(WindowId window) override {
    RECT r;
    if (!GetWindowRect(as_hwnd(window), &r)) return std::nullopt;
    return ScreenRect{r.left, r.top, r.right, r.bottom};
  }

  std::optional<ScreenPoint> cursor_pos() override {
    POINT p;
    if (!GetCursorPos(&p)) return std::nullopt;
    return ScreenPoint{p.x, p.y};
  }

  void capture_pointer(WindowId window) override { SetCapture(as_hwnd(window)); }
  void release_pointer() override { ReleaseCapture(); }
  void set_cursor(CursorShape shape) override {
    if (HCURSOR cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(shape == CursorShape::move ? 32646 : 32512))) SetCursor(cursor);
  }

  void track_leave(WindowId window) override {
    TRACKMOUSEEVENT track = {};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = as_hwnd(window);
    TrackMouseEvent(&track);
  }

  bool pointer_buttons_down() override {
    return ((GetAsyncKeyState(VK_LBUTTON) | GetAsyncKeyState(VK_MBUTTON) | GetAsyncKeyState(VK_RBUTTON)) & 0x8000) != 0;
  }

  void set_topmost(WindowId window, bool topmost) override {
    SetWindowPos(as_hwnd(window), topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

  std::optional<ScreenRect> virtual_screen() override {
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (w <= 0 || h <= 0) return std::nullopt;
    return ScreenRect{x, y, x + w, y + h};
  }

  void pump_messages(const std::function<void(int32_t hotkey_id)>& on_hotkey) override {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_HOTKEY) {
        if (on_hotkey) on_hotkey(static_cast<int32_t>(msg.wParam));
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  Result<void> register_hotkey(int32_t id, uint32_t modifiers, uint32_t vk) override {
    if (!RegisterHotKey(nullptr, id, modifiers | MOD_NOREPEAT, vk)) return fail(Error{win32::error_text(GetLastError())});
    return {};
  }
  void unregister_hotkey(int32_t id) override { UnregisterHotKey(nullptr, id); }

  bool take_colour_set_changed() override { return colour_set_changed.exchange(false); }

  std::optional<MonitorInfo> monitor_near(ScreenPoint point) override {
    HMONITOR monitor = MonitorFromPoint(POINT{point.x, point.y}, MONITOR_DEFAULTTONEAREST);
    if (!monitor) return std::nullopt;
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) return std::nullopt;
    MonitorInfo out;
    out.full = {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
    out.work = {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
    UINT dpi_x = 0, dpi_y = 0;
    out.dpi = SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) ? float(dpi_y) : 0.0f;
    return out;
  }

  float screen_dpi() override {
    HDC screen = GetDC(nullptr);
    if (!screen) return 96;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return float(dpi);
  }

  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }

  void shell_open(const std::string& file, const std::string& parameters) override {
    auto wide_file = win32::to_wide(file);
    auto wide_parameters = win32::to_wide(parameters);
    if (!wide_file || !wide_parameters) return;
    ShellExecuteW(nullptr, L"open", wide_file->c_str(), parameters.empty() ? nullptr : wide_parameters->c_str(), nullptr,
                  SW_SHOWNORMAL);
  }

 private:
  std::string name_of(WindowId window) {
    auto it = names_.find(as_hwnd(window));
    return it == names_.end() ? std::string("?") : it->second;
  }

  std::unordered_map<HWND, std::string> names_;
};

}  // namespace

std::unique_ptr<WindowSystem> make_window_system() { return std::make_unique<Win32WindowSystem>(); }

void set_thread_name(std::string_view name) {
  // Windows 10 1607 and later; looked up so that older systems start all the same.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = [] {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<SetDescription>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")))
                  : nullptr;
  }();
  if (!set_description) return;
  if (auto wide = win32::to_wide(name)) set_description(GetCurrentThread(), wide->c_str());
}

}  // namespace kavelune::platform
