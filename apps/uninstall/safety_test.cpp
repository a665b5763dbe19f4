#include "apps/uninstall/safety.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/uninstall/uninstall_testing.h"

namespace kavelune::uninstall {
namespace {

using ::testing::StartsWith;
using testing::FakeMachine;
using testing::FolderLink;

TEST(FolderSafety, RefusesFoldersThatAreNotAProductsOwn) {
  FakeMachine m;
  const std::filesystem::path profile = path_from_utf8(m.env["USERPROFILE"]);
  const std::filesystem::path mine = path_from_utf8(m.env["APPDATA"]) / "Kv";
  std::filesystem::create_directories(mine);
  // A link to a folder beside it, never around it: should the link outlive the test, the removal
  // of the test's folder would follow it (the runtime's remove_all does under Wine) and go round
  // in circles.
  std::filesystem::create_directories(m.root() / "elsewhere");
  FolderLink link(m.root() / "elsewhere", m.root() / "link");
  ASSERT_TRUE(link.made());
  struct Case {
    std::filesystem::path folder;
    std::string want;  // "" when allowed
  };
  std::vector<Case> cases{
           {mine, ""},
           {"relative/Kv", "不是绝对路径: "},
           {mine / ".." / "..", "路径含 `..`: "},
           {m.root().root_path(), "过于靠近驱动器根: "},
           {profile / "Documents", "命中受保护目录: " + FakeMachine::text(profile / "Documents")},
           {path_from_utf8(m.env["APPDATA"] + "/"), "命中受保护目录: "},
           {profile.parent_path(), "包含受保护目录: "},  // the folder of every profile
           {m.root() / "link", "是链接或挂载点: "},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> problem = folder_safety_problem(c.folder);
    if (c.want.empty()) {
      EXPECT_FALSE(problem) << c.folder << " " << *problem;
    } else {
      ASSERT_TRUE(problem) << c.folder;
      EXPECT_THAT(*problem, StartsWith(c.want)) << c.folder;
    }
  }
  EXPECT_EQ(normalize_for_compare(path_from_utf8("C:/Users/Me/Documents\\")), "c:\\users\\me\\documents");
}

TEST(UserDataSafety, WantsAMarkerInANonEmptyFolder) {
  FakeMachine m(std::string(FakeMachine::kMinimalManifest) + "[datadir]\nmarkers = [\"kv.db\", \"user.toml\"]\n");
  const std::filesystem::path data = path_from_utf8(m.env["APPDATA"]) / "Kv";
  std::filesystem::create_directories(data);
  EXPECT_FALSE(user_data_problem(data));  // empty: nothing to mistake
  FakeMachine::write(data / "holiday.jpg");
  EXPECT_EQ(user_data_problem(data), "目录非空且不含本产品标志物（kv.db / user.toml）: " + FakeMachine::text(data));
  FakeMachine::write(data / "user.toml");
  EXPECT_FALSE(user_data_problem(data));
}

TEST(InstallDirSafety, WantsTheRecordedFolderWithTheMainProgramInside) {
  FakeMachine m;
  const std::filesystem::path folder = m.root() / "Games";
  FakeMachine::write(folder / "save.dat");
  FakeMachine::write(folder / "uninstall.exe");
  FakeMachine::write(folder / "kv.exe");  // copies of both programs make no installation
  EXPECT_EQ(install_dir_problem(folder), "不是本产品的安装目录（没有安装回执）: " + FakeMachine::text(folder));
  m.record_installation(folder);
  EXPECT_FALSE(install_dir_problem(folder));
  // The record compares as Windows compares folders.
  m.set_string(platform::RegistryRoot::LocalMachine, meta::uninstall_key_path(), "InstallLocation",
               to_lower(FakeMachine::text(folder)) + "/");
  EXPECT_FALSE(install_dir_problem(folder));
  std::filesystem::remove(folder / "kv.exe");
  std::filesystem::create_directories(folder / "kv.exe");  // nor does a folder of that name
  EXPECT_EQ(install_dir_problem(folder), "不是本产品的安装目录（没有主程序 kv.exe）: " + FakeMachine::text(folder));
}

TEST(InstallDirSafety, AMainProgramNamedByAPathMakesNoFolderAnInstallation) {
  FakeMachine m(std::string(FakeMachine::kMinimalManifest).replace(FakeMachine::kMinimalManifest.find("kv.exe"), 6, "../Games/kv.exe"));
  FakeMachine::write(m.root() / "Games" / "kv.exe");
  std::filesystem::create_directories(m.root() / "x");
  m.set_string(platform::RegistryRoot::LocalMachine, "Software\\Kv", "Receipt", "");
  m.set_string(platform::RegistryRoot::LocalMachine, meta::uninstall_key_path(), "InstallLocation",
               FakeMachine::text(m.root() / "x"));
  EXPECT_EQ(install_dir_problem(m.root() / "x"),
            "不是本产品的安装目录（没有主程序 ../Games/kv.exe）: " + FakeMachine::text(m.root() / "x"));
}

TEST(LocalDataEntries, StayInsideTheLocalFolder) {
  struct Case {
    std::string_view entry;
    std::optional<std::string> want;
  };
  for (const Case& c : std::vector<Case>{
           {"cache\\img", "cache/img"},
           {" ./cache / thumbs ", "cache/thumbs"},
           {"state.db", "state.db"},
           {"..\\other", std::nullopt},
           {"C:\\x", std::nullopt},
           {"/etc", std::nullopt},
           {"cache./x", std::nullopt},
           {"a/ . /..", std::nullopt},
           {"...", std::nullopt},
           {"  ", std::nullopt},
           {"", std::nullopt},
       }) {
    const auto got = localdata_relative_path(c.entry);
    EXPECT_EQ(got ? std::optional(path_to_utf8(got->generic_string())) : std::nullopt, c.want) << c.entry;
  }
}

}  // namespace
}  // namespace kavelune::uninstall
