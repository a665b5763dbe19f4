#include "tolvui/platform/win32/icon.h"

#include "tolvui/platform/icon_pixels.h"

namespace tolvui::platform::win32 {

HICON icon_from_rgba(int32_t width, int32_t height, std::span<const uint8_t> pixels) {
  const auto bytes = icon_rgba_bytes(width, height, pixels.size());
  if (!bytes) return nullptr;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!colour) return nullptr;
  if (!bits) {
    DeleteObject(colour);
    return nullptr;
  }
  rgba_to_bgra(pixels, static_cast<uint8_t*>(bits), *bytes / 4);
  HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
  HICON icon = nullptr;
  if (mask) {
    ICONINFO icon_info = {};
    icon_info.fIcon = TRUE;
    icon_info.hbmMask = mask;
    icon_info.hbmColor = colour;
    icon = CreateIconIndirect(&icon_info);
    DeleteObject(mask);
  }
  DeleteObject(colour);
  return icon;
}

}  // namespace tolvui::platform::win32
