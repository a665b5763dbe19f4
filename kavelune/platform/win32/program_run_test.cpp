#include "kavelune/platform/program_run.h"

#include <chrono>

#include <gtest/gtest.h>

namespace kavelune::platform {
namespace {

using namespace std::chrono_literals;

Result<ProgramOutcome> run_cmd(const std::string& command, std::optional<std::chrono::milliseconds> limit) {
  auto cmd = system_program("cmd");
  if (!cmd) return std::unexpected(cmd.error());
  return run_program(*cmd, {"/c", command}, limit);
}

TEST(RunProgram, CapturesBothStreamsAndTheExitCode) {
  auto outcome = run_cmd("echo out& echo err 1>&2& exit /b 3", 30s);
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(outcome->standard_output.substr(0, 3), "out");
  EXPECT_EQ(outcome->standard_error.substr(0, 3), "err");
  EXPECT_EQ(outcome->exit_code, 3);
  EXPECT_FALSE(outcome->timed_out);
}

TEST(RunProgram, EndsWithTheChildAndAtTheLimit) {
  // The background ping inherits the output pipes and outlives cmd by seconds: the run must not
  // wait for it.
  const auto start = std::chrono::steady_clock::now();
  auto left_behind = run_cmd("start /b ping -n 9 127.0.0.1 >nul", 30s);
  ASSERT_TRUE(left_behind) << left_behind.error().message;
  EXPECT_FALSE(left_behind->timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);

  // The slow program is the child itself, so ending it at the limit leaves nothing behind (a
  // ping orphaned while cmd was ended during its start hung under Wine for minutes, holding the
  // test's output open).
  auto cmd = system_program("cmd");
  ASSERT_TRUE(cmd) << cmd.error().message;
  auto slow = run_program(cmd->parent_path() / "ping.exe", {"-n", "9", "127.0.0.1"}, 300ms);
  ASSERT_TRUE(slow) << slow.error().message;
  EXPECT_TRUE(slow->timed_out);
}

}  // namespace
}  // namespace kavelune::platform
