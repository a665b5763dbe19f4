// tolvui/platform/win32/renderer.h: a window's renderer (software or Direct2D). The window
// procedure drives it: `resize` on size changes, `render` on every WM_PAINT, which runs the
// handler's update pass over the renderer's render target and presents the frame.
#pragma once

#include <windows.h>

#include <cstdint>

#include "tolvui/app/window_handler.h"
#include "tolvui/theme.h"

namespace tolvui::platform::win32 {

class WindowRenderer {
 public:
  virtual ~WindowRenderer() = default;
  virtual void resize(uint32_t width, uint32_t height) = 0;
  // Paints and presents one frame; true when the window must stop using this renderer.
  virtual bool render(HWND window, Colour background, WindowHandler& handler) = 0;
};

}  // namespace tolvui::platform::win32
