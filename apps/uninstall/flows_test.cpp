/*
 * Drives the silent run and the window's worker on a fake machine, then compares what is left: the
 * returned code, files, registry, console text, message boxes and two logs, the run's own and the
 * argument log. A test that needs a product builds the machine first and then `Installed`, which
 * records the product on it; faults are added after that and before the run. The table tests build
 * a new machine for each case, so nothing carries over between cases. The exit handler outlives a
 * machine, so the tests that replace it put the real one back. The last tests cover the text
 * helpers and the argument log's size limit.
 */
#include "apps/uninstall/flows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include <fmt/format.h>

#include "apps/uninstall/safety.h"
#include "apps/uninstall/self_delete.h"
#include "apps/uninstall/uninstall_log.h"
#include "apps/uninstall/uninstall_testing.h"
#include "kavelune/base/debug_quote.h"
#include "kavelune/platform/os_error.h"

namespace kavelune::uninstall {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using platform::RegistryRoot;
using testing::FakeMachine;

// Drops the time stamp so that lines can be compared whatever the clock says. "[HH:MM:SS] " is 11
// characters, so "[00:00:00] earlier run" becomes "earlier run"; a line of 11 characters or fewer
// is kept as it is.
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
    FakeMachine::write(dir / "data" / "table.bin");
    m.record_installation(dir);
    // Puts the running program inside the install folder, which makes `running_from` true and lets
    // the silent run reach self-deletion. A test that wants the program elsewhere has to set
    // `m.exe` again after this constructor.
    m.exe = dir / "uninstall.exe";
  }
  fs::path dir;
};

TEST(SilentUninstall, ACleanRunLogsEndsWithZeroAndStartsSelfDeletion) {
  FakeMachine m;
  Installed installed(m);
  std::optional<uint32_t> exited;
  // Self-deletion can end the process, which would take the test program with it. The handler only
  // notes the code, and the real exit is put back right after the run.
  set_exit_for_test([&](uint32_t code) { exited = code; });
  EXPECT_EQ(silent_uninstall(false), 0);
  set_exit_for_test([](uint32_t code) { std::exit(static_cast<int>(code)); });
  const fs::path log = path_from_utf8(m.env["TEMP"]) / "Kv-uninstall.log";
  // The whole log is matched, so a step line in it would fail the test: the console reporter
  // writes steps to the error stream, while the window's reporter writes them to this log.
  EXPECT_THAT(log_texts(log), ElementsAre("=== 卸载开始 ===", "安装目录: " + FakeMachine::text(installed.dir),
                                          "=== 卸载完成 ==="));
  EXPECT_FALSE(m.registry.key_exists(RegistryRoot::LocalMachine, "Software\\Kv"));
  EXPECT_FALSE(m.registry.key_exists(RegistryRoot::LocalMachine, meta::uninstall_key_path()));
  // Linux let step 5 delete the program's own file (Windows keeps a running one), so the copy
  // cannot be made: the launch is tried, logged, and the run ends normally.
  EXPECT_FALSE(exited);
  const std::string args_log = FakeMachine::read(path_from_utf8(m.env["TEMP"]) / "kavelune_installer_args.log");
  EXPECT_THAT(args_log, HasSubstr("self-delete: 触发失败 —— 复制到临时目录失败 "));
  // A run with no warnings and no restart adds no result line: `log_residue` writes only for a
  // count above 0, and `log_exit_code` only when a restart is needed.
  EXPECT_THAT(args_log, ::testing::Not(HasSubstr("uninstall: ")));
}

