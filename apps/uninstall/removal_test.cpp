#include "apps/uninstall/removal.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/uninstall/uninstall_testing.h"

namespace kavelune::uninstall {
namespace {

using ::testing::ElementsAre;
using testing::FakeMachine;
using testing::FolderLink;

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

TEST(LockedFileFallback, LeavesALinkAsItIs) {
  FakeMachine m;
  FakeMachine::write(m.root() / "outside" / "keep.txt");
  FolderLink link(m.root() / "outside", m.root() / "x.dll");
  ASSERT_TRUE(link.made());
  EXPECT_FALSE(locked_file_fallback(m.root() / "x.dll"));
  EXPECT_EQ(platform::entry_kind(m.root() / "x.dll"), platform::EntryKind::Link);
  EXPECT_TRUE(std::filesystem::exists(m.root() / "outside" / "keep.txt"));
  EXPECT_TRUE(pending_removals_snapshot().empty());
}

TEST(RemoveTreeThoroughly, LeavesTheRunningProgramAndTheFoldersOnItsWay) {
  FakeMachine m;
  const std::filesystem::path tree = m.root() / "tree";
  m.exe = tree / "bin" / "uninstall.exe";
  FakeMachine::write(m.exe);
  FakeMachine::write(tree / "bin" / "other.dll");
  FakeMachine::write(tree / "data" / "a" / "b.txt");
  FakeMachine::write(m.root() / "outside" / "keep.txt");
  FolderLink link(m.root() / "outside", tree / "link");
  ASSERT_TRUE(link.made());
  EXPECT_TRUE(remove_tree_thoroughly(tree));
  EXPECT_TRUE(std::filesystem::exists(m.exe));
  EXPECT_FALSE(std::filesystem::exists(tree / "bin" / "other.dll"));
  EXPECT_TRUE(std::filesystem::exists(m.root() / "outside" / "keep.txt"));  // the link's target stays
  if (platform::directory_links_removable()) {
    EXPECT_FALSE(std::filesystem::exists(tree / "data"));
    EXPECT_TRUE(pending_removals_snapshot().empty());  // the program's folders are not queued
  } else {
    // A link that cannot go is neither renamed nor queued: at restart the system would empty its target.
    EXPECT_EQ(platform::entry_kind(tree / "link"), platform::EntryKind::Link);
    EXPECT_FALSE(std::filesystem::exists(tree / "data"));
    for (const PendingRemoval& pending : pending_removals_snapshot()) {
      EXPECT_NE(pending.path.parent_path(), tree) << pending.path;
    }
  }
}

#ifdef _WIN32
// Windows names a file in any letter case: the running program, known by the case the install
// location was written in, stays when the walk meets it under the case it was made in.
TEST(RemoveTreeThoroughly, KnowsTheRunningProgramInAnyLetterCase) {
  FakeMachine m;
  const std::filesystem::path tree = m.root() / "tree";
  FakeMachine::write(tree / "bin" / "uninstall.exe");
  m.exe = tree / "BIN" / "Uninstall.EXE";
  EXPECT_TRUE(remove_tree_thoroughly(tree));
  EXPECT_TRUE(std::filesystem::exists(tree / "bin" / "uninstall.exe"));
  EXPECT_TRUE(pending_removals_snapshot().empty());  // neither moved aside nor queued
}
#endif

#ifdef _WIN32
// A file held open by a program that shares no deletion cannot go: the removal still meets it,
// moves it aside where the system lets it be renamed (Wine does) and queues it for the restart,
// with the folders that hold it. (POSIX has no such sharing rule: there any file goes.)
TEST(RemoveTreeThoroughly, QueuesAFileHeldOpen) {
  FakeMachine m;
  const std::filesystem::path tree = m.root() / "tree";
  FakeMachine::write(tree / "sub" / "held.dll");
  FakeMachine::write(tree / "sub" / "other.dll");
  const HANDLE held = CreateFileW((tree / "sub" / "held.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(remove_tree_thoroughly(tree));
  CloseHandle(held);
  EXPECT_FALSE(std::filesystem::exists(tree / "sub" / "other.dll"));
  ASSERT_EQ(m.reboot_requests.size(), 3u);
  const std::filesystem::path held_path = tree / "sub" / "held.dll";
  EXPECT_THAT(m.reboot_requests[0], ::testing::AnyOf(held_path, tree / "sub" / "held.dll.old_00000abc"));
  EXPECT_TRUE(std::filesystem::exists(m.reboot_requests[0]));
  EXPECT_THAT(std::vector(m.reboot_requests.begin() + 1, m.reboot_requests.end()), ElementsAre(tree / "sub", tree));
  EXPECT_EQ(pending_removal_summary(), "3 个文件待重启后清理");
}
#endif

TEST(CopyTree, CopiesFilesAndFoldersAndSkipsLinks) {
  FakeMachine m;
  FakeMachine::write(m.root() / "src" / "a.txt", "A");
  FakeMachine::write(m.root() / "src" / "sub" / "b.txt", "B");
  FakeMachine::write(m.root() / "secret" / "s.txt");
  FolderLink link(m.root() / "secret", m.root() / "src" / "link");
  ASSERT_TRUE(link.made());
  ASSERT_TRUE(copy_tree(m.root() / "src", m.root() / "dst" / "deep"));
  EXPECT_EQ(FakeMachine::read(m.root() / "dst" / "deep" / "sub" / "b.txt"), "B");
  EXPECT_FALSE(std::filesystem::exists(m.root() / "dst" / "deep" / "link"));

  // The copy goes into a folder it makes: one already at the name, or a link planted there, is
  // refused, and nothing is written into what it points at.
  FolderLink planted(m.root() / "secret", m.root() / "dst" / "planted");
  ASSERT_TRUE(planted.made());
  for (const char* name : {"deep", "planted"}) {
    EXPECT_FALSE(copy_tree(m.root() / "src", m.root() / "dst" / name)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(m.root() / "secret" / "a.txt"));
}

// The copy fills the folders it made through their handles: one swapped for a link to a folder
// outside while the copy fills it (the elevated copy goes into the user's Desktop) receives the
// files where it was moved, and nothing lands outside.
std::filesystem::path g_copy;
void swap_the_copys_folder(const std::filesystem::path& listed) {
  if (listed.filename() != "sub" || !std::filesystem::exists(g_copy / "sub")) return;
  std::filesystem::rename(g_copy / "sub", g_copy / "moved");
  ASSERT_EQ(platform::create_host_link(g_copy.parent_path() / "outside", g_copy / "sub"), 0u);
}

TEST(CopyTree, FillsItsOwnFoldersByTheirHandles) {
  FakeMachine m;
  FakeMachine::write(m.root() / "src" / "sub" / "b.txt", "B");
  std::filesystem::create_directories(m.root() / "dst" / "outside");
  g_copy = m.root() / "dst" / "copy";
  platform::set_walk_hook_for_test(&swap_the_copys_folder);
  const Result<void> copied = copy_tree(m.root() / "src", g_copy);
  platform::set_walk_hook_for_test(nullptr);
  EXPECT_TRUE(copied) << (copied ? "" : copied.error().message);
  EXPECT_EQ(platform::entry_kind(g_copy / "sub"), platform::EntryKind::Link);
  EXPECT_EQ(FakeMachine::read(g_copy / "moved" / "b.txt"), "B");
  EXPECT_TRUE(std::filesystem::is_empty(m.root() / "dst" / "outside"));
  (void)platform::remove_host_link(g_copy / "sub");
}

}  // namespace
}  // namespace kavelune::uninstall
