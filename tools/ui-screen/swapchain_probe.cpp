// A minimal Win32 program with none of the toolkit's code: one window presented through a
// flip-sequential DXGI swap chain (as the Direct2D renderer does) or painted with GDI, so that
// what the X display shows under Wine can be told apart from what the toolkit does. Prints
// "x y w h" (the client area on the screen) after each step it takes; the caller screenshots
// the display between them (tools/ui-screen/swapchain_check.sh).
//   swapchain_probe.exe move dxgi|gdi     shown at 100,100, moved to 300,250 after 2 s
//   swapchain_probe.exe popup dxgi|gdi    a 200 x 150 popup at 420,60 over the window, gone after 2 s
//   swapchain_probe.exe repaint dxgi|gdi  the window repainted in another colour every 2 s, 5 times,
//                                         printing "changed R,G,B" right before each repaint
//   swapchain_probe.exe text LINES        Direct2D text frames into a bitmap, timed (no window)
//   swapchain_probe.exe first dxgi|d2d    a 480 x 440 window's first frame presented through the
//                                         swap chain (a clear, or Direct2D fills and a text on it);
//                                         prints "first frame N ms" since the start and ends
// The colours: the window blue (40, 90, 220), the popup red (220, 30, 30).
#include <d2d1_1.h>
#include <d3d11.h>
#include <dwrite.h>
#include <dxgi1_2.h>
#include <windows.h>
#include <wrl/client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const auto started = std::chrono::steady_clock::now();
using Microsoft::WRL::ComPtr;
bool use_dxgi = true;

struct Painted {
  ComPtr<IDXGISwapChain1> chain;
  COLORREF colour = 0;
};

ComPtr<ID3D11Device> device;
ComPtr<ID3D11DeviceContext> immediate;
ComPtr<IDXGIFactory2> factory;

bool make_device() {
  if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0,
                               D3D11_SDK_VERSION, device.GetAddressOf(), nullptr, immediate.GetAddressOf()))) {
    return false;
  }
  ComPtr<IDXGIDevice> dxgi;
  ComPtr<IDXGIAdapter> adapter;
  return SUCCEEDED(device.As(&dxgi)) && SUCCEEDED(dxgi->GetAdapter(adapter.GetAddressOf())) &&
         SUCCEEDED(adapter->GetParent(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(factory.GetAddressOf())));
}

// Clears the back buffer to the window's colour and presents it.
void present(HWND window, Painted& p) {
  if (!p.chain) {
    RECT r;
    GetClientRect(window, &r);
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    desc.Width = UINT(r.right);
    desc.Height = UINT(r.bottom);
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.Scaling = DXGI_SCALING_NONE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    desc.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
    if (FAILED(factory->CreateSwapChainForHwnd(device.Get(), window, &desc, nullptr, nullptr, p.chain.GetAddressOf()))) {
      std::fprintf(stderr, "CreateSwapChainForHwnd failed\n");
      std::exit(1);
    }
  }
  ComPtr<ID3D11Texture2D> buffer;
  ComPtr<ID3D11RenderTargetView> view;
  p.chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(buffer.GetAddressOf()));
  device->CreateRenderTargetView(buffer.Get(), nullptr, view.GetAddressOf());
  const float c[4] = {GetRValue(p.colour) / 255.0f, GetGValue(p.colour) / 255.0f, GetBValue(p.colour) / 255.0f, 1};
  immediate->ClearRenderTargetView(view.Get(), c);
  p.chain->Present(1, 0);
}

