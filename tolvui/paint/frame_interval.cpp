#include "tolvui/paint/frame_interval.h"

#include <algorithm>

namespace tolvui {

uint32_t frame_interval_for_refresh(int32_t hz) {
  if (hz <= 1) return 16;
  return uint32_t(1000 / std::min(hz, 240));
}

#ifndef _WIN32
uint32_t frame_interval_ms(void*) { return 16; }
#endif

}  // namespace tolvui
