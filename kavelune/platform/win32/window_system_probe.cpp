// What putting one candidate-window frame on screen costs, call by call, for the ways our side
// could present it: the window layer's present as shipped, a DIB section kept between frames,
// only a small dirty rectangle, no screen DC, no per-pixel alpha, a smaller window, and the
// SetWindowPos that shows it. Run under Wine on a display (with and without a compositing
// manager) to see which part of a frame's presentation is ours and which is the system's.
//
//   window_system_probe [width height rounds [only]]
//
// `only` (1 to 9) runs one way alone, so that the CPU time of every process involved (the
// program, wineserver, the X server, the compositing manager) can be counted around it, e.g.
// with `perf stat -e task-clock` over xvfb-run: wall-clock figures on a loaded machine vary.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "kavelune/platform/window_system.h"

namespace {

using Clock = std::chrono::steady_clock;

void report(const char* what, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double p) { return ms[std::min(ms.size() - 1, size_t(p * double(ms.size() - 1) + 0.5))]; };
  std::printf("%-52s p50=%7.3f ms p99=%7.3f ms\n", what, at(0.5), at(0.99));
}

void pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// A DIB section with its memory DC, kept between frames.
struct KeptDib {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  void* bits = nullptr;
  KeptDib(HDC screen, int w, int h) {
    dc = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bitmap);
  }
  ~KeptDib() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 751;
  const int height = argc > 2 ? std::atoi(argv[2]) : 175;
  const int rounds = argc > 3 ? std::max(10, std::atoi(argv[3])) : 200;
  const int only = argc > 4 ? std::atoi(argv[4]) : 0;
  int way = 0;

  auto ws = kavelune::platform::make_window_system();
  auto id = ws->create_window("KaveluneProbeWindow", width, height);
  if (!id) {
    std::printf("no window: %s\n", id.error().message.c_str());
    return 1;
  }
  HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(*id));
  // A frame like the candidate window's: transparent margins, an opaque body.
  std::vector<uint8_t> frame(size_t(width) * height * 4, 0);
  for (int y = height / 4; y < height * 3 / 4; ++y) {
    for (int x = width / 8; x < width * 7 / 8; ++x) {
      uint8_t* p = &frame[(size_t(y) * width + x) * 4];
      p[0] = p[1] = p[2] = p[3] = 255;
    }
  }
  (void)ws->present(*id, frame, width, height, 255);
  ws->show_at(*id, 100, 100, width, height);
  pump();

  auto timed = [&](const char* what, const std::function<void(int)>& step) {
    if (++way != only && only != 0) return;
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
      frame[(size_t(height / 2) * width + width / 2) * 4] = uint8_t(i);  // a changed pixel per frame
      const auto t = Clock::now();
      step(i);
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
      pump();
    }
    report(what, std::move(ms));
  };

  timed("present as shipped (new DIB section each frame)",
        [&](int) { (void)ws->present(*id, frame, width, height, 255); });

  HDC screen = GetDC(nullptr);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  SIZE size{width, height};
  POINT origin{0, 0};
  {
    KeptDib dib(screen, width, height);
    timed("kept DIB section, copy + UpdateLayeredWindow", [&](int) {
      std::memcpy(dib.bits, frame.data(), frame.size());
      UpdateLayeredWindow(hwnd, screen, nullptr, &size, dib.dc, &origin, 0, &blend, ULW_ALPHA);
    });
    timed("kept DIB section, UpdateLayeredWindow alone", [&](int) {
      UpdateLayeredWindow(hwnd, screen, nullptr, &size, dib.dc, &origin, 0, &blend, ULW_ALPHA);
    });
    timed("kept DIB section, no screen DC", [&](int) {
      UpdateLayeredWindow(hwnd, nullptr, nullptr, &size, dib.dc, &origin, 0, &blend, ULW_ALPHA);
    });
    timed("kept DIB section, dirty rectangle of 1/8 height", [&](int) {
      RECT dirty{0, height / 2 - height / 16, width, height / 2 + height / 16};
      UPDATELAYEREDWINDOWINFO info = {};
      info.cbSize = sizeof(info);
      info.hdcDst = screen;
      info.psize = &size;
      info.hdcSrc = dib.dc;
      info.pptSrc = &origin;
      info.pblend = &blend;
      info.dwFlags = ULW_ALPHA;
      info.prcDirty = &dirty;
      UpdateLayeredWindowIndirect(hwnd, &info);
    });
    timed("kept DIB section, opaque (no per-pixel alpha)", [&](int) {
      UpdateLayeredWindow(hwnd, screen, nullptr, &size, dib.dc, &origin, 0, nullptr, ULW_OPAQUE);
    });
    timed("kept DIB section, moving in the same call", [&](int i) {
      POINT to{100 + (i & 1), 100};
      UpdateLayeredWindow(hwnd, screen, &to, &size, dib.dc, &origin, 0, &blend, ULW_ALPHA);
    });
  }
  timed("SetWindowPos top-most, same place (show_at)", [&](int) {
    SetWindowPos(hwnd, HWND_TOPMOST, 100, 100, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  });
  {
    const int w = width / 2, h = height / 2;
    SIZE small{w, h};
    ws->show_at(*id, 100, 100, w, h);
    KeptDib dib(screen, w, h);
    timed("a quarter of the pixels, UpdateLayeredWindow alone", [&](int) {
      UpdateLayeredWindow(hwnd, screen, nullptr, &small, dib.dc, &origin, 0, &blend, ULW_ALPHA);
    });
  }
  ReleaseDC(nullptr, screen);
  ws->destroy_window(*id);
  return 0;
}
