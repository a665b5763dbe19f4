// Every walk over a user or install folder, against every kind of link, above all a folder
// swapped for a link after its own listing and before what it holds is acted on: a walk that
// lists, then acts by path, follows the link there. The walks live in several modules; the
// table runs them all, here where the uninstaller's and the service's parts link together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/uninstall/removal.h"
#include "apps/uninstall/uninstall_testing.h"
#include "kavelune/coordinator/resources/mounts.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/platform/platform_testing.h"

namespace kavelune::uninstall {
namespace {

namespace fs = std::filesystem;
using platform::testing::LinkRow;
using platform::testing::LinkScene;

struct Walker {
  const char* name;
  // Walks `root`, writing to `out` where the walk writes; answers what it saw or wrote, none of
  // which may come from outside.
  std::vector<std::string> (*run)(const fs::path& root, const fs::path& out);
};

const Walker kWalkers[] = {
    {"platform::remove_tree",
     [](const fs::path& root, const fs::path&) {
       (void)platform::remove_tree(root);
       return std::vector<std::string>{};
     }},
    {"platform::list_tree",
     [](const fs::path& root, const fs::path&) {
       std::vector<std::string> seen;
       if (auto entries = platform::list_tree(root)) {
         for (const platform::DirEntry& e : *entries) seen.push_back(e.path.lexically_relative(root).generic_string());
       }
       return seen;
     }},
    {"the uninstaller's removal",
     [](const fs::path& root, const fs::path&) {
       std::vector<fs::path> kept;
       (void)remove_tree_thoroughly(root, &kept);
       return std::vector<std::string>{};
     }},
    {"the uninstaller's Desktop copy",
     [](const fs::path& root, const fs::path& out) {
       std::vector<fs::path> skipped;
       (void)copy_tree(root, out, &skipped);
       std::vector<std::string> seen;
       for (const auto& [name, text] : platform::testing::snapshot(out)) seen.push_back(name + " = " + text);
       return seen;
     }},
    {"the cache purge",
     [](const fs::path& root, const fs::path&) {
       uint64_t deleted = 0, failed = 0;
       engine::purge_cache_dir(root, deleted, failed);
       return std::vector<std::string>{};
     }},
    {"the stale comment caches",
     [](const fs::path& root, const fs::path&) {
       coordinator::resources::clean_stale_comment_caches(root, {});
       return std::vector<std::string>{};
     }},
};

TEST(Walks, NoWalkActsThroughALinkOrAFolderSwappedForOne) {
  for (const LinkRow row : platform::testing::kLinkRows) {
    for (const Walker& walker : kWalkers) {
      SCOPED_TRACE(std::string(platform::testing::row_name(row)) + " x " + walker.name);
      testing::FakeMachine m;
      const fs::path root = m.root() / "user" / "root";
      testing::FakeMachine::write(root / "keep.txt", "user file");
      testing::FakeMachine::write(root / "real" / "a.qdat", "user cache");
      LinkScene scene(row, root / "sub", m.root() / "outside");
      // Wine 8 has no FSCTL_SET_REPARSE_POINT and POSIX no junctions: that row is Windows's.
      if (row == LinkRow::Junction && !scene.made()) continue;
      ASSERT_TRUE(scene.made());
      if (row == LinkRow::SwappedFolder) {
        // Named as each walk acts on them: its twin outside is what a walk by path would reach.
        for (const char* name : {"c.qdat", "c.fp", "c.qcmt", "c.qcmt.fp"}) {
          testing::FakeMachine::write(scene.entry() / name, "own cache");
        }
      }
      for (const std::string& seen : walker.run(root, m.root() / "copy")) {
        EXPECT_EQ(seen.find("outside"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("inner.txt"), std::string::npos) << seen;
      }
      if (row == LinkRow::SwappedFolder) {
        EXPECT_TRUE(scene.swapped());
      }
      EXPECT_TRUE(scene.outside_untouched());
    }
  }
}

}  // namespace
}  // namespace kavelune::uninstall
