// The rounded outline the toolkit's canvases fill and its shadows rasterise comes from the
// drawing layer; these are the cases the toolkit relies on.
#include <gtest/gtest.h>

#include <cmath>

#include "kavelune/ui/draw/path.h"

namespace tolvui {
namespace {

namespace draw = kavelune::ui::draw;

TEST(RoundedRectPath, RadiusIsClampedAndOddRadiiGivePlainRectangles) {
  const draw::Path capped = draw::rounded_rect_path(0, 0, 40, 20, 50);
  ASSERT_FALSE(capped.empty());
  EXPECT_EQ(capped.points().front(), (draw::PathPoint{10, 0})) << "radius 50 on 40 x 20 uses 10";
  EXPECT_EQ(capped.ops().front(), draw::Path::Op::Move);

  draw::Path rect;
  rect.add_rect(0, 0, 40, 20);
  EXPECT_EQ(draw::rounded_rect_path(0, 0, 40, 20, 0), rect);
  EXPECT_EQ(draw::rounded_rect_path(0, 0, 40, 20, -5), rect);
  EXPECT_EQ(draw::rounded_rect_path(0, 0, 40, 20, std::nanf("")), rect);
  EXPECT_TRUE(draw::rounded_rect_path(0, 0, 0, 20, 4).empty());
  EXPECT_TRUE(draw::rounded_rect_path(0, 0, 40, -1, 4).empty());
}

}  // namespace
}  // namespace tolvui
