#include "apps/uninstall/self_delete.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/uninstall/entry.h"
#include "apps/uninstall/uninstall_testing.h"

namespace kavelune::uninstall {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::FakeMachine;
using testing::FolderLink;

std::string args_log(FakeMachine& m) { return FakeMachine::read(path_from_utf8(m.env["TEMP"]) / "kavelune_installer_args.log"); }

TEST(SelfDelete, TheCopyRemovesAFolderHoldingTheTokenItWasGiven) {
  FakeMachine m(std::string(FakeMachine::kMinimalManifest).replace(FakeMachine::kMinimalManifest.find("\"Kv\""), 4, "\"AbC\""));
  const fs::path dir = m.root() / "Program Files" / "AbC";
  FakeMachine::write(dir / "uninstall.exe", "program");
  m.exe = dir / "uninstall.exe";
  std::optional<uint32_t> exited;
  set_exit_for_test([&](uint32_t code) { exited = code; });
  EXPECT_EQ(start_self_delete(dir, 3010), "");
  set_exit_for_test([](uint32_t code) { std::exit(static_cast<int>(code)); });
  EXPECT_EQ(exited, 3010u);
  ASSERT_EQ(m.started.size(), 1u);
  const fs::path copy = m.started[0].program;
  EXPECT_TRUE(FakeMachine::named_like(path_to_utf8(copy.filename()), "abc_uninst_", "0123456789abcdef", 8, ".exe"))
      << copy;
  EXPECT_EQ(FakeMachine::read(copy), "program");
  const std::string token = m.started[0].args.at(3);

  // A wrong token, or a folder without it, is left alone.
  m.exe = copy;
  run_self_delete_mode(dir, std::nullopt, "forged");
  EXPECT_TRUE(fs::exists(dir / "uninstall.exe"));
  EXPECT_THAT(args_log(m), HasSubstr("self-delete: 开始 dir=" + FakeMachine::text(dir) + " parent=None"));
  EXPECT_THAT(args_log(m), HasSubstr("卸载令牌不符"));
  run_self_delete_mode(dir, 4242, token);
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_THAT(args_log(m), HasSubstr("self-delete: 安装目录已删除"));
#ifdef _WIN32
  // Windows keeps the running copy's file: cmd deletes it, and its folder, after it has ended.
  ASSERT_EQ(m.shell_commands.size(), 2u);  // the refused runs end so too
  EXPECT_EQ(m.shell_commands.back(), "ping 127.0.0.1 -n 3 >nul & del /f /q \"" + FakeMachine::text(copy) + "\" & rmdir \"" +
                                     FakeMachine::text(copy.parent_path()) + "\"");
#else
  // Elsewhere the copy removes its file and folder itself, and no shell is asked.
  EXPECT_TRUE(m.shell_commands.empty());
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_FALSE(fs::exists(copy.parent_path()));
#endif
}

// A copy run from a folder that was not made for it leaves that folder, however empty.
TEST(SelfDelete, TheCopyTakesOnlyItsOwnFolder) {
  FakeMachine m;
  const fs::path plain = m.root() / "plain";
  m.exe = plain / "kv_uninst_00000001.exe";
  FakeMachine::write(m.exe);
  run_self_delete_mode(m.root() / "gone", std::nullopt, "t");
#ifdef _WIN32
  ASSERT_EQ(m.shell_commands.size(), 1u);
  EXPECT_THAT(m.shell_commands[0], ::testing::Not(HasSubstr("rmdir")));
#else
  EXPECT_FALSE(fs::exists(m.exe));
  EXPECT_TRUE(fs::exists(plain));
#endif
}

TEST(SelfDelete, AFolderAlreadyGoneCountsAsRemoved) {
  FakeMachine m;
  run_self_delete_mode(m.root() / "Program Files" / "Kv", std::nullopt, "t");
  EXPECT_THAT(args_log(m), HasSubstr("self-delete: 安装目录已删除\n"));
  EXPECT_THAT(args_log(m), ::testing::Not(HasSubstr("拒绝删除")));
}

TEST(SelfDelete, RefusesFoldersOutsideTheProduct) {
  FakeMachine m;
  const fs::path users = path_from_utf8(m.env["USERPROFILE"]).parent_path();
  FakeMachine::write(users / "uninstall.exe");
  FakeMachine::write(users / "uninstall.token", "t");
  run_self_delete_mode(users, std::nullopt, "t");
  EXPECT_TRUE(fs::exists(users / "uninstall.exe"));
  EXPECT_THAT(args_log(m), HasSubstr("拒绝删除"));
  EXPECT_EQ(m.sleeps.front(), std::chrono::milliseconds(800));
}

TEST(SelfDelete, LeavesWhatALinkInTheFolderPointsAt) {
  FakeMachine m;
  const fs::path dir = m.root() / "Program Files" / "Kv";
  FakeMachine::write(dir / "uninstall.exe");
  FakeMachine::write(dir / path_from_utf8(kTokenFileName), "t");
  FakeMachine::write(m.root() / "outside" / "keep.txt");
  FolderLink link(m.root() / "outside", dir / "link");
  ASSERT_TRUE(link.made());
  m.exe = path_from_utf8(m.env["TEMP"]) / "kv_uninst_00000001.exe";
  run_self_delete_mode(dir, std::nullopt, "t");
  EXPECT_TRUE(fs::exists(m.root() / "outside" / "keep.txt"));
  EXPECT_TRUE(pending_removals_snapshot().empty());
  if (platform::directory_links_removable()) {
    EXPECT_FALSE(platform::path_exists(dir));
  } else {
    EXPECT_EQ(platform::entry_kind(dir / "link"), platform::EntryKind::Link);
    EXPECT_THAT(args_log(m), HasSubstr("self-delete: " + kept_link_warning(dir / "link") + "\n"));
  }
}

}  // namespace
}  // namespace kavelune::uninstall