// The first frame drawn with Direct2D on the window's swap chain: fills and one text line.
bool use_d2d = false;
void present_d2d(HWND window, Painted& p) {
  if (!p.chain) {
    RECT r;
    GetClientRect(window, &r);
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    desc.Width = UINT(r.right);
    desc.Height = UINT(r.bottom);
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.Scaling = DXGI_SCALING_NONE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    desc.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
    factory->CreateSwapChainForHwnd(device.Get(), window, &desc, nullptr, nullptr, p.chain.GetAddressOf());
  }
  ComPtr<IDXGIDevice> dxgi;
  ComPtr<ID2D1Factory1> d2d;
  ComPtr<ID2D1Device> d2d_device;
  ComPtr<ID2D1DeviceContext> dc;
  ComPtr<IDWriteFactory> dwrite;
  device.As(&dxgi);
  D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), nullptr,
                    reinterpret_cast<void**>(d2d.GetAddressOf()));
  d2d->CreateDevice(dxgi.Get(), d2d_device.GetAddressOf());
  d2d_device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, dc.GetAddressOf());
  DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory), reinterpret_cast<IUnknown**>(dwrite.GetAddressOf()));
  ComPtr<IDXGISurface> surface;
  p.chain->GetBuffer(0, __uuidof(IDXGISurface), reinterpret_cast<void**>(surface.GetAddressOf()));
  ComPtr<ID2D1Bitmap1> target;
  const D2D1_BITMAP_PROPERTIES1 props =
      D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
                              D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96, 96);
  dc->CreateBitmapFromDxgiSurface(surface.Get(), &props, target.GetAddressOf());
  dc->SetTarget(target.Get());
  ComPtr<ID2D1SolidColorBrush> brush;
  dc->CreateSolidColorBrush(D2D1::ColorF(0.16f, 0.35f, 0.86f, 1), brush.GetAddressOf());
  ComPtr<IDWriteTextFormat> format;
  dwrite->CreateTextFormat(L"Microsoft YaHei", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                           DWRITE_FONT_STRETCH_NORMAL, 14, L"zh-cn", format.GetAddressOf());
  dc->BeginDraw();
  dc->Clear(D2D1::ColorF(0.96f, 0.96f, 0.97f, 1));
  dc->FillRoundedRectangle(D2D1::RoundedRect(D2D1::RectF(20, 20, 200, 60), 6, 6), brush.Get());
  const std::wstring text = L"卸载 Kv Input";
  ComPtr<IDWriteTextLayout> layout;
  dwrite->CreateTextLayout(text.c_str(), UINT32(text.size()), format.Get(), 280, 30, layout.GetAddressOf());
  dc->DrawTextLayout(D2D1::Point2F(20, 80), layout.Get(), brush.Get());
  dc->EndDraw();
  p.chain->Present(1, 0);
}

LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* p = reinterpret_cast<Painted*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_PAINT:
      if (p && use_d2d) {
        present_d2d(window, *p);
        ValidateRect(window, nullptr);
        return 0;
      }
      if (p && use_dxgi) {
        present(window, *p);
        ValidateRect(window, nullptr);
        return 0;
      }
      if (p) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        HBRUSH brush = CreateSolidBrush(p->colour);
        FillRect(dc, &ps.rcPaint, brush);
        DeleteObject(brush);
        EndPaint(window, &ps);
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      return 1;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND make_window(DWORD style, int x, int y, int w, int h, HWND owner, Painted& p) {
  RECT r = {0, 0, w, h};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  HWND window = CreateWindowExW(0, L"SwapChainProbe", L"swapchain probe", style, x, y, r.right - r.left, r.bottom - r.top,
                                owner, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(&p));
  ShowWindow(window, SW_SHOWNOACTIVATE);
  UpdateWindow(window);
  return window;
}

void print_rect(HWND window) {
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  RECT r;
  GetClientRect(window, &r);
  std::printf("%ld %ld %ld %ld\n", origin.x, origin.y, r.right, r.bottom);
  std::fflush(stdout);
}