TEST(SilentUninstall, WarningsAndTheRebootListShowInTheLogsAndTheExitCode) {
  FakeMachine m;
  Installed installed(m);
  // Replaces the good receipt that `Installed` recorded. An unknown action makes it unreadable,
  // which gives the run exactly one warning, the residue=1 checked below.
  m.set_string(RegistryRoot::LocalMachine, "Software\\Kv", "Receipt", "[[entries]]\naction = 'nope'\n");
  // Queued before the run, so the restart is needed whatever the steps do, and the pending summary
  // counts this one file.
  schedule_removal_at_reboot(installed.dir / "kv.dll.old_00000001");
  // An earlier log must survive: the new run appends to it, so this line is still the first one
  // afterwards.
  FakeMachine::write(path_from_utf8(m.env["TEMP"]) / "Kv-uninstall.log", "[00:00:00] earlier run\n");
  // What stayed wins over the restart: a caller that reads 3010 restarts and takes it as done.
  EXPECT_EQ(silent_uninstall(true), 1603);
  const std::vector<std::string> lines = log_texts(path_from_utf8(m.env["TEMP"]) / "Kv-uninstall.log");
  EXPECT_EQ(lines.front(), "earlier run");
  // The damaged receipt is reported in its own words. An error that ends a step carries the step's
  // name in front, and that form must not appear for this one.
  EXPECT_THAT(lines, ::testing::Contains(HasSubstr("ERROR: 正在撤销系统更改...: ")).Times(0));
  EXPECT_THAT(lines, ::testing::Contains(::testing::StartsWith("ERROR: 安装回执损坏，无法撤销系统更改（可能有残留）: ")));
  // Guards the three indexes counted back from the end; with fewer lines the unsigned subtraction
  // would wrap around.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "部分文件被占用，已排入重启清理队列");
  EXPECT_EQ(lines[lines.size() - 2], "部分文件正被占用，需重启电脑才能彻底清除（退出码 1603：有项目未能清除）");
  EXPECT_EQ(lines.back(), "=== 卸载完成，但有项目未能清除 ===");
  const std::string args_log = FakeMachine::read(path_from_utf8(m.env["TEMP"]) / "kavelune_installer_args.log");
  EXPECT_THAT(args_log, HasSubstr("uninstall: residue=1 log="));
  EXPECT_THAT(args_log, HasSubstr("uninstall: exit=1603 reboot_required 1 个文件待重启后清理\n"));
  EXPECT_TRUE(m.started.empty());  // no self-deletion with warnings
}

TEST(UiWorker, SendsStatusThenOneFinished) {
  FakeMachine m;
  Installed installed(m);
  std::vector<UiMsg> got;
  UninstallOptions options;
  options.install_dir = installed.dir;
  // The worker function is called directly on the test's thread, so the sink fills `got` without a
  // lock and all messages are there when the call returns.
  ui_worker_main({[&](UiMsg msg) {
                    got.push_back(std::move(msg));
                    return true;
                  },
                  options});
  // Seven steps send one status each and the end sends one `UiFinished`: 7 + 1 = 8. A step that
  // also called `report_status` in this run would raise the count.
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(std::get<UiStatus>(got[0]).text, "正在准备卸载环境...");
  const auto& finished = std::get<UiFinished>(got.back());
  EXPECT_TRUE(finished.clean);
  EXPECT_FALSE(finished.reboot);
  EXPECT_EQ(finished.summary, "");
  // The folder as a user reads it, and a closing line as the silent run writes.
  const std::vector<std::string> lines = log_texts(path_from_utf8(m.env["TEMP"]) / "Kv-uninstall.log");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "安装目录: " + FakeMachine::text(installed.dir));
  // Step numbers are logged as index + 1, so the last of seven steps has index 6 and shows as 7/7.
  // Only the closing line follows it.
  EXPECT_EQ(lines[lines.size() - 2], "[7/7] 正在清理注册表...");
  EXPECT_EQ(lines.back(), "=== 卸载完成 ===");
  // The worker does not start self-deletion itself; it hands this finding to the window, so the
  // flag has to survive the trip through the message.
  EXPECT_TRUE(finished.findings.install_folder_removed);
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
  // Makes the two sources disagree: the file names `named`, the options carry `shown`. Deleting by
  // the file would remove a folder the user was never shown.
  FakeMachine::write(path_from_utf8(m.env["LOCALAPPDATA"]) / "Kv" / "datadir.conf", FakeMachine::text(named));
  UninstallOptions options;
  options.install_dir = installed.dir;
  options.delete_user_data = true;
  options.backup_to_desktop = false;
  options.data_dir = shown;
  std::optional<UiFinished> finished;
  ui_worker_main({[&](UiMsg msg) {
                    // Keeps only the final message; the status messages are accepted and dropped.
                    // Returning true tells the worker that the window is still there.
                    if (auto* f = std::get_if<UiFinished>(&msg)) finished = *f;
                    return true;
                  },
                  options});
  EXPECT_FALSE(fs::exists(shown));
  EXPECT_TRUE(fs::exists(named / "user.toml"));
  ASSERT_TRUE(finished);
  EXPECT_FALSE(finished->clean);
  EXPECT_TRUE(finished->findings.install_folder_removed);  // the warning was step 3's
  const std::vector<std::string> lines = log_texts(path_from_utf8(m.env["TEMP"]) / "Kv-uninstall.log");
  EXPECT_THAT(lines, ::testing::Contains(StartsWith("ERROR: 安装回执损坏")));
  EXPECT_EQ(lines.back(), "=== 卸载完成，但有项目未能清除 ===");
  const std::string args_log = FakeMachine::read(path_from_utf8(m.env["TEMP"]) / "kavelune_installer_args.log");
  EXPECT_THAT(args_log, HasSubstr("uninstall: residue=1 log="));
  EXPECT_THAT(args_log, ::testing::Not(HasSubstr("uninstall: exit=")));  // the window ends the process later
}

