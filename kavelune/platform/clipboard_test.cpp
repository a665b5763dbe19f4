/*
 * Writes texts and pictures to the clipboard and reads them back. Each test first puts a text
 * there and is skipped when that fails; the tests of refused pictures and empty texts later
 * compare the clipboard with that first text.
 */
#include "kavelune/platform/clipboard.h"

#include <gtest/gtest.h>

namespace kavelune::platform {
namespace {

TEST(Clipboard, PicturesComeBackRowForRow) {
  if (!set_clipboard_text("probe")) GTEST_SKIP() << "no clipboard in this session";
  // Two rows, so that a bitmap stored bottom-up must come back in the same order.
  ClipboardImage image{2, 2, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}};
  ASSERT_TRUE(set_clipboard_image(image));
  auto back = clipboard_image();
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->has_value());
  EXPECT_EQ(**back, image);
}

TEST(Clipboard, PicturesWhoseBytesDoNotCoverTheirSizeAreRefused) {
  if (!set_clipboard_text("kept")) GTEST_SKIP() << "no clipboard in this session";
  // 0x3 has no pixels, though its buffer holds 12 bytes; 3x3 needs 36 bytes and has 35;
  // 65536x65536 needs 2^34, which would wrap to 0 in 32-bit arithmetic and let the 16 bytes pass
  // as enough.
  for (const ClipboardImage& bad : {ClipboardImage{0, 3, std::vector<uint8_t>(12)}, ClipboardImage{3, 3, std::vector<uint8_t>(35)},
                                    ClipboardImage{65536, 65536, std::vector<uint8_t>(16)}}) {
    EXPECT_FALSE(set_clipboard_image(bad)) << bad.width << "x" << bad.height;
  }
  EXPECT_EQ(clipboard_text().value_or("?"), "kept") << "nothing reached the clipboard";
}

TEST(Clipboard, AnEmptyTextLeavesTheClipboardUnlessAnEmptyStringIsAskedFor) {
  if (!set_clipboard_text("before")) GTEST_SKIP() << "no clipboard in this session";
  ASSERT_TRUE(set_clipboard_text(""));
  EXPECT_EQ(clipboard_text().value_or("?"), "before");
  ASSERT_TRUE(set_clipboard_text("", EmptyText::PutEmptyString));
  EXPECT_EQ(clipboard_text().value_or("?"), "");
}

}  // namespace
}  // namespace kavelune::platform
