#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/uninstall/steps/step.h"
#include "apps/uninstall/uninstall_testing.h"

namespace kavelune::uninstall {
namespace {

using ::testing::ElementsAre;
using testing::FakeMachine;
using testing::RecordingReporter;

class ScriptedStep final : public UninstallStep {
 public:
  ScriptedStep(std::string name, std::optional<std::string> failure, bool fatal = false)
      : name_(std::move(name)), failure_(std::move(failure)), fatal_(fatal) {}
  std::string name() const override { return name_; }
  Result<void> run(const StepEnv&, StepProgress& progress) const override {
    progress.report_detail("ran " + name_);
    if (failure_) return fail("{}", *failure_);
    return {};
  }
  bool is_fatal() const override { return fatal_; }

 private:
  std::string name_;
  std::optional<std::string> failure_;
  bool fatal_;
};

TEST(RunSteps, RunsInOrderTurnsFailuresIntoWarningsAndReportsTheRebootList) {
  FakeMachine m;
  Steps steps;
  steps.push_back(std::make_unique<ScriptedStep>("a", std::nullopt));
  steps.push_back(std::make_unique<ScriptedStep>("b", "broke"));
  steps.push_back(std::make_unique<ScriptedStep>("c", std::nullopt));
  schedule_removal_at_reboot(path_from_utf8("C:\\P\\x.dll.old_00000001"));
  std::vector<std::string> warnings;
  RecordingReporter reporter;
  StepProgress progress(warnings, reporter);
  UninstallOptions options;
  auto outcome = run_steps(steps, StepEnv{{}, &options}, progress);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->reboot_needed);
  EXPECT_THAT(warnings, ElementsAre("b: broke"));
  EXPECT_THAT(reporter.lines, ElementsAre("step 0/3 a", "detail ran a", "step 1/3 b", "detail ran b", "warning b: broke",
                                          "step 2/3 c", "detail ran c", "detail 待重启清理：1 个文件待重启后清理",
                                          "detail   已排队 C:\\P\\x.dll.old_00000001"));
}

TEST(RunSteps, AFatalStepStopsTheRun) {
  FakeMachine m;
  Steps steps;
  steps.push_back(std::make_unique<ScriptedStep>("a", "gone", true));
  steps.push_back(std::make_unique<ScriptedStep>("b", std::nullopt));
  std::vector<std::string> warnings;
  RecordingReporter reporter;
  StepProgress progress(warnings, reporter);
  UninstallOptions options;
  auto outcome = run_steps(steps, StepEnv{{}, &options}, progress);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message, "gone");
  EXPECT_EQ(reporter.lines.size(), 2u);
}

TEST(DefaultSteps, AreTheSevenInOrder) {
  std::vector<std::string> names;
  for (const auto& step : default_steps()) names.push_back(step->name());
  EXPECT_THAT(names, ElementsAre("正在准备卸载环境...", "正在停止进程...", "正在撤销系统更改...", "正在移除应用列表条目...",
                                 "正在删除程序文件...", "正在清理用户数据...", "正在清理注册表..."));
}

}  // namespace
}  // namespace kavelune::uninstall
