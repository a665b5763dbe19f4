#include "kavelune/platform/screen_geometry.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace kavelune::platform {
namespace {

TEST(KeptInside, MovesTheLeastAndKeepsTheTopLeftOfAWindowLargerThanTheArea) {
  struct Case { ScreenRect area; ScreenPoint at; int32_t w, h; ScreenPoint want; };
  for (const Case& c : std::initializer_list<Case>{
           {{0, 0, 1920, 1040}, {100, 200}, 300, 100, {100, 200}},     // inside: unmoved
           {{0, 0, 1920, 1040}, {1800, 1000}, 300, 100, {1620, 940}},  // past the right and bottom edges
           {{0, 0, 1920, 1040}, {-50, -20}, 300, 100, {0, 0}},         // past the left and top edges
           {{1920, 40, 3840, 1080}, {1000, 0}, 300, 100, {1920, 40}},  // a second monitor, taskbar above
           {{0, 0, 1920, 1040}, {500, 500}, 2000, 1100, {0, 0}},       // larger: its top-left on the area's
       }) {
    EXPECT_EQ(kept_inside(c.area, c.at, c.w, c.h), c.want) << c.at.x << "," << c.at.y << " " << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace kavelune::platform
