#include "tolvui/platform/win32/software_presenter.h"

#include <algorithm>
#include <new>

#include "tolvui/fatal.h"
#include "tolvui/platform/present_rows.h"
#include "tolvui/render/software_canvas.h"

namespace tolvui::platform::win32 {

void SoftwarePresenter::resize(uint32_t width, uint32_t height) {
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  if (!pixmap_.pixels.empty() && pixmap_.width == width && pixmap_.height == height) return;
  try {
    pixmap_.reset(width, height);
  } catch (const std::bad_alloc&) {
    fatal("分配 pixmap 失败");
  } catch (const std::length_error&) {
    fatal("分配 pixmap 失败");
  }
  full_repaint_ = true;
}

std::unique_ptr<Canvas> SoftwarePresenter::open_canvas(TextSystem& text, float scale) {
  return std::make_unique<SoftwareCanvas>(pixmap_, &text, scale);
}

bool SoftwarePresenter::render(HWND window, Colour background, WindowHandler& handler) {
  RECT client = {};
  GetClientRect(window, &client);
  const LONG client_w = client.right - client.left, client_h = client.bottom - client.top;
  if (client_w <= 0 || client_h <= 0) {
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    EndPaint(window, &ps);
    return false;
  }
  resize(uint32_t(client_w), uint32_t(client_h));
  if (full_repaint_) fill_pixmap(pixmap_, background);
  handler.paint(*this, pixmap_.width, pixmap_.height);
  std::optional<IntRect> damage = handler.paint_damage();
  const int32_t width = int32_t(pixmap_.width), height = int32_t(pixmap_.height);
  if (full_repaint_ || !damage) {
    damage.reset();
    InvalidateRect(window, nullptr, FALSE);
  }
  full_repaint_ = false;
  const std::optional<RowSpan> repainted = damage_rows(damage, width, height);

  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  const RowSpan rows = rows_to_copy(repainted, ps.rcPaint.top, ps.rcPaint.bottom, height);
  if (dc && rows.count() > 0) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -rows.count();  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, rows.top, DWORD(width), DWORD(rows.count()), 0, 0, 0, UINT(rows.count()),
                      pixmap_.at(0, uint32_t(rows.top)), &info, DIB_RGB_COLORS);
  }
  EndPaint(window, &ps);
  return false;
}

}  // namespace tolvui::platform::win32
