#include "kavelune/coordinator/cmdhost/working_dir.h"

#include <gtest/gtest.h>

#include <fstream>

#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bridge/bridge_testing.h"

namespace kavelune::coordinator::cmdhost {
namespace {

namespace fs = std::filesystem;
using DirOutcome = WorkingDirOutcome;

platform::EnvReader profile(std::optional<std::string> value) {
  return [value](std::string_view name) -> Result<std::optional<std::string>> {
    if (name == "USERPROFILE") return value;
    return std::nullopt;
  };
}

TEST(WorkingDir, ChoosesTheNamedFolderThenTheTargetsThenTheProfile) {
  kavelune::testing::TempDir tmp;
  const fs::path bin = tmp.path() / "bin dir";
  fs::create_directories(bin);
  std::ofstream(bin / "tool.exe") << "x";
  const std::string bin_text = path_to_utf8(bin);
  const std::string tool = path_to_utf8(bin / "tool.exe");
  const std::string file = tool;
  const std::string home = "/home/someone";

  struct Case {
    std::string_view name;
    std::string target, requested;
    std::optional<std::string> profile;
    WorkingDir want;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {"named folder", tool, bin_text, home, {bin_text, DirOutcome::Resolved}, {}},
      {"blank request counts as none", tool, "   ", home, {bin_text, DirOutcome::Resolved}, {}},
      {"a file is not a folder", "", file, home, {home, DirOutcome::CwdInvalid},
       {"proc.run: cwd 不是存在的目录，已改用默认工作目录 " + home + "（cwd=" + file + "）"}},
      {"missing folder", "x", path_to_utf8(tmp.path() / "gone"), home, {home, DirOutcome::CwdInvalid}, {"*"}},
      {"web address", "https://example.com/a/b", "", home, {home, DirOutcome::Defaulted}, {}},
      {"bare program name", "notepad.exe", "", home, {home, DirOutcome::Defaulted}, {}},
      {"target in a missing folder", path_to_utf8(tmp.path() / "gone" / "x.exe"), "", home,
       {home, DirOutcome::Defaulted}, {}},
      {"empty target", "", "", home, {home, DirOutcome::Defaulted}, {}},
      {"no profile either", "", file, std::nullopt, {"", DirOutcome::Unresolved},
       {"proc.run: 定位不到默认工作目录，子进程将继承本进程当前目录（结果不确定）"}},
      {"empty profile", "notepad.exe", "", "", {"", DirOutcome::Unresolved}, {"*"}},
  };
  for (const Case& c : cases) {
    bridge::testing::LogCapture log;
    EXPECT_EQ(resolve_working_dir("proc.run", c.target, c.requested, profile(c.profile)), c.want) << c.name;
    const auto warnings = log.texts("WARN");
    ASSERT_EQ(warnings.size(), c.warnings.size()) << c.name;
    if (!c.warnings.empty() && c.warnings[0] != "*") { EXPECT_EQ(warnings, c.warnings) << c.name; }
  }
}

TEST(WorkingDir, LinkedFolderIsRefused) {
  kavelune::testing::TempDir tmp;
  fs::create_directories(tmp.path() / "real");
  std::error_code ec;
  fs::create_directory_symlink(tmp.path() / "real", tmp.path() / "link", ec);
  if (ec) GTEST_SKIP() << "no directory links here: " << ec.message();
  EXPECT_EQ(resolve_working_dir("open", "", path_to_utf8(tmp.path() / "link"), profile("P")),
            (WorkingDir{"P", DirOutcome::CwdInvalid}));
  EXPECT_EQ(resolve_working_dir("open", path_to_utf8(tmp.path() / "link" / "a.txt"), "", profile("P")),
            (WorkingDir{"P", DirOutcome::Defaulted}));
}

}  // namespace
}  // namespace kavelune::coordinator::cmdhost
