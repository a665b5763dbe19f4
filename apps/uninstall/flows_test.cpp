#include "apps/uninstall/flows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/uninstall/log.h"
#include "apps/uninstall/safety.h"
#include "apps/uninstall/self_delete.h"
#include "apps/uninstall/uninstall_testing.h"
#include "kavelune/base/debug_quote.h"

namespace kavelune::uninstall {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using platform::RegistryRoot;
using testing::FakeMachine;

std::vector<std::string> log_texts(const fs::path& log) {
  std::vector<std::string> out;
  std::istringstream in(FakeMachine::read(log));
  for (std::string line; std::getline(in, line);) out.push_back(line.size() > 11 ? line.substr(11) : line);
  return out;
}

// An installed product: its folder, entry, key with a receipt, a shortcut.
struct Installed {
  explicit Installed(FakeMachine& m) : dir(m.root() / "Program Files" / "Kv") {
    FakeMachine::write(dir / "uninstall.exe");
    FakeMachine::write(dir / "kv.exe");
    FakeMachine::write(dir / "data" / "table.bin");
    m.set_string(RegistryRoot::LocalMachine, meta::uninstall_key_path(), "InstallLocation", FakeMachine::text(dir));
    m.set_string(RegistryRoot::LocalMachine, "Software\\Kv", "Receipt", "");
    m.exe = dir / "uninstall.exe";
  }
  fs::path dir;
};

TEST(SilentUninstall, ACleanRunLogsEndsWithZeroAndStartsSelfDeletion) {
  FakeMachine m;
  Installed installed(m);
  std::optional<uint32_t> exited;
  set_exit_for_test([&](uint32_t code) { exited = code; });
  EXPECT_EQ(silent_uninstall(false), 0);
  set_exit_for_test([](uint32_t code) { std::exit(static_cast<int>(code)); });
  const fs::path log = path_from_utf8(m.env["TEMP"]) / "Kv-uninstall.log";
  EXPECT_THAT(log_texts(log), ElementsAre("=== 卸载开始 ===", "安装目录: " + debug_quoted(FakeMachine::text(installed.dir)),
                                          "=== 卸载完成 ==="));
  EXPECT_FALSE(m.registry.key_exists(RegistryRoot::LocalMachine, "Software\\Kv"));
  EXPECT_FALSE(m.registry.key_exists(RegistryRoot::LocalMachine, meta::uninstall_key_path()));
  // Linux let step 5 delete the program's own file (Windows keeps a running one), so the copy
  // cannot be made: the launch is tried, logged, and the run ends normally.
  EXPECT_FALSE(exited);
  const std::string args_log = FakeMachine::read(path_from_utf8(m.env["TEMP"]) / "kavelune_installer_args.log");
  EXPECT_THAT(args_log, HasSubstr("self-delete: 触发失败 —— 复制到临时目录失败 "));
  EXPECT_THAT(args_log, ::testing::Not(HasSubstr("uninstall: ")));
}

TEST(SilentUninstall, WarningsAndTheRebootListShowInTheLogsAndTheExitCode) {
  FakeMachine m;
  Installed installed(m);
  m.set_string(RegistryRoot::LocalMachine, "Software\\Kv", "Receipt", "[[entries]]\naction = 'nope'\n");
  schedule_removal_at_reboot(installed.dir / "kv.dll.old_00000001");
  FakeMachine::write(path_from_utf8(m.env["TEMP"]) / "Kv-uninstall.log", "[00:00:00] earlier run\n");
  EXPECT_EQ(silent_uninstall(true), 3010);
  const std::vector<std::string> lines = log_texts(path_from_utf8(m.env["TEMP"]) / "Kv-uninstall.log");
  EXPECT_EQ(lines.front(), "earlier run");
  EXPECT_THAT(lines, ::testing::Contains(HasSubstr("ERROR: 正在撤销系统更改...: ")).Times(0));
  EXPECT_THAT(lines, ::testing::Contains(::testing::StartsWith("ERROR: 安装回执损坏，无法撤销系统更改（可能有残留）: ")));
  EXPECT_EQ(lines[lines.size() - 2], "部分文件被占用，已排入重启清理队列");
  EXPECT_EQ(lines.back(), "=== 卸载完成，但有项目未能清除 ===");
  const std::string args_log = FakeMachine::read(path_from_utf8(m.env["TEMP"]) / "kavelune_installer_args.log");
  EXPECT_THAT(args_log, HasSubstr("uninstall: residue=1 log="));
  EXPECT_THAT(args_log, HasSubstr("uninstall: exit=3010 reboot_required 1 个文件待重启后清理\n"));
  EXPECT_TRUE(m.started.empty());  // no self-deletion with warnings
}

TEST(UiWorker, SendsStatusThenOneFinished) {
  FakeMachine m;
  Installed installed(m);
  std::vector<UiMsg> got;
  UninstallOptions options;
  options.install_dir = installed.dir;
  ui_worker_main({[&](UiMsg msg) {
                    got.push_back(std::move(msg));
                    return true;
                  },
                  options});
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(std::get<UiStatus>(got[0]).text, "正在准备卸载环境...");
  const auto& finished = std::get<UiFinished>(got.back());
  EXPECT_TRUE(finished.clean);
  EXPECT_FALSE(finished.reboot);
  EXPECT_EQ(finished.summary, "");
  EXPECT_THAT(FakeMachine::read(path_from_utf8(m.env["TEMP"]) / "Kv-uninstall.log"), HasSubstr("] [7/7] 正在清理注册表...\n"));
}

TEST(UiWorker, DeletesTheDataFolderItWasGivenAndLogsTheResidue) {
  // The folder the window showed, though the data-directory file now names another.
  FakeMachine m("[app]\nid = \"Kv\"\ndisplay_name = \"Kv Input\"\nversion = \"1.0\"\npublisher = \"P\"\n"
                "main_exe = \"kv.exe\"\n[datadir]\n");
  Installed installed(m);
  m.set_string(RegistryRoot::LocalMachine, "Software\\Kv", "Receipt", "[[entries]]\naction = 'nope'\n");
  const fs::path shown = path_from_utf8(m.env["APPDATA"]) / "Kv";
  const fs::path named = m.root() / "Other" / "Kv";
  FakeMachine::write(shown / "user.toml");
  FakeMachine::write(named / "user.toml");
  FakeMachine::write(path_from_utf8(m.env["LOCALAPPDATA"]) / "Kv" / "datadir.conf", FakeMachine::text(named));
  UninstallOptions options;
  options.install_dir = installed.dir;
  options.delete_user_data = true;
  options.backup_to_desktop = false;
  options.data_dir = shown;
  std::optional<UiFinished> finished;
  ui_worker_main({[&](UiMsg msg) {
                    if (auto* f = std::get_if<UiFinished>(&msg)) finished = *f;
                    return true;
                  },
                  options});
  EXPECT_FALSE(fs::exists(shown));
  EXPECT_TRUE(fs::exists(named / "user.toml"));
  ASSERT_TRUE(finished);
  EXPECT_FALSE(finished->clean);
  const std::string args_log = FakeMachine::read(path_from_utf8(m.env["TEMP"]) / "kavelune_installer_args.log");
  EXPECT_THAT(args_log, HasSubstr("uninstall: residue=1 log="));
  EXPECT_THAT(args_log, ::testing::Not(HasSubstr("uninstall: exit=")));  // the window ends the process later
}

// A copy of the uninstaller in an ordinary folder of the user's, with no uninstall entry: the
// folder is no installation, so the run leaves it and the user's files whole.
TEST(SilentUninstall, ACopyInAUsersFolderLeavesTheFolderWhole) {
  FakeMachine m;
  const fs::path folder = path_from_utf8(m.env["USERPROFILE"]) / "Stuff";
  FakeMachine::write(folder / "uninstall.exe");
  FakeMachine::write(folder / "notes.txt", "mine");
  FakeMachine::write(folder / "photo.jpg", "mine");
  m.exe = folder / "uninstall.exe";
  ASSERT_FALSE(folder_safety_problem(folder)) << "an unprotected folder";
  EXPECT_EQ(silent_uninstall(false), 0);
  EXPECT_EQ(FakeMachine::read(folder / "notes.txt"), "mine");
  EXPECT_EQ(FakeMachine::read(folder / "photo.jpg"), "mine");
  EXPECT_TRUE(fs::exists(folder / "uninstall.exe"));
  EXPECT_TRUE(m.started.empty()) << "no self-deletion copy";
  const std::string args_log = FakeMachine::read(path_from_utf8(m.env["TEMP"]) / "kavelune_installer_args.log");
  EXPECT_THAT(args_log, HasSubstr("本程序所在目录不是安装目录（没有主程序 kv.exe），不作安装目录: " + FakeMachine::text(folder)));
}

TEST(ArgsLog, MovesAsideWhenFullAndKeepsOneOlderFile) {
  FakeMachine m;
  const fs::path log = args_log_path();
  const fs::path older = path_from_utf8(FakeMachine::text(log) + ".1");
  FakeMachine::write(older, "oldest");
  const std::string full(kArgsLogCap - 4, 'x');
  FakeMachine::write(log, full);
  args_log("abc");  // fits: four bytes with the line feed
  EXPECT_EQ(FakeMachine::read(log), full + "abc\n");
  args_log("next");
  EXPECT_EQ(FakeMachine::read(log), "next\n");
  EXPECT_EQ(FakeMachine::read(older), full + "abc\n");
}

TEST(UiSummary, ShowsTwoWarningsAndCountsTheRest) {
  EXPECT_EQ(ui_summary({}, "L"), "");
  EXPECT_EQ(ui_summary({"a"}, "L"), "· a\n\n完整记录：L");
  EXPECT_EQ(ui_summary({"a", "b", "c"}, "L"), "· a\n· b\n· 另有 1 项，详见日志\n\n完整记录：L");
}

TEST(UninstallLog, LinesCarryTheUtcTimeOfDay) {
  EXPECT_EQ(log_line_text(86400 + 3 * 3600 + 4 * 60 + 5, "x"), "[03:04:05] x\n");
  EXPECT_EQ(log_line_text(-5, "x"), "[00:00:00] x\n");
}

}  // namespace
}  // namespace kavelune::uninstall
