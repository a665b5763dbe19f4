// A probe of the two window renderers on a real display (not a test): draws one scene with the
// Direct2D renderer or the software presenter and keeps the window up for a while, printing the
// window's client rectangle in screen pixels once it is shown, so that a screenshot of the
// display can be compared with what was drawn.
//   renderer_probe.exe SECONDS d2d|soft [STEPS]
// STEPS, comma-separated, repeat what the toolkit's window does around its renderer, to find
// which of them keeps frames off a display: "dpi" (per-monitor DPI awareness first), "move" (the
// window moved after the renderer is made), "frame" (the custom frame: the whole window as client
// area, turned on after the renderer is made).
#include <windows.h>
#include <dwmapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "kavelune/ui/draw/canvas.h"
#include "kavelune/ui/draw/shadow.h"
#include "tolvui/platform/win32/d2d_renderer.h"
#include "tolvui/platform/win32/software_presenter.h"
#include "tolvui/tolvui_testing.h"

namespace {

using namespace tolvui;
using namespace tolvui::platform::win32;

std::unique_ptr<WindowRenderer> probe_renderer;
bool probe_custom_frame = false;
std::unique_ptr<TextSystem> probe_text = tolvui::testing::fixed_text();

struct ProbeScene final : WindowHandler {
  void paint(RenderTarget& target, uint32_t, uint32_t) override {
    if (auto* pixmap = target.retained_pixels()) {
      namespace draw = kavelune::ui::draw;
      draw::draw_shadow(*pixmap, 40, 40, 120, 80, 8, 6, 0, 0, 4, draw::rgba(0, 0, 0, 160));
      draw::fill_rounded_rect(*pixmap, 40, 40, 120, 80, draw::rgba(76, 139, 245), 8);
      draw::fill_circle(*pixmap, 260, 80, 30, draw::rgba(232, 17, 35));
      return;
    }
    auto canvas = target.open_canvas(*probe_text, 1);
    canvas->draw_shadow({40, 40, 120, 80}, 4, 6, rgba(0, 0, 0, 160), 8);
    canvas->fill_rounded_rect({40, 40, 120, 80}, 8, Paint::solid(rgba(76, 139, 245)));
    canvas->fill_circle({260, 80}, 30, rgba(232, 17, 35));
    TextStyle style;
    style.size = 20;
    canvas->draw_text("Direct2D 画布", {40, 140, 260, 40}, rgba(26, 26, 26), TextAlign::Start, style);
  }
  std::optional<IntRect> paint_damage() override { return std::nullopt; }
};
ProbeScene probe_scene;

LRESULT CALLBACK probe_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      if (probe_renderer) {
        probe_renderer->render(window, rgba(245, 246, 248), probe_scene);
        return 0;
      }
      break;
    case WM_SIZE:
      if (probe_renderer) probe_renderer->resize(LOWORD(lparam), HIWORD(lparam));
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_NCCALCSIZE:
      if (probe_custom_frame && wparam) return 0;
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  const bool d2d = argc > 2 && std::strcmp(argv[2], "d2d") == 0;
  const std::string steps = argc > 3 ? argv[3] : "";
  const auto step = [&steps](const char* name) { return ("," + steps + ",").find(std::string(",") + name + ",") != std::string::npos; };
  if (step("dpi")) SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = probe_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TolvUiRendererProbe";
  RegisterClassExW(&wc);
  RECT r = {0, 0, 360, 220};
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"renderer probe", WS_OVERLAPPEDWINDOW, 100, 100, r.right - r.left,
                                r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
  RECT client = {};
  GetClientRect(window, &client);
  if (d2d) probe_renderer = d2d_renderer_new(window, uint32_t(client.right), uint32_t(client.bottom));
  if (!probe_renderer) {
    if (d2d) std::fprintf(stderr, "no Direct2D renderer; software instead\n");
    probe_renderer = std::make_unique<SoftwarePresenter>();
  }
  if (step("frame")) {
    probe_custom_frame = true;
    const MARGINS margins = {0, 0, 1, 0};
    DwmExtendFrameIntoClientArea(window, &margins);
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    GetClientRect(window, &client);
  }
  if (step("move")) SetWindowPos(window, nullptr, 160, 140, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  std::printf("%ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
  std::fflush(stdout);
  SetTimer(window, 1, UINT(seconds * 1000), nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER) DestroyWindow(window);
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
