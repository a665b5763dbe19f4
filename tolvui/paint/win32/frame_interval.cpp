#include <windows.h>

#include "tolvui/paint/frame_interval.h"

namespace tolvui {

uint32_t frame_interval_ms(void* window) {
  HDC dc = GetDC(static_cast<HWND>(window));
  if (dc == nullptr) return 16;
  const int hz = GetDeviceCaps(dc, VREFRESH);
  ReleaseDC(static_cast<HWND>(window), dc);
  return frame_interval_for_refresh(hz);
}

}  // namespace tolvui