// A copy of the uninstaller beside a copy of the main program in an ordinary folder of the user's,
// on machines that record no installation there: the run says so, exits 1605 and changes nothing.
TEST(SilentUninstall, FindsNoInstallationAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(FakeMachine&, const fs::path& stuff)> set_up;
    const char* reason;
  };
  // Each case lacks at least one part of a recorded installation, and `reason` is the part of the
  // message that tells which check refused. The run must stop before its first step in all of
  // them.
  for (const Case& c : std::vector<Case>{
           {"nothing recorded", [](FakeMachine&, const fs::path&) {}, "没有安装回执"},
           {"a receipt, the uninstall entry gone",
            [](FakeMachine& m, const fs::path&) {
              Installed installed(m);
              m.registry.delete_tree(RegistryRoot::LocalMachine, meta::uninstall_key_path());
            },
            "卸载信息中没有安装位置"},
           {"the entry naming the folder, no receipt",
            [](FakeMachine& m, const fs::path& stuff) {
              m.set_string(RegistryRoot::LocalMachine, meta::uninstall_key_path(), "InstallLocation",
                           FakeMachine::text(stuff));
            },
            "没有安装回执"},
           {"the installation recorded, its main program gone",
            [](FakeMachine& m, const fs::path&) {
              Installed installed(m);
              fs::remove(installed.dir / "kv.exe");
            },
            "没有主程序 kv.exe"},
       }) {
    FakeMachine m;
    const fs::path stuff = path_from_utf8(m.env["USERPROFILE"]) / "Stuff";
    for (const char* name : {"notes.txt", "photo.jpg", "uninstall.exe", "kv.exe"}) FakeMachine::write(stuff / name, "mine");
    const fs::path local = path_from_utf8(m.env["LOCALAPPDATA"]) / "Kv";
    FakeMachine::write(local / "state.db", "mine");
    c.set_up(m, stuff);
    // Has to follow `set_up`: two of the cases build an `Installed`, whose constructor points
    // `m.exe` at its own folder.
    m.exe = stuff / "uninstall.exe";
    // Taken after `set_up`, so the later comparison covers only what the run itself changes.
    const std::string registry = m.registry.dump();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(silent_uninstall(false), 1605) << c.name;
    const std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(console, ::testing::StartsWith("未找到可卸载的安装，本次未做任何改动：")) << c.name;
    EXPECT_THAT(console, HasSubstr(c.reason)) << c.name;
    EXPECT_THAT(console, ::testing::Not(HasSubstr("[1/7]"))) << c.name;
    for (const char* name : {"notes.txt", "photo.jpg", "uninstall.exe", "kv.exe"}) {
      EXPECT_EQ(FakeMachine::read(stuff / name), "mine") << c.name << ": " << name;
    }
    EXPECT_EQ(FakeMachine::read(local / "state.db"), "mine") << c.name;
    EXPECT_EQ(m.registry.dump(), registry) << c.name;
    EXPECT_TRUE(m.started.empty()) << c.name;
    const std::string args_log = FakeMachine::read(path_from_utf8(m.env["TEMP"]) / "kavelune_installer_args.log");
    EXPECT_THAT(args_log, HasSubstr("uninstall: exit=1605 no_installation 不是本产品的安装目录（")) << c.name;
  }
}

