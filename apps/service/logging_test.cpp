/*
 * Checks the pure choices of directive and limits, then single looks of the lost-line watch
 * against a temporary folder, without installing the logger or starting the thread.
 */
#include "apps/service/logging.h"

#include <gtest/gtest.h>

#include "apps/service/service_testing.h"

namespace kavelune::service {
namespace {

TEST(LogDirective, EnvironmentThenConfigurationThenInfo) {
  struct Case {
    std::optional<std::string> env;
    std::string_view level;
    std::string_view want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {std::nullopt, "", "info"},
           {std::nullopt, "debug", "debug"},
           {"", "warn", "warn"},  // set but empty counts as unset
           {"kavelune_input=trace", "debug", "kavelune_input=trace"},
       }) {
    EXPECT_EQ(choose_log_directive(c.env, c.level), c.want) << c.level;
  }
}

TEST(LogFileLimits, ZeroMegabytesIsOneAndZeroFilesKeepsNone) {
  EXPECT_EQ(log_file_limits({.log_max_size_mb = 0, .log_max_files = 0}).max_bytes, 1024u * 1024u);
  EXPECT_EQ(log_file_limits({.log_max_size_mb = 0, .log_max_files = 0}).max_files, 0u);
  // An untouched configuration stands for 10 MiB.
  EXPECT_EQ(log_file_limits({}).max_bytes, 10u * 1024u * 1024u);
  // The largest setting is clamped to 2^40 MiB, so the product does not wrap around to a small
  // limit.
  EXPECT_EQ(log_file_limits({.log_max_size_mb = UINT64_MAX}).max_bytes, (uint64_t{1} << 40) * 1024u * 1024u);
}

TEST(LostLogLines, ReportedOnlyWhenTheCountMoves) {
  kavelune::testing::TempDir dir;
  const auto stage = dir / "startup_stage.log";
  log::Stats stats;
  EXPECT_EQ(report_lost_log_lines(stats, 0, dir.path()), 0u);
  // A count that has not moved must not even create the stage log.
  EXPECT_FALSE(std::filesystem::exists(stage));
  // Dropped and unwritten lines are added together: 3 + 2 = 5.
  stats.dropped += 3;
  stats.unwritten += 2;
  EXPECT_EQ(report_lost_log_lines(stats, 0, dir.path()), 5u);
  // Passing the last result back in, as the watch thread does, makes this look silent.
  EXPECT_EQ(report_lost_log_lines(stats, 5, dir.path()), 5u);
  const std::string text = testing::read_text(stage);
  EXPECT_NE(text.find(" LOG-DROPPED lines=5 (主日志已丢日志，其后内容不可信)\n"), std::string::npos) << text;
  // Searches on from just past the first match, so a second report anywhere in the file fails the
  // test.
  EXPECT_EQ(text.find("LOG-DROPPED", text.find("LOG-DROPPED") + 1), std::string::npos) << text;
}

TEST(LostLogLines, GoToTheErrorStreamWhenTheStageLogCannotBeWritten) {
  kavelune::testing::TempDir dir;
  log::Stats stats;
  stats.unwritten += 4;
  ::testing::internal::CaptureStderr();
  // The folder does not exist, which makes the stage log unwritable; the count is still returned.
  EXPECT_EQ(report_lost_log_lines(stats, 0, dir / "missing"), 4u);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("LOG-DROPPED lines=4 (主日志已丢日志，其后内容不可信)"), std::string::npos) << err;
  // Reporting must not create the folder as a side effect.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
}  // namespace kavelune::service
