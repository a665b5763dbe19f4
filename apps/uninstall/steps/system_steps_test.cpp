#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/uninstall/steps/step.h"
#include "apps/uninstall/uninstall_testing.h"

namespace kavelune::uninstall {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using platform::RegistryRoot;
using testing::FakeMachine;
using testing::RecordingReporter;

struct StepRun {
  Result<void> result;
  std::vector<std::string> warnings;
};

StepRun run_step(const UninstallStep& step, const UninstallOptions& options = {}) {
  StepRun run;
  RecordingReporter reporter;
  StepProgress progress(run.warnings, reporter);
  run.result = step.run(StepEnv{{}, &options}, progress);
  return run;
}

TEST(PrepareEnvironment, SetsTheMarkerThatClearingRemoves) {
  FakeMachine m;
  m.processes.processes[777] = {"uninstall.exe", 133000000000000000ull};
  ASSERT_TRUE(run_step(*make_prepare_environment_step()).result);
  EXPECT_EQ(reg_read_string(RegistryRoot::LocalMachine, "Software\\Kv", "InstallerRunning"), "1");
  EXPECT_EQ(reg_read_string(RegistryRoot::LocalMachine, "Software\\Kv", "InstallerRunningOwner"),
            "777|133000000000000000");
  clear_installer_running();
  EXPECT_FALSE(reg_read_string(RegistryRoot::LocalMachine, "Software\\Kv", "InstallerRunning"));
  EXPECT_TRUE(m.registry.key_exists(RegistryRoot::LocalMachine, "Software\\Kv"));

  m.registry.deny_writes(RegistryRoot::LocalMachine, "Software\\Kv");
  EXPECT_THAT(run_step(*make_prepare_environment_step()).result.error().message,
              HasSubstr("Failed to create app key: "));
}

TEST(StopProcesses, EndsTheProductsProcessesWithinFourPasses) {
  FakeMachine m(std::string(FakeMachine::kMinimalManifest).replace(
      FakeMachine::kMinimalManifest.find("main_exe"), 0, "process_names = [\"KvInput\", \"kv_helper\"]\n"));
  m.processes.processes[10] = {"KVINPUT.EXE"};
  m.processes.processes[11] = {"notepad.exe"};
  m.processes.processes[12] = {"kv_helper.exe", 0, 99};  // survives every termination
  const StepRun run = run_step(*make_stop_processes_step());
  EXPECT_EQ(run.result.error().message, "以下进程未能终止: kv_helper.exe");
  EXPECT_TRUE(m.processes.processes.contains(11));
  EXPECT_FALSE(m.processes.processes.contains(10));
  EXPECT_EQ(m.sleeps.size(), 4u);
  ASSERT_EQ(m.runs.size(), 4u);
  EXPECT_EQ(m.runs[0].args.back(),
            "Get-Process -Name 'kvinput','kv_helper' -ErrorAction SilentlyContinue | Stop-Process -Force -ErrorAction "
            "SilentlyContinue");
  EXPECT_EQ(m.runs[1].args.back().find("'kvinput'"), std::string::npos);
  EXPECT_EQ(m.runs[0].program.filename(), "powershell.exe");  // by its full system path
}

TEST(StopProcesses, NothingToDoWithoutNames) {
  FakeMachine m;
  m.processes.processes[10] = {"kv.exe"};
  EXPECT_TRUE(run_step(*make_stop_processes_step()).result);
  EXPECT_TRUE(m.runs.empty());
  EXPECT_TRUE(m.sleeps.empty());
}

TEST(RegistrySteps, RemoveTheEntryAndTheKey) {
  FakeMachine m;
  // A second run: the entry is gone (quiet), the key is re-created by step 1 and goes again.
  EXPECT_TRUE(run_step(*make_remove_uninstall_entry_step()).result);
  EXPECT_THAT(run_step(*make_remove_app_key_step()).result.error().message, HasSubstr("Failed to remove app key: "));
  m.set_string(RegistryRoot::LocalMachine, meta::uninstall_key_path() + "\\sub", "v", "x");
  m.set_string(RegistryRoot::LocalMachine, "Software\\Kv\\sub", "Receipt", "x");
  m.set_string(RegistryRoot::LocalMachine, "Software\\Kv2", "keep", "x");
  EXPECT_TRUE(run_step(*make_remove_uninstall_entry_step()).result);
  EXPECT_TRUE(run_step(*make_remove_app_key_step()).result);
  EXPECT_FALSE(m.registry.key_exists(RegistryRoot::LocalMachine, meta::uninstall_key_path()));
  EXPECT_FALSE(m.registry.key_exists(RegistryRoot::LocalMachine, "Software\\Kv"));
  EXPECT_TRUE(m.registry.key_exists(RegistryRoot::LocalMachine, "Software\\Kv2"));
}

TEST(RegReadString, AcceptsTheTextKindsOnly) {
  FakeMachine m;
  m.registry.create_key(RegistryRoot::LocalMachine, "K");
  std::string multi = platform::registry_string_bytes("a");
  multi += platform::registry_string_bytes("b") + std::string(2, '\0');
  m.registry.set_value(RegistryRoot::LocalMachine, "K", "multi", {platform::kRegMultiSz, multi});
  m.registry.set_value(RegistryRoot::LocalMachine, "K", "dword", {4, std::string(4, '\1')});
  m.registry.set_value(RegistryRoot::LocalMachine, "K", "odd", {platform::kRegSz, std::string("a\0b", 3)});
  EXPECT_EQ(reg_read_string(RegistryRoot::LocalMachine, "K", "multi"), "a\nb");
  EXPECT_EQ(reg_read_string(RegistryRoot::LocalMachine, "K", "dword").error(), platform::kErrorBadFileType);
  EXPECT_EQ(reg_read_string(RegistryRoot::LocalMachine, "K", "odd"), "a");
}

}  // namespace
}  // namespace kavelune::uninstall