// Started without a console (from Explorer, from a shortcut), the silent run's message would go
// nowhere: a box says it.
TEST(SilentUninstall, SaysThereIsNoInstallationInABoxWithoutAConsole) {
  for (const bool console : {true, false}) {
    FakeMachine m;
    m.has_console = console;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(silent_uninstall(false), 1605);
    const std::string written = ::testing::internal::GetCapturedStderr();
    // The message goes to exactly one place: with a console it is on the error stream and no box
    // is shown, without one it is the other way round.
    EXPECT_EQ(written.find("未找到可卸载的安装") != std::string::npos, console) << console;
    ASSERT_EQ(m.warnings_shown.size(), console ? 0u : 1u) << console;
    if (!console) {
      EXPECT_THAT(m.warnings_shown[0],
                  StartsWith("Kv Input 卸载程序|未找到可卸载的安装，本次未做任何改动：不是本产品的安装目录"));
    }
  }
}

// Whatever step warns but the one that removes the install folder, the run still hands the folder
// to the cleanup copy, reports the warnings and ends with 1603 (also when a restart is needed).
TEST(SilentUninstall, SelfDeletesWhateverOtherStepsWarned) {
  struct Case {
    const char* name;
    std::function<void(FakeMachine&)> set_up;
    const char* warning;
  };
  // One fault for each step except step 5, whose success is what permits self-deletion. `warning`
  // is the start of the expected text; what follows it is the system's reason, which differs
  // between systems.
  for (const Case& c : std::vector<Case>{
           {"step 1: the running marker refused",
            [](FakeMachine& m) { m.registry.deny_writes(RegistryRoot::LocalMachine, "Software\\Kv"); },
            "正在准备卸载环境...: Failed to create app key: "},
           {"step 2: a process that will not end",
            [](FakeMachine& m) { m.processes.processes[50] = {"kv.exe", 1, 100}; }, "正在停止进程...: 以下进程未能终止: kv.exe"},
           {"step 3: a damaged receipt",
            [](FakeMachine& m) {
              m.set_string(RegistryRoot::LocalMachine, "Software\\Kv", "Receipt", "[[entries]]\naction = 'nope'\n");
            },
            "安装回执损坏，无法撤销系统更改（可能有残留）: "},
           {"step 3: an entry that cannot be undone",
            [](FakeMachine& m) {
              m.set_string(RegistryRoot::LocalMachine, "Software\\Kv", "Receipt",
                           "[[entries]]\naction = 'uninstall_info_written'\n"
                           "key = 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gone'\n");
            },
            "撤销失败 [移除卸载信息]: Failed to remove uninstall key: "},
           {"step 4: the uninstall entry refused",
            [](FakeMachine& m) { m.registry.deny_writes(RegistryRoot::LocalMachine, meta::uninstall_key_path()); },
            "正在移除应用列表条目...: Failed to remove uninstall key: "},
           {"step 6: an unsafe [localdata] entry",
            [](FakeMachine& m) {
              FakeMachine::write(path_from_utf8(m.env["LOCALAPPDATA"]) / "Kv" / "c" / "1.png");
            },
            "跳过不安全的 [localdata] 条目 \"..\\\\other\""},
           {"step 7: the product key refused",
            [](FakeMachine& m) { m.registry.deny_writes(RegistryRoot::LocalMachine, "Software\\Kv\\sub"); },
            "正在清理注册表...: Failed to remove app key: "},
       }) {
    // Serves two of the cases: the process name "kv" makes the fake kv.exe one to be stopped in
    // step 2, and the second cache folder climbs out of the data folder, which step 6 refuses. The
    // warning quotes that entry in debug form, so its single backslash shows doubled.
    FakeMachine m("[app]\nid = \"Kv\"\ndisplay_name = \"Kv Input\"\nversion = \"1.0\"\npublisher = \"P\"\n"
                  "main_exe = \"kv.exe\"\nprocess_names = [\"kv\"]\n"
                  "[localdata]\ncache_dirs = [\"c\", \"..\\\\other\"]\n");
    Installed installed(m);
    // Comes after the installation is recorded, because the receipt cases overwrite the receipt it
    // wrote and the refused keys must already exist.
    c.set_up(m);
    std::optional<uint32_t> exited;
    set_exit_for_test([&](uint32_t code) { exited = code; });
    ::testing::internal::CaptureStderr();
    const int code = silent_uninstall(false);
    const std::string console = ::testing::internal::GetCapturedStderr();
    set_exit_for_test([](uint32_t code) { std::exit(static_cast<int>(code)); });
    EXPECT_EQ(code, 1603) << c.name;
    EXPECT_THAT(console, HasSubstr("Warning: " + std::string(c.warning))) << c.name;
    const std::vector<std::string> lines = log_texts(path_from_utf8(m.env["TEMP"]) / "Kv-uninstall.log");
    EXPECT_THAT(lines, ::testing::Contains(StartsWith("ERROR: " + std::string(c.warning)))) << c.name;
    EXPECT_EQ(lines.back(), "=== 卸载完成，但有项目未能清除 ===") << c.name;
    // Step 5 must still have emptied the install folder although another step warned; a failing
    // step does not stop the ones after it.
    EXPECT_FALSE(fs::exists(installed.dir / "data")) << c.name;
    EXPECT_FALSE(fs::exists(installed.dir / "kv.exe")) << c.name;
    // Linux let step 5 delete the program's own file, so the launch is tried and fails on the
    // copy; under Windows the same run starts the copy (the runs under Wine see it end).
    const std::string args_log = FakeMachine::read(path_from_utf8(m.env["TEMP"]) / "kavelune_installer_args.log");
    // Either outcome proves that the launch was attempted: the handler noted an exit, or the log
    // tells that the copy could not be made.
    EXPECT_TRUE(exited || args_log.find("self-delete: 触发失败 —— 复制到临时目录失败 ") != std::string::npos) << c.name;
    EXPECT_THAT(args_log, HasSubstr("uninstall: residue=")) << c.name;
  }
}

