#include "kavelune/base/file.h"

#include <gtest/gtest.h>

#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"

namespace kavelune {
namespace {

TEST(ReplaceFile, WritesNewAndReplacesExistingWithoutLeavingTemporary) {
  testing::TempDir dir;
  const auto target = dir.path() / path_from_utf8("配置.toml");
  ASSERT_TRUE(replace_file(target, "a = 1\n"));
  EXPECT_EQ(read_file(target).value(), "a = 1\n");
  ASSERT_TRUE(replace_file(target, std::string("b = 2\n\0x", 8)));
  EXPECT_EQ(read_file(target).value(), std::string("b = 2\n\0x", 8));
  auto temp = target;
  temp += ".tmp";
  EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST(ReplaceFile, FailsCleanlyWhenTheFolderIsMissing) {
  testing::TempDir dir;
  const auto target = dir.path() / "missing" / "config.toml";
  auto result = replace_file(target, "x");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("config.toml.tmp"), std::string::npos) << result.error().message;
}

TEST(ReadFile, NamesThePathOfAMissingFile) {
  testing::TempDir dir;
  auto result = read_file(dir.path() / "nothing.txt");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("nothing.txt"), std::string::npos);
}

}  // namespace
}  // namespace kavelune