// Runs the window's messages for `ms` milliseconds.
void pump_for(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  for (DWORD now = GetTickCount(); now < end; now = GetTickCount()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// LINES lines of 30 characters drawn with DrawTextLayout (the layouts made once) into an
// 800 x 600 bitmap, against as many filled rectangles; then the bitmap read back to the CPU.
int text_frames(int lines) {
  ComPtr<IDXGIDevice> dxgi;
  ComPtr<ID2D1Factory1> d2d;
  ComPtr<ID2D1Device> d2d_device;
  ComPtr<ID2D1DeviceContext> dc;
  ComPtr<IDWriteFactory> dwrite;
  device.As(&dxgi);
  D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), nullptr,
                    reinterpret_cast<void**>(d2d.GetAddressOf()));
  d2d->CreateDevice(dxgi.Get(), d2d_device.GetAddressOf());
  d2d_device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, dc.GetAddressOf());
  DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory), reinterpret_cast<IUnknown**>(dwrite.GetAddressOf()));
  const auto format = D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED);
  ComPtr<ID2D1Bitmap1> target, readback;
  dc->CreateBitmap(D2D1::SizeU(800, 600), nullptr, 0,
                   D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW, format),
                   target.GetAddressOf());
  dc->CreateBitmap(D2D1::SizeU(800, 600), nullptr, 0,
                   D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_CANNOT_DRAW | D2D1_BITMAP_OPTIONS_CPU_READ, format),
                   readback.GetAddressOf());
  ComPtr<ID2D1SolidColorBrush> brush;
  dc->CreateSolidColorBrush(D2D1::ColorF(0.1f, 0.1f, 0.1f, 1), brush.GetAddressOf());
  ComPtr<IDWriteTextFormat> text_format;
  dwrite->CreateTextFormat(L"Microsoft YaHei", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                           DWRITE_FONT_STRETCH_NORMAL, 14, L"zh-cn", text_format.GetAddressOf());
  const std::wstring line = L"第 1 行 C:\\Program Files\\Kavelune";
  ComPtr<IDWriteTextLayout> layout;
  dwrite->CreateTextLayout(line.c_str(), UINT32(line.size()), text_format.Get(), 400, 30, layout.GetAddressOf());
  // Each frame is read back, so that it counts the drawing itself (Direct2D queues it).
  const auto read_back = [&] {
    dc->SetTarget(nullptr);
    readback->CopyFromBitmap(nullptr, target.Get(), nullptr);
    D2D1_MAPPED_RECT mapped;
    readback->Map(D2D1_MAP_OPTIONS_READ, &mapped);
    readback->Unmap();
  };
  enum Draw { Nothing, Text, Fills };
  for (const Draw draw : {Nothing, Text, Fills, Nothing}) {
    double first = 0, rest = 0;
    for (int frame = 0; frame < 11; ++frame) {
      const auto t0 = std::chrono::steady_clock::now();
      dc->SetTarget(target.Get());
      dc->BeginDraw();
      dc->Clear(D2D1::ColorF(1, 1, 1, 1));
      for (int i = 0; draw != Nothing && i < lines; ++i) {
        const float y = float(i % 28) * 21;
        if (draw == Text) {
          dc->DrawTextLayout(D2D1::Point2F(10, y), layout.Get(), brush.Get());
        } else {
          dc->FillRectangle(D2D1::RectF(10, y, 250, y + 16), brush.Get());
        }
      }
      dc->EndDraw();
      read_back();
      (frame == 0 ? first : rest) += ms_since(t0);
    }
    std::printf("%s, read back: first frame %.1f ms, then %.1f ms a frame\n",
                draw == Text ? "DrawTextLayout x LINES" : draw == Fills ? "FillRectangle x LINES" : "a clear only", first,
                rest / 10);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const std::string kind = argc > 2 ? argv[2] : "dxgi";
  use_dxgi = kind == "dxgi";
  use_d2d = kind == "d2d";
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  if (!make_device()) {
    std::fprintf(stderr, "no hardware Direct3D 11 device\n");
    return 1;
  }
  if (mode == "text") return text_frames(argc > 2 ? std::atoi(argv[2]) : 700);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  wc.lpszClassName = L"SwapChainProbe";
  RegisterClassExW(&wc);
  Painted main_paint{nullptr, RGB(40, 90, 220)};
  if (mode == "first") {
    // Made as the toolkit makes its first window: the device before the window.
    HWND window = make_window(WS_OVERLAPPEDWINDOW, 100, 100, 480, 440, nullptr, main_paint);
    std::printf("first frame %.0f ms\n", ms_since(started));
    std::fflush(stdout);
    DestroyWindow(window);
    return 0;
  }
  HWND window = make_window(WS_OVERLAPPEDWINDOW, 100, 100, 240, 160, nullptr, main_paint);
  pump_for(2500);  // the first frame over Wine's GL takes a while
  print_rect(window);
  pump_for(2000);
  if (mode == "move") {
    SetWindowPos(window, nullptr, 300, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    print_rect(window);
  } else if (mode == "repaint") {
    for (int i = 0; i < 5; ++i) {
      main_paint.colour = i % 2 == 0 ? RGB(30, 160, 60) : RGB(40, 90, 220);
      std::printf("changed %d,%d,%d\n", GetRValue(main_paint.colour), GetGValue(main_paint.colour),
                  GetBValue(main_paint.colour));
      std::fflush(stdout);
      InvalidateRect(window, nullptr, FALSE);
      UpdateWindow(window);
      pump_for(2000);
    }
  } else if (mode == "popup") {
    Painted popup_paint{nullptr, RGB(220, 30, 30)};
    HWND popup = make_window(WS_POPUP, 420, 60, 200, 150, window, popup_paint);
    pump_for(2500);
    print_rect(popup);
    pump_for(2000);
    DestroyWindow(popup);
    print_rect(window);
  }
  pump_for(6000);
  DestroyWindow(window);
  return 0;
}
