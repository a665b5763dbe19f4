// tolvui/paint/frame_interval.h: how often a window's frames come, from its display's refresh.
#pragma once

#include <cstdint>

namespace tolvui {

// 1000 / min(hz, 240) in integers for a rate above 1 Hz (60 Hz: 16, 144 Hz: 6); else 16.
uint32_t frame_interval_for_refresh(int32_t hz);

// The frame interval of a native window (its HWND on Windows) from the refresh rate of its
// device context; 16 where there is no display to ask.
uint32_t frame_interval_ms(void* window);

}  // namespace tolvui
