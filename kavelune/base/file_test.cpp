/*
 * Runs the replace, create and read functions on real files, with a temporary folder for each
 * test. The checks cover what is left on disk as well as the returned Result: a refused write must
 * leave the earlier contents readable, and entries that hold a temporary's name must survive.
 */
#include "kavelune/base/file.h"

#include <gtest/gtest.h>

#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"

namespace kavelune {
namespace {

TEST(ReplaceFile, WritesNewAndReplacesExistingWithoutLeavingTemporary) {
  testing::TempDir dir;
  // A name outside ASCII also exercises the path conversion on the way to the system calls.
  const auto target = dir.path() / path_from_utf8("配置.toml");
  ASSERT_TRUE(replace_file(target, "a = 1\n"));
  EXPECT_EQ(read_file(target).value(), "a = 1\n");
  // The length is given because a bare literal would end at the NUL: six bytes of "b = 2\n", the
  // NUL and the "x" make 8.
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
  // Making the temporary is the first step to fail, so the message carries its name.
  EXPECT_NE(result.error().message.find("config.toml.tmp"), std::string::npos) << result.error().message;
}

// Whatever stands at the temporary's name (a stale temporary, a folder) is neither opened nor
// removed: the next free name is taken, and with none left the write fails naming the target.
TEST(ReplaceFile, PassesOverEntriesAtTheTemporarysName) {
  testing::TempDir dir;
  const auto target = dir.path() / "a.toml";
  testing::write_text(dir.path() / "a.toml.tmp", "stale");
  // With the plain name and number 1 both taken, the write goes through "a.toml.2.tmp", which must
  // be gone after the move.
  std::filesystem::create_directories(dir.path() / "a.toml.1.tmp");
  ASSERT_TRUE(replace_file(target, "new"));
  EXPECT_EQ(read_file(target).value(), "new");
  EXPECT_EQ(read_file(dir.path() / "a.toml.tmp").value(), "stale");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a.toml.1.tmp"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.toml.2.tmp"));
  // Fills numbers 2 to 16; with the folder at 1 that makes the 16 numbered names in the message,
  // besides the plain one.
  for (int n = 2; n <= 16; ++n) testing::write_text(dir.path() / ("a.toml." + std::to_string(n) + ".tmp"), "");
  auto full = replace_file(target, "newer");
  ASSERT_FALSE(full);
  EXPECT_NE(full.error().message.find("a.toml.tmp: it and 16 other temporaries beside it exist"), std::string::npos)
      << full.error().message;
  EXPECT_EQ(read_file(target).value(), "new");
}

TEST(WriteFileSynced, RefusesWhatAlreadyStandsThere) {
  testing::TempDir dir;
  const auto path = dir.path() / "journal";
  ASSERT_TRUE(write_file_synced(path, "one"));
  EXPECT_FALSE(write_file_synced(path, "two"));
  EXPECT_EQ(read_file(path).value(), "one");
}

TEST(ReadFile, NamesThePathOfAMissingFile) {
  testing::TempDir dir;
  auto result = read_file(dir.path() / "nothing.txt");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("nothing.txt"), std::string::npos);
}

}  // namespace
}  // namespace kavelune
