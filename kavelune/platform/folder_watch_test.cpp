#include "kavelune/platform/folder_watch.h"

#include <gtest/gtest.h>

#include <fstream>

#include "kavelune/platform/file_update.h"
#include "kavelune/platform/platform_testing.h"

namespace kavelune::platform {
namespace {

using namespace std::chrono_literals;

TEST(FolderWatch, WakesForAReplacedFileAndTimesOutWhenQuiet) {
  testing::TempDir dir;
  auto watch = FolderWatch::open(dir.path());
  ASSERT_TRUE(watch) << watch.error().message;
  EXPECT_FALSE((*watch)->wait(50ms));
  // The way the service and editors save: a temporary beside the file, renamed over it.
  testing::write_text(dir.path() / "config.toml.tmp", "a = 1\n");
  ASSERT_TRUE(move_over(dir.path() / "config.toml.tmp", dir.path() / "config.toml"));
  EXPECT_TRUE((*watch)->wait(5s));
  // Drained: nothing more is pending once the change was seen (a spurious wake is allowed, a
  // second real one would need another change).
  (void)(*watch)->wait(100ms);
  EXPECT_FALSE((*watch)->wait(100ms));
}

TEST(FolderWatch, AMissingFolderCannotBeWatched) {
  testing::TempDir dir;
  EXPECT_FALSE(FolderWatch::open(dir.path() / "absent"));
}

}  // namespace
}  // namespace kavelune::platform
