/*
 * Pins the numbers shadow_geometry returns for width, height, radius, blur and scale, including
 * when a box is drawn whole or nine-sliced.
 */
#include "tolvui/platform/shadow_geometry.h"

#include <gtest/gtest.h>

namespace tolvui::platform {
namespace {

TEST(ShadowGeometry, SmallBoxesAreWholeLargeOnesNineSlices) {
  const ShadowGeometry small = shadow_geometry(10, 10, 4, 8, 1);
  // The expected margin is three times the blur, 3 x 8 = 24, and the corner is two margins plus
  // the radius, 48 + 4 = 52.
  EXPECT_EQ(small.margin, 24u);
  EXPECT_EQ(small.corner, 52u);
  EXPECT_EQ(small.full_w, 58u);  // below 2 x 52 + 3
  EXPECT_FALSE(small.nine_slice);
  EXPECT_EQ(small.shape_w(), 10u);

  const ShadowGeometry large = shadow_geometry(200, 120, 4, 8, 1);
  EXPECT_TRUE(large.nine_slice);
  EXPECT_EQ(large.full_w, 248u);
  EXPECT_EQ(large.full_h, 168u);
  EXPECT_EQ(large.shape_w(), 2u * 24 + 2 * 4 + 3);
  EXPECT_EQ(large.shape_w() + 2 * large.margin, 2 * large.corner + 3) << "the canonical bitmap has one middle pixel";
}

TEST(ShadowGeometry, ScaleRadiusAndBlurEdges) {
  const ShadowGeometry crisp = shadow_geometry(10, 6, 50, 0, 1.5f);
  EXPECT_EQ(crisp.margin, 0u) << "no blur, no margin";
  EXPECT_EQ(crisp.wpx, 15u);
  EXPECT_EQ(crisp.hpx, 9u);
  EXPECT_FLOAT_EQ(crisp.radius, 4.5f) << "radius clamped to half the shorter side, then scaled";
  EXPECT_EQ(crisp.rpx, 5u);

  // Out-of-range input still gives a usable result: the size stays at least one pixel, and
  // negative radius and blur count as zero.
  const ShadowGeometry odd = shadow_geometry(0.2f, 0.2f, -3, -1, 0);
  EXPECT_EQ(odd.wpx, 1u);
  EXPECT_EQ(odd.rpx, 0u);
  EXPECT_EQ(odd.margin, 0u);
}

}  // namespace
}  // namespace tolvui::platform
