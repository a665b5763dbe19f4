/*
 * Feeds installer receipts to the undo step on a fake machine and checks what is left behind. A
 * test prepares files, registry values and canned outcomes on the machine, then stores the receipt
 * in the registry and runs the step. The progress object collects warnings while the reporter
 * collects status and detail lines, and both come back together for checking. Setup has to come
 * before the run, because the step acts on the machine as it finds it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/uninstall/steps/step.h"
#include "apps/uninstall/uninstall_testing.h"
#include "kavelune/base/debug_quote.h"

namespace kavelune::uninstall {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using platform::RegistryRoot;
using testing::FakeMachine;
using testing::RecordingReporter;

struct Undo {
  std::vector<std::string> lines;
  std::vector<std::string> warnings;
};

// Stores `receipt` and runs the step.
Undo undo_receipt(FakeMachine& m, const std::string& receipt) {
  // The step takes no receipt argument; it finds the text under this machine-wide value, so the
  // value must be in place before the run.
  m.set_string(RegistryRoot::LocalMachine, "Software\\Kv", "Receipt", receipt);
  Undo undo;
  RecordingReporter reporter;
  // Warnings land directly in the returned object, while the reporter's lines are copied over
  // after the run.
  StepProgress progress(undo.warnings, reporter);
  UninstallOptions options;
  options.install_dir = m.root() / "Program Files" / "Kv";
  // Success is expected from every caller, including those whose receipt is corrupt or whose
  // entries fail: a problem becomes a warning and does not fail the step.
  EXPECT_TRUE(make_undo_system_changes_step()->run(StepEnv{{}, &options}, progress));
  undo.lines = reporter.lines;
  return undo;
}

// Single quotes make a TOML literal string, in which the backslashes of a Windows path are plain
// characters and not escapes. The path itself must hold no single quote.
std::string quoted_toml(const std::filesystem::path& path) { return "'" + FakeMachine::text(path) + "'"; }

TEST(UndoSystemChanges, UndoesTheLatestFirstAndLeavesWhatIsNotListed) {
  FakeMachine m;
  const std::filesystem::path install = m.root() / "Program Files" / "Kv";
  const std::filesystem::path desktop = path_from_utf8(m.env["USERPROFILE"]) / "Desktop";
  const std::filesystem::path programs =
      path_from_utf8(m.env["APPDATA"]) / "Microsoft" / "Windows" / "Start Menu" / "Programs";
  const std::filesystem::path conf = path_from_utf8(m.env["LOCALAPPDATA"]) / "Kv" / "datadir.conf";
  const std::filesystem::path font = path_from_utf8(m.env["WINDIR"]) / "Fonts" / "kv.ttf";
  // `Mine.lnk` is the control: it lies beside a listed shortcut but no entry names it.
  for (const auto& p : {desktop / "Kv.lnk", desktop / "Mine.lnk", programs / "Kv" / "Kv.lnk", conf, font,
                        install / "ime" / "kv_ime.dll"}) {
    FakeMachine::write(p);
  }
  const std::string fonts = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
  m.set_string(RegistryRoot::LocalMachine, fonts, "Kv (TrueType)", "kv.ttf");
  m.set_string(RegistryRoot::LocalMachine, fonts, "Other (TrueType)", "o.ttf");
  m.set_string(RegistryRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Kv", "x");
  m.set_string(RegistryRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Other", "x");
  m.set_string(RegistryRoot::CurrentUser, "Software\\Classes\\kavelune\\shell\\open", "", "x");
  m.set_string(RegistryRoot::CurrentUser, "Software\\Classes\\other", "", "x");
  // The entries stand in the order the changes were made, COM registration first and the data
  // folder configuration last; the step walks them backwards.
  const Undo undo = undo_receipt(
      m, "[[entries]]\naction = 'com_registered'\ndll = " + quoted_toml(install / "ime" / "kv_ime.dll") +
             "\nwow64 = false\n"
             "[[entries]]\naction = 'input_method_registered'\nprofile = '0804:{A}{B}'\n"
             "[[entries]]\naction = 'font_installed'\nfile = 'kv.ttf'\ndisplay_name = 'Kv (TrueType)'\n"
             "[[entries]]\naction = 'auto_start_set'\nvalue_name = 'Kv'\n"
             "[[entries]]\naction = 'url_protocol_registered'\nprotocol = 'kavelune'\n"
             "[[entries]]\naction = 'shortcut_created'\npath = " + quoted_toml(desktop / "Kv.lnk") + "\n"
             "[[entries]]\naction = 'start_menu_folder_created'\npath = " + quoted_toml(programs / "Kv") + "\n"
             "[[entries]]\naction = 'data_dir_conf_written'\npath = " + quoted_toml(conf) + "\n");
  // The streamed `front()` is evaluated only when the expectation fails, so it is not called on an
  // empty list.
  EXPECT_TRUE(undo.warnings.empty()) << undo.warnings.front();
  // The receipt has eight entries. The last one is undone first and reports 1/8 = 0.125; the COM
  // entry, listed first, comes eighth and reports 8/8 = 1.000.
  EXPECT_EQ(undo.lines.front(), "status 删除数据目录配置 0.125");
  EXPECT_EQ(undo.lines.back(), "status 反注册 COM " + FakeMachine::text(install / "ime" / "kv_ime.dll") + " 1.000");
  // Two of these go beyond the path in the receipt: the font entry gives a bare file name that is
  // found in the Windows font folder, and the `ime` folder goes along with the DLL it held.
  for (const auto& gone : {desktop / "Kv.lnk", programs / "Kv", conf, font, install / "ime"}) {
    EXPECT_FALSE(std::filesystem::exists(gone)) << gone;
  }
  EXPECT_TRUE(std::filesystem::exists(desktop / "Mine.lnk"));
  EXPECT_TRUE(m.registry.query_value(RegistryRoot::LocalMachine, fonts, "Other (TrueType)"));
  // Both fonts share one key, so the undo has to delete the named value and leave the key
  // standing. The auto-start values below follow the same rule.
  EXPECT_FALSE(m.registry.query_value(RegistryRoot::LocalMachine, fonts, "Kv (TrueType)"));
  EXPECT_FALSE(m.registry.query_value(RegistryRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Kv"));
  EXPECT_TRUE(m.registry.query_value(RegistryRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Other"));
  // Here the whole key goes, including the `shell\open` subkeys under it.
  EXPECT_FALSE(m.registry.key_exists(RegistryRoot::CurrentUser, "Software\\Classes\\kavelune"));
  EXPECT_TRUE(m.registry.key_exists(RegistryRoot::CurrentUser, "Software\\Classes\\other"));
  EXPECT_THAT(m.profiles, ElementsAre("0804:{A}{B}"));
  // An assertion, not an expectation, because the next line indexes the first run.
  ASSERT_EQ(m.runs.size(), 1u);
  EXPECT_THAT(m.runs[0].args, ElementsAre("/u", "/s", FakeMachine::text(install / "ime" / "kv_ime.dll")));
}

// The receipt puts the folder inside a Start menu; what stands there when the step runs passes the
// folder checks of the other removals, or stays with everything it leads to.
TEST(UndoSystemChanges, LeavesAStartMenuFolderThatFailsTheFolderChecks) {
  struct Case {
    const char* name;
    // Serves twice: it is the text expected in the warning and it selects the setup for the case.
    const char* reason;
  };
  for (const Case& c : std::initializer_list<Case>{{"a link", "是链接或挂载点: "},
                                                   {"a protected folder", "命中受保护目录: "},
                                                   {"a folder holding a protected one", "包含受保护目录: "}}) {
    // A new machine for each case keeps a changed TEMP or a leftover folder from reaching the next
    // one.
    FakeMachine m;
    const std::filesystem::path programs =
        path_from_utf8(m.env["APPDATA"]) / "Microsoft" / "Windows" / "Start Menu" / "Programs";
    const std::filesystem::path folder = programs / "Kv";
    const std::filesystem::path outside = m.root() / "outside";
    FakeMachine::write(outside / "keep.txt");
    std::optional<testing::FolderLink> link;
    // Comparing through a string view compares the characters; two `const char*` would compare
    // addresses.
    if (c.reason == std::string_view("是链接或挂载点: ")) {
      // Only the parent is created, since the link itself must take the name `Kv`.
      std::filesystem::create_directories(programs);
      link.emplace(outside, folder);
      ASSERT_TRUE(link->made());
    } else {
      FakeMachine::write(folder / "tmp" / "keep.txt");
      // The temporary folder counts as protected. Pointing TEMP at `Kv` makes the folder itself
      // protected; pointing it at `Kv\tmp` makes the folder one that contains a protected one.
      m.env["TEMP"] = FakeMachine::text(c.reason == std::string_view("命中受保护目录: ") ? folder : folder / "tmp");
    }
    const Undo undo =
        undo_receipt(m, "[[entries]]\naction = 'start_menu_folder_created'\npath = " + quoted_toml(folder) + "\n");
    ASSERT_EQ(undo.warnings.size(), 1u) << c.name;
    EXPECT_THAT(undo.warnings[0], ::testing::StartsWith("撤销失败 [删除开始菜单文件夹]: 开始菜单文件夹未删除（路径未通过安全检查："))
        << c.name;
    EXPECT_THAT(undo.warnings[0], HasSubstr(c.reason)) << c.name;
    // In the link case this file is what a removal following the link would have destroyed.
    EXPECT_TRUE(std::filesystem::exists(outside / "keep.txt")) << c.name;
    // Behind the link there is no `tmp` folder, so this check applies only to the real folders.
    if (!link) {
      EXPECT_TRUE(std::filesystem::exists(folder / "tmp" / "keep.txt")) << c.name;
    }
  }
}

TEST(UndoSystemChanges, ReportsEachProblemAndGoesOn) {
  FakeMachine m;
  const std::filesystem::path install = m.root() / "Program Files" / "Kv";
  FakeMachine::write(install / "kv_ime.dll");
  // The text `denied` is what the COM warning must end with.
  m.program_outcome = {3, "", "denied"};
  m.input_profile_result = fail("Failed to load input.dll: not here");
  const Undo undo = undo_receipt(
      m, "[[entries]]\naction = 'com_registered'\ndll = " + quoted_toml(install / "kv_ime.dll") + "\nwow64 = true\n"
         "[[entries]]\naction = 'input_method_registered'\nprofile = 'p'\n"
         "[[entries]]\naction = 'uninstall_info_written'\nkey = 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kv Input'\n");
  // The order is checked too: the entry listed last fails first, and the two before it are still
  // attempted after that failure.
  EXPECT_THAT(undo.warnings,
              ElementsAre(HasSubstr("撤销失败 [移除卸载信息]: Failed to remove uninstall key: "),
                          "撤销失败 [反注册系统输入法]: Failed to load input.dll: not here",
                          "撤销失败 [反注册 COM " + FakeMachine::text(install / "kv_ime.dll") + "]: regsvr32 /u 失败 " +
                              FakeMachine::text(install / "kv_ime.dll") + ": denied"));  // plainly, as a user reads it
  // The DLL stays when its unregistration fails.
  EXPECT_TRUE(std::filesystem::exists(install / "kv_ime.dll"));
  // `wow64 = true` selects the 32-bit regsvr32, which 64-bit Windows keeps in SysWOW64.
  EXPECT_EQ(m.runs[0].program, path_from_utf8(m.env["WINDIR"]) / "SysWOW64" / "regsvr32.exe");
}

TEST(UndoSystemChanges, AbsentOrCorruptReceiptsUndoNothing) {
  FakeMachine m;
  {
    // The helper always stores a receipt, so the case without one runs the step by hand.
    std::vector<std::string> warnings;
    RecordingReporter reporter;
    StepProgress progress(warnings, reporter);
    UninstallOptions options;
    ASSERT_TRUE(make_undo_system_changes_step()->run(StepEnv{{}, &options}, progress));
    EXPECT_THAT(reporter.lines, ElementsAre("detail 无安装回执，跳过系统更改撤销"));
  }
  const std::filesystem::path lnk = path_from_utf8(m.env["USERPROFILE"]) / "Desktop" / "Kv.lnk";
  FakeMachine::write(lnk);
  // One good entry and one that points at the user's documents: nothing is undone.
  const Undo undo = undo_receipt(m, "[[entries]]\naction = 'shortcut_created'\npath = " + quoted_toml(lnk) +
                                        "\n[[entries]]\naction = 'shortcut_created'\npath = " +
                                        quoted_toml(path_from_utf8(m.env["USERPROFILE"]) / "Documents" / "a.lnk") + "\n");
  ASSERT_EQ(undo.warnings.size(), 1u);
  // Entries are counted from 1 in the message, so the Documents path is entry 2.
  EXPECT_THAT(undo.warnings[0], ::testing::StartsWith("安装回执损坏，无法撤销系统更改（可能有残留）: 解析回执失败: 第 2 个条目"));
  // The valid first entry is not carried out either: one bad entry rejects the whole receipt.
  EXPECT_TRUE(std::filesystem::exists(lnk));
}

}  // namespace
}  // namespace kavelune::uninstall
