#include "tolvui/platform/icon_pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvui::platform {
namespace {

TEST(IconPixels, SizesAndShortBuffers) {
  struct Case {
    int32_t width, height;
    size_t buffer;
    std::optional<size_t> want;
  };
  for (const auto& c : std::initializer_list<Case>{
           {16, 16, 1023, std::nullopt},
           {16, 16, 1024, 1024},
           {16, 16, 2000, 1024},
           {0, 16, 1024, std::nullopt},
           {16, -16, 1024, std::nullopt},
           {65536, 65536, 1024, std::nullopt},  // the product passes 32 bits
       }) {
    EXPECT_EQ(icon_rgba_bytes(c.width, c.height, c.buffer), c.want) << c.width << "x" << c.height << " " << c.buffer;
  }
}

TEST(IconPixels, SwapsRedAndBlueKeepingAlpha) {
  const std::vector<uint8_t> rgba = {1, 2, 3, 4, 10, 20, 30, 0};
  std::vector<uint8_t> out(8);
  rgba_to_bgra(rgba, out.data(), 2);
  EXPECT_EQ(out, (std::vector<uint8_t>{3, 2, 1, 4, 30, 20, 10, 0}));
}

}  // namespace
}  // namespace tolvui::platform
