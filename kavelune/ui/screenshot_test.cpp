/*
 * Checks the screenshot code at two levels: the clipboard and stamp functions directly, and the
 * capture commands through a UiFixture, where the evidence is the files in a temporary folder and
 * the text of the toast.
 */
#include "kavelune/ui/screenshot.h"

#include <gtest/gtest.h>

#include "kavelune/base/test_dir.h"
#include "kavelune/platform/clipboard.h"
#include "kavelune/ui/draw/draw_testing.h"
#include "kavelune/ui/ui_testing.h"

namespace kavelune::ui {
namespace {

TEST(Screenshot, EveryLengthIsCheckedBeforeAByteIsRead) {
  draw::PixelBuffer short_buffer = draw::testing::block_picture();
  short_buffer.pixels.resize(40);  // fewer bytes than 6 x 4 x 4
  draw::PixelBuffer huge;
  // These sides call for 4.9 billion pixels, more than 32 bits can count, while the buffer holds
  // 16 bytes.
  huge.width = 70000, huge.height = 70000;
  huge.pixels.resize(16);
  for (const draw::PixelBuffer* p : {&short_buffer, &huge}) EXPECT_FALSE(copy_image_to_clipboard(*p));
}

TEST(Screenshot, TheClipboardGetsThePictureOverWhite) {
  ASSERT_TRUE(copy_image_to_clipboard(draw::testing::block_picture()));
  auto image = platform::clipboard_image();
  // Two checks: the clipboard could be read, and it held an image.
  ASSERT_TRUE(image);
  ASSERT_TRUE(image->has_value());
  // The 6 x 4 picture was cropped to its visible 2 x 2 block, hence the four pixels below.
  EXPECT_EQ((*image)->width, 2u);
  // B, G, R: 0 + 127, 0 + 127, 100 + 127; opaque.
  EXPECT_EQ((*image)->bgra, (std::vector<uint8_t>{127, 127, 227, 255, 127, 127, 227, 255, 127, 127, 227, 255, 127, 127, 227, 255}));
}

TEST(Screenshot, CapturingEveryWindowWritesWhatIsShownAndSaysSo) {
  kavelune::testing::TempDir dir;
  testing::UiFixture f;
  f.send(command::CaptureAllWindows{dir.path().string()});
  f.pass();
  EXPECT_EQ(f.manager->toast()->tip().text(), "没有可见的 UI 窗口可截图");
  f.after(4000);  // the result toast is gone again, so it is not in the next capture

  CandidateView v;
  v.preedit = "ni";
  v.rows = {{.text = "你"}};
  v.caret_x = 200, v.caret_y = 300;
  f.send(command::UpdateCandidates{v});
  f.send(command::UpdateToolbar{ToolbarState{.chinese_mode = true, .icon_label = "中"}});
  f.pass();
  f.after(120);
  f.send(command::CaptureAllWindows{dir.path().string()});
  f.pass();
  size_t files = 0;
  // The stamp is not known here, so names are matched by prefix and the count shows that nothing
  // else was written.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.starts_with("candidate_") || name.starts_with("toolbar_")) << name;
    ++files;
  }
  EXPECT_EQ(files, 2u);
  EXPECT_EQ(f.manager->toast()->tip().text(), "已保存 2 张截图（候选已复制到剪贴板）\n" + dir.path().string());

  // No status tip was shown in this test, so the command must answer with the status wording, not
  // the tooltip one.
  f.send(command::CaptureStatusTip{dir.path().string()});
  f.pass();
  EXPECT_EQ(f.manager->toast()->tip().text(), "状态提示气泡未显示，无法截图");
}

TEST(Screenshot, StampsAreFifteenCharacters) {
  LocalTime t;
  // Single-digit fields show the padding: eight digits, an underscore and six digits.
  t.year = 2025, t.month = 3, t.day = 7, t.hour = 9, t.minute = 5, t.second = 1;
  EXPECT_EQ(screenshot_stamp(t), "20250307_090501");
}

}  // namespace
}  // namespace kavelune::ui
