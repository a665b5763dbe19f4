// kavelune/platform/screen_geometry.h: points and rectangles on the screen, in physical pixels,
// as the desktop queries and the UI thread's windows both speak them.
#pragma once

#include <cstdint>

namespace kavelune::platform {

struct ScreenPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct ScreenRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The top-left corner `at` of a w x h window moved the least that keeps the window inside `area`
// (a work area, say); a side longer than the area's starts at its left or top edge.
ScreenPoint kept_inside(const ScreenRect& area, ScreenPoint at, int32_t w, int32_t h);

}  // namespace kavelune::platform
