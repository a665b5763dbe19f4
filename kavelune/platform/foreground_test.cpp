#include "kavelune/platform/foreground.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kavelune/base/utf8.h"
#include "kavelune/platform/process.h"
#include "kavelune/platform/process_info.h"

namespace kavelune::platform {
namespace {

TEST(ProcessImageName, IsTheProgramFileNameOrEmpty) {
  const auto own = executable_path();
  ASSERT_TRUE(own);
  EXPECT_EQ(process_image_name(current_process_id()), path_to_utf8(own->filename()));
  EXPECT_EQ(process_image_name(0), "");
  EXPECT_EQ(process_image_name(0x7FFFFFF0u), "");  // far above any real process id
}

TEST(ForegroundQueries, AnswersWithoutAWindowAreUnknownOrSafe) {
  const auto desktop = system_foreground_queries();
  ASSERT_TRUE(desktop);
  // No window named: nothing is known about it.
  EXPECT_EQ(desktop->window_process_id(0), 0u);
  EXPECT_EQ(desktop->window_rect(0), std::nullopt);
  EXPECT_EQ(desktop->window_class_name(0), "");
  // A DPI, where one is known, is a real one.
  if (auto dpi = desktop->monitor_dpi_at(0, 0)) {
    EXPECT_GE(*dpi, 48u);
  }
#ifndef _WIN32
  EXPECT_EQ(desktop->foreground_window(), 0u);
  EXPECT_EQ(desktop->user_notification_state(), std::nullopt);
#else
  // The desktop window always exists and belongs to some process.
  const WindowId root = desktop->desktop_window();
  EXPECT_NE(root, 0u);
  if (auto rect = desktop->window_rect(root)) {
    EXPECT_GT(rect->right, rect->left);
  }
#endif
}

}  // namespace
}  // namespace kavelune::platform
