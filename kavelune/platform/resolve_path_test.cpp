/*
 * Exercises path resolution, the making of a file that is the service's own, and hard-link
 * counting against real entries in temporary folders. The main test walks a table: each case
 * plants one kind of entry at the same name, then the returned code, the entry and a snapshot of
 * the folder outside are checked.
 */
#include "kavelune/platform/resolve_path.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kavelune/platform/platform_testing.h"

namespace kavelune::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Gives success and failure one text form, so a failed comparison shows the error code. The
// generic form uses "/" on Windows too, which lets the test append "/themes" to a result.
std::string resolved_text(const fs::path& path) {
  auto resolved = resolve_path(path);
  return resolved ? resolved->lexically_normal().generic_string() : "error " + std::to_string(resolved.error());
}

TEST(ResolvePath, FollowsALinkToTheFolderItNames) {
  TempDir dir;
  fs::create_directories(dir / "user");
  fs::create_directories(dir / "elsewhere" / "themes");
  write_text(dir / "elsewhere" / "themes" / "a.txt", "a");
  const testing::FolderLink link(dir / "elsewhere" / "themes", dir / "user" / "themes");
  ASSERT_TRUE(link.made());

  // Both sides are resolved, so the comparison also holds when the temporary folder is itself
  // reached through a link.
  EXPECT_EQ(resolved_text(dir / "user" / "themes"), resolved_text(dir / "elsewhere" / "themes"));
  EXPECT_NE(resolved_text(dir / "user" / "themes"), resolved_text(dir / "user") + "/themes");
  // A real folder resolves to itself, below a link as well.
  EXPECT_EQ(resolved_text(dir / "user" / "themes" / "a.txt"), resolved_text(dir / "elsewhere" / "themes") + "/a.txt");
  auto resolved = resolve_path(dir / "user" / "themes");
  // Two equal "error N" texts would satisfy the first comparison above, so success is required
  // here on its own.
  ASSERT_TRUE(resolved);
  EXPECT_EQ(read_text(*resolved / "a.txt"), "a");
  EXPECT_FALSE(resolve_path(dir / "user" / "missing"));
}

// The kinds of entry a file the service writes in place may meet at its name.
TEST(EnsureOwnFile, KeepsOrMakesAPlainFileAndRefusesEveryOtherKind) {
  struct Case {
    const char* name;
    // Called with `outside` already filled and nothing at `entry` yet.
    std::function<bool(const fs::path& entry, const fs::path& outside)> plant;  // false: cannot here
    uint32_t want;  // 0, kLinkNotFollowed, kOtherNames, or 1 for "some error"
  };
  const Case cases[] = {
      {"nothing there", [](const fs::path&, const fs::path&) { return true; }, 0},
      {"a file of its own",
       [](const fs::path& entry, const fs::path&) {
         write_text(entry, "own");
         return true;
       },
       0},
      {"a link to a file outside",
       [](const fs::path& entry, const fs::path& outside) {
         return create_host_link(outside / "file.txt", entry) == 0;
       },
       kLinkNotFollowed},
      {"a link to an empty file outside",
       [](const fs::path& entry, const fs::path& outside) {
         return create_host_link(outside / "empty.txt", entry) == 0;
       },
       kLinkNotFollowed},
      {"a dangling link",
       [](const fs::path& entry, const fs::path& outside) {
         // Wine makes no host link to a missing target: the target goes once the link is made.
         write_text(outside / "absent.txt", "");
         const bool made = create_host_link(outside / "absent.txt", entry) == 0;
         fs::remove(outside / "absent.txt");
         return made;
       },
       kLinkNotFollowed},
      {"a link to a folder outside",
       [](const fs::path& entry, const fs::path& outside) { return create_host_link(outside / "folder", entry) == 0; },
       kLinkNotFollowed},
      {"a second name of a file outside (hard link)",
       [](const fs::path& entry, const fs::path& outside) {
         // With the error code a file system that refuses hard links makes this return false
         // instead of throwing.
         std::error_code ec;
         fs::create_hard_link(outside / "file.txt", entry, ec);
         return !ec;
       },
       kOtherNames},
      {"a folder",
       [](const fs::path& entry, const fs::path&) {
         fs::create_directories(entry);
         return true;
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path outside = dir / "outside";
    write_text(outside / "file.txt", "outside");
    write_text(outside / "empty.txt", "");
    fs::create_directories(outside / "folder");
    // Taken before planting. The dangling case makes and removes absent.txt, which leaves the
    // listing as it was; were the link followed by the call below, absent.txt would reappear and
    // the snapshots differ.
    const auto before = testing::snapshot(outside);
    const fs::path entry = dir / "userdata.mdb-lock";
    ASSERT_TRUE(c.plant(entry, outside));
    // Read before the call, so the later check that the link still stands applies only where the
    // system shows the entry as a link.
    const bool link = entry_kind(entry) == EntryKind::Link;

    const uint32_t code = ensure_own_file(entry);
    if (c.want == 1) {
      EXPECT_NE(code, 0u);
    } else {
      EXPECT_EQ(code, c.want) << os_error_text(code);
    }
    EXPECT_EQ(testing::snapshot(outside), before);  // nothing made, written or emptied outside
    if (c.want == 0) {
      EXPECT_EQ(name_count(entry), 1u);
      EXPECT_EQ(entry_kind(entry), EntryKind::File);
    }
    if (c.want == kOtherNames) {
      // Still file.txt and the entry: the refusal must not unlink the second name.
      EXPECT_EQ(name_count(entry), 2u);
    }
    if (link) {
      EXPECT_EQ(entry_kind(entry), EntryKind::Link);  // left as it is
    }
    // Wine neither lists nor opens a dangling host link, so the removal does not ask.
    if (c.want == kLinkNotFollowed) (void)remove_host_link(entry);
  }
}

TEST(NameCount, CountsTheNamesOfAnOpenFile) {
  TempDir dir;
  write_text(dir / "log.txt", "x");
  // Append mode leaves the text in place, and the handle stays open while the second name is made.
  std::FILE* file = std::fopen((dir / "log.txt").string().c_str(), "ab");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(name_count(file), 1u);
  std::error_code ec;
  fs::create_hard_link(dir / "log.txt", dir / "other.txt", ec);
  ASSERT_FALSE(ec) << ec.message();
  // The handle was opened before other.txt existed, so the count must be read from the file at
  // each call: 1 before the link, 2 after it.
  EXPECT_EQ(name_count(file), 2u);
  EXPECT_EQ(name_count(dir / "other.txt"), 2u);
  std::fclose(file);
}

}  // namespace
}  // namespace kavelune::platform
