#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/uninstall/steps/step.h"
#include "apps/uninstall/uninstall_testing.h"

namespace kavelune::uninstall {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::FakeMachine;
using testing::FolderLink;
using testing::RecordingReporter;

std::vector<std::string> run_step(const UninstallStep& step, const UninstallOptions& options, const fs::path& data = {},
                                  RunFindings* findings = nullptr) {
  std::vector<std::string> warnings;
  RecordingReporter reporter;
  StepProgress progress(warnings, reporter);
  StepEnv env = step_env(options, findings);
  env.data_dir = data;
  EXPECT_TRUE(step.run(env, progress));
  return warnings;
}

std::string manifest_with(std::string_view app_keys, std::string_view sections = "") {
  std::string text(FakeMachine::kMinimalManifest);
  text.insert(text.find("main_exe"), app_keys);
  return text + std::string(sections);
}

TEST(RemoveProgramFiles, RemovesTheInstallFolderButTheRunningProgram) {
  FakeMachine m(manifest_with("process_names = [\"kv\"]\nacl_dlls = [\"kv_ime.dll\", \"kv.exe\"]\n"));
  const fs::path d = m.root() / "Program Files" / "Kv";
  m.exe = d / "uninstall.exe";
  m.record_installation(d);
  for (const char* name : {"uninstall.exe", "kv.exe", "kv_ime.dll", "settings.bak", "x.dll.old_00000001", "data/a/b.txt",
                           "readme.txt"}) {
    FakeMachine::write(d / name);
  }
  UninstallOptions options;
  options.install_dir = d;
  FakeMachine::write(m.root() / "outside" / "keep.txt");
  FolderLink link(m.root() / "outside", d / "link");
  ASSERT_TRUE(link.made());
  RunFindings findings;
  const std::vector<std::string> warnings = run_step(*make_remove_program_files_step(), options, {}, &findings);
  EXPECT_TRUE(fs::exists(m.root() / "outside" / "keep.txt"));
  EXPECT_TRUE(pending_removals_snapshot().empty());
  // A link that stays keeps the folder, and the program with it: no cleanup copy for it.
  EXPECT_EQ(findings.install_folder_removed, platform::directory_links_removable());
  if (platform::directory_links_removable()) {
    EXPECT_TRUE(warnings.empty());
    EXPECT_FALSE(fs::exists(d));
  } else {
    // The link cannot go without emptying its target: it stays, said so, with the folder it is in.
    EXPECT_THAT(warnings, ElementsAre(HasSubstr(FakeMachine::text(d / "link"))));
    EXPECT_EQ(platform::entry_kind(d / "link"), platform::EntryKind::Link);
    EXPECT_FALSE(fs::exists(d / "kv.exe"));
    EXPECT_FALSE(fs::exists(d / "data"));
  }
}

TEST(RemoveProgramFiles, TakesALinkOfAnyNameAsALink) {
  // The names the step handles on their own before it removes the folder.
  for (const char* name : {"kv_ime.dll", "settings.bak", "data", "uninstall.exe"}) {
    FakeMachine m(manifest_with("acl_dlls = [\"kv_ime.dll\"]\n"));
    const fs::path d = m.root() / "Program Files" / "Kv";
    m.record_installation(d);
    FakeMachine::write(m.root() / "outside" / "keep.txt");
    UninstallOptions options;
    options.install_dir = d;
    FolderLink link(m.root() / "outside", d / name);
    ASSERT_TRUE(link.made()) << name;
    const std::vector<std::string> warnings = run_step(*make_remove_program_files_step(), options);
    EXPECT_TRUE(fs::exists(m.root() / "outside" / "keep.txt")) << name;
    EXPECT_TRUE(pending_removals_snapshot().empty()) << name;
    if (platform::directory_links_removable()) {
      EXPECT_FALSE(platform::path_exists(d)) << name;
    } else {
      EXPECT_EQ(platform::entry_kind(d / name), platform::EntryKind::Link) << name;
      EXPECT_THAT(warnings, Contains(kept_link_warning(d / name))) << name;
    }
  }
}

// Folders that are not the installation, each beside a copy of this program and one of the main
// program, with files of the user's: the step leaves every one whole, whatever else holds.
TEST(RemoveProgramFiles, LeavesEveryFolderThatIsNotTheInstallationWhole) {
  using platform::RegistryRoot;
  struct Case {
    const char* name;
    std::function<fs::path(FakeMachine&, const fs::path& stuff)> set_up;  // the folder to judge
    const char* reason;
  };
  const auto entry_names = [](FakeMachine& m, const fs::path& dir) {
    m.set_string(RegistryRoot::LocalMachine, meta::uninstall_key_path(), "InstallLocation", FakeMachine::text(dir));
  };
  const auto receipt = [](FakeMachine& m) { m.set_string(RegistryRoot::LocalMachine, "Software\\Kv", "Receipt", ""); };
  for (const Case& c : std::vector<Case>{
           {"no receipt, no uninstall entry", [](FakeMachine&, const fs::path& f) { return f; }, "没有安装回执"},
           {"a receipt, no uninstall entry", [&](FakeMachine& m, const fs::path& f) { receipt(m); return f; },
            "卸载信息中没有安装位置"},
           {"an entry naming it, no receipt", [&](FakeMachine& m, const fs::path& f) { entry_names(m, f); return f; },
            "没有安装回执"},
           {"a blank install location",
            [&](FakeMachine& m, const fs::path& f) {
              receipt(m);
              m.set_string(RegistryRoot::LocalMachine, meta::uninstall_key_path(), "InstallLocation", "  ");
              return f;
            },
            "卸载信息中没有安装位置"},
           {"the receipt's installation elsewhere",
            [&](FakeMachine& m, const fs::path& f) {
              m.record_installation(m.root() / "Program Files" / "Kv");
              return f;
            },
            "安装位置是 "},
           {"the main program missing",
            [&](FakeMachine& m, const fs::path& f) {
              m.record_installation(f);
              fs::remove(f / "kv.exe");
              return f;
            },
            "没有主程序 kv.exe"},
           {"the main program a folder",
            [&](FakeMachine& m, const fs::path& f) {
              m.record_installation(f);
              fs::remove(f / "kv.exe");
              fs::create_directories(f / "kv.exe");
              return f;
            },
            "没有主程序 kv.exe"},
           {"the user's profile recorded",
            [&](FakeMachine& m, const fs::path& f) {
              m.record_installation(f.parent_path());
              return f.parent_path();
            },
            "命中受保护目录"},
           {"an ancestor of the protected folders recorded",
            [&](FakeMachine& m, const fs::path&) {
              m.record_installation(m.root());
              return m.root();
            },
            "包含受保护目录"},
       }) {
    FakeMachine m;
    const fs::path stuff = path_from_utf8(m.env["USERPROFILE"]) / "Stuff";
    for (const char* name : {"notes.txt", "photo.jpg", "uninstall.exe", "kv.exe"}) FakeMachine::write(stuff / name, "mine");
    m.exe = stuff / "uninstall.exe";
    UninstallOptions options;
    options.install_dir = c.set_up(m, stuff);
    const std::vector<std::string> warnings = run_step(*make_remove_program_files_step(), options);
    ASSERT_EQ(warnings.size(), 1u) << c.name;
    EXPECT_THAT(warnings[0], StartsWith("程序目录未删除（路径未通过安全检查：")) << c.name;
    EXPECT_THAT(warnings[0], HasSubstr(c.reason)) << c.name;
    for (const char* name : {"notes.txt", "photo.jpg", "uninstall.exe"}) {
      EXPECT_EQ(FakeMachine::read(stuff / name), "mine") << c.name << ": " << name;
    }
  }
  // The same folder, the installation the receipt and the entry describe: it goes, with what the
  // user put in it.
  FakeMachine m;
  const fs::path stuff = path_from_utf8(m.env["USERPROFILE"]) / "Stuff";
  for (const char* name : {"notes.txt", "photo.jpg", "uninstall.exe"}) FakeMachine::write(stuff / name, "mine");
  m.record_installation(stuff);
  UninstallOptions options;
  options.install_dir = stuff;
  EXPECT_TRUE(run_step(*make_remove_program_files_step(), options).empty());
  EXPECT_FALSE(fs::exists(stuff));
}

// The folder judged before the steps, as the flows judge it, stays judged: steps 3 and 4 remove
// the entry that names it.
TEST(RemoveProgramFiles, TakesTheJudgementMadeBeforeTheSteps) {
  FakeMachine m;
  const fs::path d = m.root() / "Program Files" / "Kv";
  m.record_installation(d);
  UninstallOptions options;
  options.install_dir = d;
  RunFindings findings;
  const StepEnv env = step_env(options, &findings);
  m.registry.delete_tree(platform::RegistryRoot::LocalMachine, meta::uninstall_key_path());
  std::vector<std::string> warnings;
  RecordingReporter reporter;
  StepProgress progress(warnings, reporter);
  ASSERT_TRUE(make_remove_program_files_step()->run(env, progress));
  EXPECT_TRUE(warnings.empty());
  EXPECT_FALSE(fs::exists(d));
  EXPECT_TRUE(findings.install_folder_removed);
  // Unjudged, no folder is the installation.
  m.record_installation(d);
  FakeMachine::write(d / "readme.txt");
  ASSERT_TRUE(make_remove_program_files_step()->run(StepEnv{{}, &options}, progress));
  EXPECT_TRUE(fs::exists(d / "readme.txt"));
}

TEST(RemoveUserData, BacksUpThenDeletesAfterTheChecks) {
  FakeMachine m(manifest_with("", "[localdata]\ncache_dirs = ['cache\\img', '..\\other', 'C:\\x']\n"
                                  "state_files = ['state.db']\nremove_dir_when_empty = true\n"));
  const fs::path data = path_from_utf8(m.env["APPDATA"]) / "Kv";
  FakeMachine::write(data / "user.toml", "u");
  FakeMachine::write(data / "sub" / "dict.txt", "d");
  const fs::path local = path_from_utf8(m.env["LOCALAPPDATA"]) / "Kv";
  FakeMachine::write(local / "cache" / "img" / "1.png");
  FakeMachine::write(local / "state.db");
  FakeMachine::write(path_from_utf8(m.env["LOCALAPPDATA"]) / "other" / "keep");
  UninstallOptions options;
  options.delete_user_data = true;
  const std::vector<std::string> warnings = run_step(*make_remove_user_data_step(), options, data);
  EXPECT_THAT(warnings, ElementsAre("跳过不安全的 [localdata] 条目 \"..\\\\other\"", "跳过不安全的 [localdata] 条目 \"C:\\\\x\""));
  EXPECT_FALSE(fs::exists(data));
  EXPECT_FALSE(fs::exists(local / "cache" / "img"));
  EXPECT_FALSE(fs::exists(local / "state.db"));
  EXPECT_TRUE(fs::exists(local / "cache"));  // not empty: the folder stays
  EXPECT_TRUE(fs::exists(path_from_utf8(m.env["LOCALAPPDATA"]) / "other" / "keep"));
  std::vector<fs::path> backups;
  for (const auto& entry : fs::directory_iterator(path_from_utf8(m.env["USERPROFILE"]) / "Desktop")) backups.push_back(entry.path());
  ASSERT_EQ(backups.size(), 1u);
  const std::string backup = path_to_utf8(backups[0].filename());
  EXPECT_TRUE(FakeMachine::named_like(backup, "Kv_Backup_", "0123456789_", 15) && backup[18] == '_') << backup;
  EXPECT_EQ(FakeMachine::read(backups[0] / "sub" / "dict.txt"), "d");
}

TEST(RemoveUserData, KeepsTheDataWhenTheBackupFailsOrTheChecksRefuse) {
  FakeMachine m;
  const fs::path data = path_from_utf8(m.env["APPDATA"]) / "Kv";
  FakeMachine::write(data / "user.toml");
  FakeMachine::write(path_from_utf8(m.env["USERPROFILE"]) / "Desktop");  // a file where the desktop folder should be
  UninstallOptions options;
  options.delete_user_data = true;
  EXPECT_THAT(run_step(*make_remove_user_data_step(), options, data),
              ElementsAre(StartsWith("备份用户数据到桌面失败，用户数据目录已保留: ")));
  EXPECT_TRUE(fs::exists(data / "user.toml"));
  // A data-directory file naming the users' folder.
  EXPECT_THAT(run_step(*make_remove_user_data_step(), options, path_from_utf8(m.env["USERPROFILE"]).parent_path()),
              ElementsAre(StartsWith("用户数据目录未删除（路径未通过安全检查：包含受保护目录: ")));
  options.keep_user_data = true;
  EXPECT_TRUE(run_step(*make_remove_user_data_step(), options, data).empty());
  EXPECT_TRUE(fs::exists(data / "user.toml"));
}

TEST(RemoveUserData, NeverRemovesThroughALink) {
  FakeMachine m(manifest_with("", "[localdata]\ncache_dirs = ['cache', 'deep\\img']\nremove_dir_when_empty = true\n"));
  const fs::path outside = m.root() / "outside";
  for (const char* name : {"data", "cache", "deep"}) FakeMachine::write(outside / name / "img" / "keep");
  const fs::path data = path_from_utf8(m.env["APPDATA"]) / "Kv";
  FakeMachine::write(data / "user.toml");
  const fs::path local = path_from_utf8(m.env["LOCALAPPDATA"]) / "Kv";
  fs::create_directories(local);
  FolderLink in_data(outside / "data", data / "link");
  FolderLink cache(outside / "cache", local / "cache");       // the entry itself: goes as a link
  FolderLink on_the_way(outside / "deep", local / "deep");    // leads the entry out: left alone
  ASSERT_TRUE(in_data.made() && cache.made() && on_the_way.made());
  UninstallOptions options;
  options.delete_user_data = true;
  options.clear_cache = true;
  const std::vector<std::string> warnings = run_step(*make_remove_user_data_step(), options, data);
  for (const char* name : {"data", "cache", "deep"}) EXPECT_TRUE(fs::exists(outside / name / "img" / "keep")) << name;
  EXPECT_EQ(platform::entry_kind(local / "deep"), platform::EntryKind::Link);
  EXPECT_THAT(warnings, Contains("跳过经由链接的 [localdata] 条目 \"deep\\\\img\": " + FakeMachine::text(local / "deep")));
  EXPECT_THAT(warnings, Contains("备份未包含链接（未复制它指向的内容）: " + FakeMachine::text(data / "link")));
  EXPECT_TRUE(pending_removals_snapshot().empty());
  if (platform::directory_links_removable()) {
    EXPECT_EQ(warnings.size(), 2u);
    EXPECT_FALSE(platform::path_exists(data));
    EXPECT_FALSE(platform::path_exists(local / "cache"));
  } else {
    EXPECT_THAT(warnings, Contains(StartsWith("用户数据目录未能删除 " + FakeMachine::text(data))));
    EXPECT_THAT(warnings, Contains(kept_link_warning(local / "cache")));
  }
}

TEST(RemoveUserData, TheBackupNamesEachLinkItLeftOut) {
  FakeMachine m;
  const fs::path data = path_from_utf8(m.env["APPDATA"]) / "Kv";
  FakeMachine::write(data / "user.toml", "u");
  FakeMachine::write(data / "dicts" / "mine.txt", "d");
  FakeMachine::write(m.root() / "outside" / "keep.txt");
  FolderLink top(m.root() / "outside", data / "a link");
  FolderLink nested(m.root() / "outside", data / "dicts" / "linked");
  ASSERT_TRUE(top.made() && nested.made());
  UninstallOptions options;
  options.delete_user_data = true;
  const std::vector<std::string> warnings = run_step(*make_remove_user_data_step(), options, data);
  std::vector<std::string> skipped;
  for (const std::string& w : warnings) {
    if (w.starts_with("备份未包含链接")) skipped.push_back(w);
  }
  EXPECT_THAT(skipped, ::testing::UnorderedElementsAre(
                           "备份未包含链接（未复制它指向的内容）: " + FakeMachine::text(data / "a link"),
                           "备份未包含链接（未复制它指向的内容）: " + FakeMachine::text(data / "dicts" / "linked")));
  EXPECT_TRUE(fs::exists(m.root() / "outside" / "keep.txt"));
  std::vector<fs::path> backups;
  for (const auto& e : fs::directory_iterator(path_from_utf8(m.env["USERPROFILE"]) / "Desktop")) backups.push_back(e.path());
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(FakeMachine::read(backups[0] / "dicts" / "mine.txt"), "d");
  EXPECT_FALSE(fs::exists(backups[0] / "a link"));
}

TEST(RemoveUserData, LeavesTheLocalFolderWhenItIsALink) {
  FakeMachine m(manifest_with("", "[localdata]\ncache_dirs = ['cache']\nremove_dir_when_empty = true\n"));
  FakeMachine::write(m.root() / "elsewhere" / "cache" / "keep");
  const fs::path local = path_from_utf8(m.env["LOCALAPPDATA"]) / "Kv";
  FolderLink link(m.root() / "elsewhere", local);
  ASSERT_TRUE(link.made());
  UninstallOptions options;
  options.clear_cache = true;
  EXPECT_THAT(run_step(*make_remove_user_data_step(), options),
              ElementsAre("跳过经由链接的 [localdata] 条目 \"cache\": " + FakeMachine::text(local)));
  EXPECT_TRUE(fs::exists(m.root() / "elsewhere" / "cache" / "keep"));
  EXPECT_EQ(platform::entry_kind(local), platform::EntryKind::Link);
}

}  // namespace
}  // namespace kavelune::uninstall
