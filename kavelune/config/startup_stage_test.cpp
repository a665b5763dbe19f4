#include "kavelune/config/startup_stage.h"

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/platform/platform_testing.h"
#include "kavelune/platform/process.h"

namespace kavelune::config {
namespace {

namespace fs = std::filesystem;

// "2026-03-01 08:15:42.137 pid=<pid> <stage>", with any pid when `pid` is empty.
bool is_stage_line(std::string_view line, std::string_view pid, std::string_view stage) {
  constexpr std::string_view kShape = "####-##-## ##:##:##.### pid=";
  if (line.size() < kShape.size()) return false;
  for (size_t i = 0; i < kShape.size(); ++i) {
    const bool ok = kShape[i] == '#' ? line[i] >= '0' && line[i] <= '9' : line[i] == kShape[i];
    if (!ok) return false;
  }
  line.remove_prefix(kShape.size());
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos || blank == 0) return false;
  const std::string_view got_pid = line.substr(0, blank);
  if (!pid.empty() && got_pid != pid) return false;
  if (got_pid.find_first_not_of("0123456789") != std::string_view::npos) return false;
  return line.substr(blank + 1) == stage;
}

std::vector<std::string> lines_of(const fs::path& path) {
  std::istringstream in(read_file(path).value_or(""));
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(StartupStage, LineFormat) {
  const LocalTime t{.year = 2026, .month = 3, .day = 1, .hour = 8, .minute = 15, .second = 42, .millisecond = 7};
  EXPECT_EQ(format_startup_stage_line(t, 4242, "begin"), "2026-03-01 08:15:42.007 pid=4242 begin\n");
  EXPECT_EQ(format_startup_stage_line(t, 1, " a\nb "), "2026-03-01 08:15:42.007 pid=1  a\nb \n");

  kavelune::testing::TempDir tmp;
  write_startup_stage_to(tmp.path(), "singleton-ok");
  write_startup_stage_to(tmp.path(), "push-server-FAILED: 管道被占用");
  const std::vector<std::string> lines = lines_of(tmp / "startup_stage.log");
  ASSERT_EQ(lines.size(), 2u);
  const std::string pid = std::to_string(platform::current_process_id());
  EXPECT_TRUE(is_stage_line(lines[0], pid, "singleton-ok")) << lines[0];
  EXPECT_TRUE(is_stage_line(lines[1], pid, "push-server-FAILED: 管道被占用")) << lines[1];
}

TEST(StartupStage, StartsAgainPastOneMebibyte) {
  kavelune::testing::TempDir tmp;
  const fs::path file = tmp / "startup_stage.log";
  {
    std::ofstream out(file, std::ios::binary);
    out << std::string(kStartupStageLogLimit, 'x');
  }
  write_startup_stage_to(tmp.path(), "kept");
  const uintmax_t grown = fs::file_size(file);
  EXPECT_GT(grown, kStartupStageLogLimit);  // exactly the limit stays and is appended to
  write_startup_stage_to(tmp.path(), "fresh");
  const std::vector<std::string> lines = lines_of(file);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(" fresh")) << lines[0];
}

// The logs folder is the user's: a link of any kind at the file's name, small or past the limit
// (and so deleted), is removed as a link or left, and no line goes through it.
TEST(StartupStage, NeverWritesOrDeletesThroughALink) {
  using platform::testing::LinkRow;
  for (const LinkRow row : platform::testing::kLinkRows) {
    for (const bool past_limit : {false, true}) {
      SCOPED_TRACE(std::string(platform::testing::row_name(row)) + (past_limit ? ", past the limit" : ""));
      kavelune::testing::TempDir tmp;
      platform::testing::LinkScene scene(row, tmp / "logs" / "startup_stage.log", tmp / "outside");
      if (row == LinkRow::Junction && !scene.made()) continue;  // none on POSIX or Wine 8
      ASSERT_TRUE(scene.made());
      if (past_limit) scene.add_outside("file.txt", std::string(kStartupStageLogLimit + 1, 'x'));
      const bool written = append_startup_stage_to(tmp / "logs", "begin");
      EXPECT_TRUE(scene.outside_untouched());
      if (platform::entry_kind(scene.entry()) == platform::EntryKind::File) {
        EXPECT_TRUE(written);  // the link went; a fresh file took its name
        EXPECT_TRUE(read_file(scene.entry()).value().ends_with(" begin\n"));
      } else {
        EXPECT_FALSE(written);
      }
    }
  }
}

TEST(StartupStage, MissingFolderLosesTheLineQuietly) {
  kavelune::testing::TempDir tmp;
  write_startup_stage_to(tmp / "logs", "begin");
  EXPECT_FALSE(fs::exists(tmp / "logs"));
  write_startup_stage_to(std::nullopt, "begin");
}

TEST(StartupStage, ConcurrentWritersKeepWholeLines) {
  kavelune::testing::TempDir tmp;
  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      for (int j = 0; j < 25; ++j) write_startup_stage_to(tmp.path(), "stage-" + std::to_string(i));
    });
  }
  threads.clear();
  const std::vector<std::string> lines = lines_of(tmp / "startup_stage.log");
  ASSERT_EQ(lines.size(), 100u);
  std::vector<int> per_thread(4);
  for (const std::string& l : lines) {
    const char thread = l.empty() ? '?' : l.back();
    EXPECT_TRUE(thread >= '0' && thread <= '3' && is_stage_line(l, "", std::string("stage-") + thread)) << l;
    if (thread >= '0' && thread <= '3') ++per_thread[thread - '0'];
  }
  EXPECT_EQ(per_thread, (std::vector<int>{25, 25, 25, 25}));
}

}  // namespace
}  // namespace kavelune::config
