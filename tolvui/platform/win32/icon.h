// tolvui/platform/win32/icon.h: Windows icons from RGBA pixels, for window and tray icons.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

namespace tolvui::platform::win32 {

// An icon of width x height pixels given as rows of red, green, blue, alpha (each row exactly
// width x 4 bytes). Null when a side is not above 0, the buffer is short or a Windows call
// fails; nothing stays allocated then. The caller owns the icon (DestroyIcon). The mask is
// blank: a fully transparent picture still gives an icon, drawn by its alpha.
HICON icon_from_rgba(int32_t width, int32_t height, std::span<const uint8_t> pixels);

}  // namespace tolvui::platform::win32
