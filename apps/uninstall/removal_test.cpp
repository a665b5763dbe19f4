#include "apps/uninstall/removal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/uninstall/uninstall_testing.h"

namespace kavelune::uninstall {
namespace {

using ::testing::ElementsAre;
using testing::FakeMachine;

TEST(PendingRemovals, ListEachPathOnceAndCountWhatWasRefused) {
  FakeMachine m;
  EXPECT_EQ(pending_removal_summary(), "");
  m.reboot_refused = true;
  schedule_removal_at_reboot(m.root() / "a");
  EXPECT_EQ(pending_removal_summary(), "1 个文件待重启后清理（其中 1 个未能排入删除队列）");
  m.reboot_refused = false;
  schedule_removal_at_reboot(m.root() / "a");
  schedule_removal_at_reboot(m.root() / "b");
  EXPECT_THAT(pending_removals_snapshot(),
              ElementsAre(PendingRemoval{m.root() / "a", true}, PendingRemoval{m.root() / "b", true}));
  EXPECT_EQ(pending_removal_summary(), "2 个文件待重启后清理");
}

TEST(RenameAside, GivesANewNameOnceOnly) {
  FakeMachine m;
  FakeMachine::write(m.root() / "x.dll");
  const std::filesystem::path aside = rename_aside(m.root() / "x.dll");
  EXPECT_EQ(aside, m.root() / "x.dll.old_00000abc");
  EXPECT_TRUE(std::filesystem::exists(aside));
  EXPECT_EQ(rename_aside(aside), aside);  // already moved aside before
  EXPECT_EQ(rename_aside(m.root() / "y.dll.old_1234567"), m.root() / "y.dll.old_1234567");  // missing: unchanged
  FakeMachine::write(m.root() / ".old_12345678");
  EXPECT_NE(rename_aside(m.root() / ".old_12345678"), m.root() / ".old_12345678");  // nothing before ".old_"
}

TEST(RemoveTreeThoroughly, LeavesTheRunningProgramAndTheFoldersOnItsWay) {
  FakeMachine m;
  const std::filesystem::path tree = m.root() / "tree";
  m.exe = tree / "bin" / "uninstall.exe";
  FakeMachine::write(m.exe);
  FakeMachine::write(tree / "bin" / "other.dll");
  FakeMachine::write(tree / "data" / "a" / "b.txt");
  FakeMachine::write(m.root() / "outside" / "keep.txt");
  const bool linked = FakeMachine::link(m.root() / "outside", tree / "link");
  EXPECT_TRUE(remove_tree_thoroughly(tree));
  EXPECT_TRUE(std::filesystem::exists(m.exe));
  EXPECT_FALSE(std::filesystem::exists(tree / "bin" / "other.dll"));
  EXPECT_FALSE(std::filesystem::exists(tree / "data"));
  EXPECT_FALSE(std::filesystem::exists(tree / "link"));
  if (linked) {
    EXPECT_TRUE(std::filesystem::exists(m.root() / "outside" / "keep.txt"));  // the link's target stays
  }
  EXPECT_TRUE(pending_removals_snapshot().empty());                        // the program's folders are not queued
}

TEST(CopyTree, CopiesFilesAndFoldersAndSkipsLinks) {
  FakeMachine m;
  FakeMachine::write(m.root() / "src" / "a.txt", "A");
  FakeMachine::write(m.root() / "src" / "sub" / "b.txt", "B");
  FakeMachine::write(m.root() / "secret" / "s.txt");
  FakeMachine::link(m.root() / "secret", m.root() / "src" / "link");
  ASSERT_TRUE(copy_tree(m.root() / "src", m.root() / "dst" / "deep"));
  EXPECT_EQ(FakeMachine::read(m.root() / "dst" / "deep" / "sub" / "b.txt"), "B");
  EXPECT_FALSE(std::filesystem::exists(m.root() / "dst" / "deep" / "link"));
}

}  // namespace
}  // namespace kavelune::uninstall
