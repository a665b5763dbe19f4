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

std::vector<std::string> run_step(const UninstallStep& step, const UninstallOptions& options, const fs::path& data = {}) {
  std::vector<std::string> warnings;
  RecordingReporter reporter;
  StepProgress progress(warnings, reporter);
  EXPECT_TRUE(step.run(StepEnv{data, &options}, progress));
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
  for (const char* name : {"uninstall.exe", "kv.exe", "kv_ime.dll", "settings.bak", "x.dll.old_00000001", "data/a/b.txt",
                           "readme.txt"}) {
    FakeMachine::write(d / name);
  }
  UninstallOptions options;
  options.install_dir = d;
  FakeMachine::write(m.root() / "outside" / "keep.txt");
  FolderLink link(m.root() / "outside", d / "link");
  ASSERT_TRUE(link.made());
  const std::vector<std::string> warnings = run_step(*make_remove_program_files_step(), options);
  EXPECT_TRUE(fs::exists(m.root() / "outside" / "keep.txt"));
  EXPECT_TRUE(pending_removals_snapshot().empty());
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
    FakeMachine::write(d / "kv.exe");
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

TEST(RemoveProgramFiles, LeavesAFolderThatIsNotAnInstallFolder) {
  FakeMachine m;
  // A stray copy of the uninstaller in the user's profile, with no uninstall entry naming a folder.
  const fs::path profile = path_from_utf8(m.env["USERPROFILE"]);
  FakeMachine::write(profile / "uninstall.exe");
  FakeMachine::write(profile / "Documents" / "thesis.docx");
  UninstallOptions options;
  options.install_dir = profile;
  const std::vector<std::string> warnings = run_step(*make_remove_program_files_step(), options);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0], HasSubstr("命中受保护目录"));
  EXPECT_TRUE(fs::exists(profile / "Documents" / "thesis.docx"));
  EXPECT_TRUE(fs::exists(profile / "uninstall.exe"));
  options.install_dir = m.root();  // an ancestor of every protected folder
  EXPECT_THAT(run_step(*make_remove_program_files_step(), options).at(0), HasSubstr("包含受保护目录"));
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
  EXPECT_TRUE(pending_removals_snapshot().empty());
  if (platform::directory_links_removable()) {
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_FALSE(platform::path_exists(data));
    EXPECT_FALSE(platform::path_exists(local / "cache"));
  } else {
    EXPECT_THAT(warnings, Contains(StartsWith("用户数据目录未能删除 " + FakeMachine::text(data))));
    EXPECT_THAT(warnings, Contains(kept_link_warning(local / "cache")));
  }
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
