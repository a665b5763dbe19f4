#include "kavelune/config/config_effective.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace kavelune::config {
namespace {

TEST(ConfigEffective, RiskyValuesAreMadeSafeForUse) {
  EXPECT_EQ(decay_half_life(30.0), 30.0);
  EXPECT_EQ(decay_half_life(0.0), std::nullopt);
  EXPECT_EQ(decay_half_life(-1.0), std::nullopt);
  EXPECT_EQ(decay_half_life(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
  EXPECT_EQ(decay_half_life(std::numeric_limits<double>::infinity()), std::nullopt);

  EXPECT_EQ(clamp_decimal_places(6), 6);
  EXPECT_EQ(clamp_decimal_places(-1), 0);
  EXPECT_EQ(clamp_decimal_places(2147483647), kMaxDecimalPlaces);

  EXPECT_EQ(clamp_count(7, 100), 7u);
  EXPECT_EQ(clamp_count(9223372036854775807u, 100), 100u);

  EXPECT_EQ(effective_promote_prefix(""), "single");
  EXPECT_EQ(effective_promote_prefix("all"), "all");
}

}  // namespace
}  // namespace kavelune::config
