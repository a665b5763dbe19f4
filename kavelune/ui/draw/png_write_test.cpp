/*
 * Saves small pictures into temporary folders and decodes them again, so cropping, alpha
 * conversion and file replacement are checked through a real PNG. Refused buffers are checked by
 * the returned error and by the absence of a file.
 */
#include "kavelune/ui/draw/png_write.h"

#include <gtest/gtest.h>

#include "kavelune/base/test_dir.h"
#include "kavelune/ui/draw/draw_testing.h"
#include "kavelune/ui/draw/image_decode.h"

namespace kavelune::ui::draw {
namespace {

TEST(PngWrite, CropsToTheVisiblePixelsOrKeepsTheWholePicture) {
  const PixelBuffer cropped = crop_to_content(testing::block_picture());
  EXPECT_EQ(cropped.width, 2u);
  EXPECT_EQ(cropped.height, 2u);
  EXPECT_EQ(cropped.at(0, 0)[3], 128);
  PixelBuffer faint(5, 3);
  // Starting at 3 in steps of 4 touches only the alpha bytes. 10 is the highest alpha that still
  // counts as invisible, so this pins the boundary.
  for (size_t i = 3; i < faint.pixels.size(); i += 4) faint.pixels[i] = 10;
  EXPECT_EQ(crop_to_content(faint), faint) << "nothing visible: saved at its full size";
}

TEST(PngWrite, PngFilesAreStraightAlphaInFoldersMadeOnTheWay) {
  kavelune::testing::TempDir dir;
  const auto path = dir / "a/b/shot.png";
  ASSERT_TRUE(save_png(testing::block_picture(), path));
  auto image = decode_image_file(path.string(), 1 << 20);
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 2u);
  // Straight red is 100 x 255 / 128 = 199.2, stored as 199.
  EXPECT_EQ(image->rgba[0], 199) << "premultiplied 100 at alpha 128";
  EXPECT_EQ(image->rgba[3], 128) << "the PNG keeps the transparency";
  ASSERT_TRUE(save_png(testing::block_picture(), path)) << "a second capture in the same second replaces the file";
}

TEST(PngWrite, EveryLengthIsCheckedBeforeAByteIsRead) {
  kavelune::testing::TempDir dir;
  PixelBuffer short_buffer = testing::block_picture();
  short_buffer.pixels.resize(40);  // fewer bytes than 6 x 4 x 4
  PixelBuffer huge;
  // These dimensions call for 19.6 billion bytes, past the 2^31 limit, while only 16 are present.
  huge.width = 70000, huge.height = 70000;
  huge.pixels.resize(16);
  for (const PixelBuffer* p : {&short_buffer, &huge}) EXPECT_FALSE(save_png(*p, dir / "x.png"));
  EXPECT_EQ(save_png(PixelBuffer(), dir / "x.png").error().message, "empty buffer or zero size");
  EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
}

}  // namespace
}  // namespace kavelune::ui::draw
