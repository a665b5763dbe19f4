/*
 * Runs move_over on small files in a temporary folder of each test's own, with the target present,
 * the target absent and the source absent, then reads back what is left at the paths.
 */
#include "kavelune/platform/file_update.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kavelune/base/utf8.h"
#include "kavelune/platform/platform_testing.h"

namespace kavelune::platform {
namespace {

using ::testing::HasSubstr;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Chinese names: a call through the ANSI code page would not find these files.
TEST(MoveOver, ReplacesExistingTarget) {
  TempDir dir;
  const auto from = dir.path() / path_from_utf8("新配置.toml");
  const auto to = dir.path() / path_from_utf8("配置.toml");
  write_text(from, "new");
  // Longer than the new text on purpose: writing "new" over it in place without truncating would
  // leave a tail, which the exact comparison below catches.
  write_text(to, "old contents, longer than the new");
  const Result<void> replaced = move_over(from, to);
  ASSERT_TRUE(replaced) << replaced.error().message;
  EXPECT_EQ(read_text(to), "new");
  // Tells a move from a copy, which would pass the content check too.
  EXPECT_FALSE(std::filesystem::exists(from));
}

TEST(MoveOver, CreatesMissingTarget) {
  TempDir dir;
  const auto from = dir.path() / "a.tmp";
  const auto to = dir.path() / "a";
  write_text(from, "new");
  const Result<void> replaced = move_over(from, to);
  ASSERT_TRUE(replaced) << replaced.error().message;
  EXPECT_EQ(read_text(to), "new");
  EXPECT_FALSE(std::filesystem::exists(from));
}

TEST(MoveOver, MissingSourceFailsNamingBothPathsAndKeepsTarget) {
  TempDir dir;
  const auto from = dir.path() / path_from_utf8("不在.tmp");
  const auto to = dir.path() / path_from_utf8("目标");
  write_text(to, "kept");
  const Result<void> replaced = move_over(from, to);
  ASSERT_FALSE(replaced);
  EXPECT_THAT(replaced.error().message, HasSubstr(path_to_utf8(from)));
  EXPECT_THAT(replaced.error().message, HasSubstr(path_to_utf8(to)));
  // The system's reason follows the last path.
  const std::string& message = replaced.error().message;
  // Needs at least three bytes after the last mention of `from`, so a bare separator such as ": "
  // is not enough: a 40-byte path found at 60 needs a message of 103 bytes or more.
  EXPECT_GT(message.size(), message.rfind(path_to_utf8(from)) + path_to_utf8(from).size() + 2) << message;
  EXPECT_EQ(read_text(to), "kept");
}

}  // namespace
}  // namespace kavelune::platform
