#include "tolvui/platform/win32/icon.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvui::platform::win32 {
namespace {

TEST(IconFromRgba, SizesBuffersAndTransparency) {
  struct Case {
    int32_t width, height;
    size_t bytes;
    uint8_t alpha;
    bool want;
  };
  for (const auto& c : std::initializer_list<Case>{
           {16, 16, 1023, 255, false},
           {16, 16, 1024, 255, true},
           {32, 24, 32 * 24 * 4, 255, true},
           {16, 16, 1024, 0, true},  // the mask is not derived from alpha
           {0, 16, 1024, 255, false},
           {16, -16, 1024, 255, false},
       }) {
    std::vector<uint8_t> pixels(c.bytes);
    for (size_t i = 0; i + 4 <= pixels.size(); i += 4) {
      pixels[i] = 200, pixels[i + 1] = 100, pixels[i + 2] = 50, pixels[i + 3] = c.alpha;
    }
    HICON icon = icon_from_rgba(c.width, c.height, pixels);
    EXPECT_EQ(icon != nullptr, c.want) << c.width << "x" << c.height << " with " << c.bytes << " bytes";
    if (!icon) continue;
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour = {};
    GetObjectW(info.hbmColor, sizeof(colour), &colour);
    EXPECT_EQ(colour.bmWidth, c.width);
    EXPECT_EQ(colour.bmHeight, c.height);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

}  // namespace
}  // namespace tolvui::platform::win32
