/*
 * Clamps each axis to the far edge first and the near edge last, so the near edge wins.
 */
#include "kavelune/platform/screen_geometry.h"

#include <algorithm>

namespace kavelune::platform {

ScreenPoint kept_inside(const ScreenRect& area, ScreenPoint at, int32_t w, int32_t h) {
  return {std::max(area.left, std::min(at.x, area.right - w)), std::max(area.top, std::min(at.y, area.bottom - h))};
}

}  // namespace kavelune::platform