TEST(ArgsLog, MovesAsideWhenFullAndKeepsOneOlderFile) {
  FakeMachine m;
  const fs::path log = args_log_path().value();
  const fs::path older = path_from_utf8(FakeMachine::text(log) + ".1");
  FakeMachine::write(older, "oldest");
  // Leaves room for exactly four bytes. "abc" and its line feed bring the file to the cap itself,
  // which is still allowed; the next line would pass it, so the file moves to ".1", replacing
  // "oldest", and a new one starts.
  const std::string full(kArgsLogCap - 4, 'x');
  FakeMachine::write(log, full);
  args_log("abc");  // fits: four bytes with the line feed
  EXPECT_EQ(FakeMachine::read(log), full + "abc\n");
  args_log("next");
  EXPECT_EQ(FakeMachine::read(log), "next\n");
  EXPECT_EQ(FakeMachine::read(older), full + "abc\n");
}

// The window shows a system's reason in the user's words; the code stays for the log.
TEST(UiSummary, SystemReasonsInTheUsersWords) {
#ifdef _WIN32
  // A code in "(os error N)" is read as the running system's own, so the numbers differ by
  // platform while the expected phrases stay the same.
  const uint32_t missing = 126, denied = 5, busy = 32;
#else
  const uint32_t missing = ENOENT, denied = EACCES, busy = EBUSY;
#endif
  struct Case {
    std::string warning, shown;
  };
  // The text is cut at its first ": ", so in the font case the inner "删除文件失败" part goes too, while
  // the colon in "D:\Data" has no space after it and does not cut. 0x8007007E has the high half
  // 0x8007, which wraps a Windows code, and the low half 0x7E is 126, a missing module; 0x80004005
  // has another high half and stays whole. The last case has a code but no ": ", so there are no
  // words to keep in front and it is returned unchanged.
  const Case cases[] = {
      {"撤销失败 [反注册系统输入法]: Failed to load input.dll: Module not found. (0x8007007E)",
       "撤销失败 [反注册系统输入法]：找不到需要的文件"},
      {fmt::format("用户数据目录未能删除 \"D:\\Data\": {}", platform::os_error_text(denied)),
       "用户数据目录未能删除 \"D:\\Data\"：没有权限"},
      {fmt::format("撤销失败 [卸载字体 a.ttf]: 删除文件失败 \"a.ttf\": {}", platform::os_error_text(busy)),
       "撤销失败 [卸载字体 a.ttf]：文件正被其他程序使用"},
      {fmt::format("撤销失败 [删除快捷方式 x.lnk]: {}", platform::os_error_text(missing)),
       "撤销失败 [删除快捷方式 x.lnk]：找不到需要的文件"},
      {"撤销失败 [移除卸载信息]: Failed to remove uninstall key: Bad. (0x80004005)",
       "撤销失败 [移除卸载信息]: Failed to remove uninstall key: Bad. (0x80004005)"},  // no Windows code in it
      {"撤销失败 [x]: regsvr32 /u 失败 \"a.dll\": 退出码 3", "撤销失败 [x]: regsvr32 /u 失败 \"a.dll\": 退出码 3"},
      {fmt::format("删除 \"C:\\link\" 失败: {}", platform::os_error_text(platform::kLinkKept)),
       fmt::format("删除 \"C:\\link\" 失败: {}", platform::os_error_text(platform::kLinkKept))},  // our own words
      {"(os error 5)", "(os error 5)"},
  };
  for (const Case& c : cases) EXPECT_EQ(warning_for_window(c.warning), c.shown) << c.warning;
  EXPECT_EQ(ui_summary({cases[0].warning}, "L"), "· " + cases[0].shown + "\n\n完整记录：L");
}

