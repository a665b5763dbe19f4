#include "kavelune/ui/draw/png_write.h"

#include <gtest/gtest.h>

#include "kavelune/base/test_dir.h"
#include "kavelune/ui/draw/image_decode.h"

namespace kavelune::ui::draw {
namespace {

// A 6 x 4 picture, transparent but for a premultiplied half-transparent red 2 x 2 block at
// (3, 1) and one faint pixel (alpha 10, not visible) at (0, 0).
PixelBuffer picture_png_test() {
  PixelBuffer p(6, 4);
  p.at(0, 0)[3] = 10;
  for (uint32_t y = 1; y < 3; ++y) {
    for (uint32_t x = 3; x < 5; ++x) {
      uint8_t* px = p.at(x, y);
      px[2] = 100, px[3] = 128;  // straight red 199
    }
  }
  return p;
}

TEST(PngWrite, CropsToTheVisiblePixelsOrKeepsTheWholePicture) {
  const PixelBuffer cropped = crop_to_content(picture_png_test());
  EXPECT_EQ(cropped.width, 2u);
  EXPECT_EQ(cropped.height, 2u);
  EXPECT_EQ(cropped.at(0, 0)[3], 128);
  PixelBuffer faint(5, 3);
  for (size_t i = 3; i < faint.pixels.size(); i += 4) faint.pixels[i] = 10;
  EXPECT_EQ(crop_to_content(faint), faint) << "nothing visible: saved at its full size";
}

TEST(PngWrite, PngFilesAreStraightAlphaInFoldersMadeOnTheWay) {
  kavelune::testing::TempDir dir;
  const auto path = dir / "a/b/shot.png";
  ASSERT_TRUE(save_png(picture_png_test(), path));
  auto image = decode_image_file(path.string(), 1 << 20);
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 2u);
  EXPECT_EQ(image->rgba[0], 199) << "premultiplied 100 at alpha 128";
  EXPECT_EQ(image->rgba[3], 128) << "the PNG keeps the transparency";
  ASSERT_TRUE(save_png(picture_png_test(), path)) << "a second capture in the same second replaces the file";
}

TEST(PngWrite, EveryLengthIsCheckedBeforeAByteIsRead) {
  kavelune::testing::TempDir dir;
  PixelBuffer short_buffer = picture_png_test();
  short_buffer.pixels.resize(40);  // fewer bytes than 6 x 4 x 4
  PixelBuffer huge;
  huge.width = 70000, huge.height = 70000;
  huge.pixels.resize(16);
  for (const PixelBuffer* p : {&short_buffer, &huge}) EXPECT_FALSE(save_png(*p, dir / "x.png"));
  EXPECT_EQ(save_png(PixelBuffer(), dir / "x.png").error().message, "empty buffer or zero size");
  EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
}

}  // namespace
}  // namespace kavelune::ui::draw
