#include <gtest/gtest.h>

#include "tolvui/fatal.h"

namespace tolvui {
namespace {

TEST(SwitchOn, OnWhenSetNonEmptyAndNotExactlyZero) {
  EXPECT_FALSE(switch_on(nullptr));
  EXPECT_FALSE(switch_on(""));
  EXPECT_FALSE(switch_on("0"));
  EXPECT_TRUE(switch_on("00"));
  EXPECT_TRUE(switch_on("1"));
}

}  // namespace
}  // namespace tolvui
