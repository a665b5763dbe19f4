#include "kavelune/platform/launch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "kavelune/base/test_dir.h"
#include "kavelune/platform/clipboard.h"

namespace kavelune::platform {
namespace {

namespace fs = std::filesystem;

// The started program runs on its own; wait a while for the file it writes.
std::string wait_for_file(const fs::path& path) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(path);
    std::string line;
    if (in && std::getline(in, line) && !line.empty()) return line;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

TEST(Launch, ShellCommandRunsInTheGivenDirectory) {
  kavelune::testing::TempDir dir;
  const fs::path work = dir.path() / "work dir";
  fs::create_directories(work);
  ASSERT_TRUE(launch_shell_command("echo ran> \"out file.txt\"", work.string()));
  EXPECT_EQ(wait_for_file(work / "out file.txt").substr(0, 3), "ran");

  auto shell = system_shell_path();
  ASSERT_TRUE(shell);
  EXPECT_TRUE(shell->is_absolute()) << shell->string();
#ifdef _WIN32
  EXPECT_EQ(shell->filename(), "cmd.exe");
#endif
}

TEST(Launch, FailuresAreReported) {
  kavelune::testing::TempDir dir;
  EXPECT_FALSE(launch_detached(dir.path() / "missing-program.exe", {}, ""));
  EXPECT_FALSE(launch_shell_command("echo x", (dir.path() / "no such dir").string()));
}

TEST(Launch, PlainDirectories) {
  kavelune::testing::TempDir dir;
  const fs::path sub = dir.path() / "sub";
  fs::create_directories(sub);
  std::ofstream(dir.path() / "file.txt") << "x";
  EXPECT_TRUE(is_plain_directory(sub));
  EXPECT_FALSE(is_plain_directory(dir.path() / "file.txt"));
  EXPECT_FALSE(is_plain_directory(dir.path() / "missing"));
  std::error_code ec;
  fs::create_directory_symlink(sub, dir.path() / "link", ec);
  if (ec) GTEST_SKIP() << "no directory links here: " << ec.message();
  EXPECT_FALSE(is_plain_directory(dir.path() / "link"));
}

TEST(Clipboard, TextRoundTrip) {
  if (!set_clipboard_text("剪贴 board\r\nline")) GTEST_SKIP() << "no clipboard in this session";
  EXPECT_EQ(clipboard_text().value_or("?"), "剪贴 board\r\nline");
  ASSERT_TRUE(set_clipboard_text(""));
  EXPECT_EQ(clipboard_text().value_or("?"), "剪贴 board\r\nline") << "an empty text leaves the clipboard alone";
}

}  // namespace
}  // namespace kavelune::platform