TEST(UiSummary, ShowsTwoWarningsAndCountsTheRest) {
  EXPECT_EQ(ui_summary({}, "L"), "");
  EXPECT_EQ(ui_summary({"a"}, "L"), "· a\n\n完整记录：L");
  // Two warnings are shown in full and the rest only counted: 3 - 2 = 1.
  EXPECT_EQ(ui_summary({"a", "b", "c"}, "L"), "· a\n· b\n· 另有 1 项，详见日志\n\n完整记录：L");
  // The residue page has no restart line: the summary names it.
  FakeMachine m;
  // The restart line takes its count from the machine's pending list, so one removal has to be
  // queued before the summary is built.
  schedule_removal_at_reboot(m.root() / "kv.dll.old_00000001");
  EXPECT_EQ(ui_summary({"a"}, "L", true),
            "· a\n· 部分文件正被占用，需重启电脑才能彻底清除：1 个文件待重启后清理\n\n完整记录：L");
}

TEST(UninstallLog, LinesCarryTheUtcTimeOfDay) {
  // Whole days are dropped: one day plus 3 h, 4 min and 5 s gives 03:04:05. A time before the
  // epoch is shown as midnight, not as negative numbers.
  EXPECT_EQ(log_line_text(86400 + 3 * 3600 + 4 * 60 + 5, "x"), "[03:04:05] x\n");
  EXPECT_EQ(log_line_text(-5, "x"), "[00:00:00] x\n");
}

}  // namespace
}  // namespace kavelune::uninstall
