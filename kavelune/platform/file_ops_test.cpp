#include "kavelune/platform/file_ops.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "kavelune/platform/platform_testing.h"

namespace kavelune::platform {
namespace {

namespace fs = std::filesystem;
using testing::FolderLink;
using testing::TempDir;
using testing::write_text;

// A user folder with a real sub-folder and a link to a folder outside it.
struct LinkedTree {
  TempDir dir;
  fs::path root = dir / "root";
  fs::path outside = dir / "outside";
  LinkedTree() {
    fs::create_directories(root / "real" / "deep");
    fs::create_directories(outside / "inner");
    write_text(root / "real" / "deep" / "a.txt", "a");
    write_text(outside / "inner" / "secret.txt", "s");
  }
};

TEST(FileOps, ListTreeListsLinksWithoutEnteringThem) {
  LinkedTree t;
  const FolderLink link(t.outside, t.root / "link");
  ASSERT_TRUE(link.made());
  auto entries = list_tree(t.root);
  ASSERT_TRUE(entries) << os_error_text(entries.error());
  std::vector<std::pair<std::string, EntryKind>> seen;
  for (const DirEntry& e : *entries) seen.emplace_back(e.path.lexically_relative(t.root).generic_string(), e.kind);
  std::sort(seen.begin(), seen.end());
  EXPECT_THAT(seen, ::testing::ElementsAre(std::pair{std::string("link"), EntryKind::Link},
                                           std::pair{std::string("real"), EntryKind::Directory},
                                           std::pair{std::string("real/deep"), EntryKind::Directory},
                                           std::pair{std::string("real/deep/a.txt"), EntryKind::File}));

  // A root that is itself a link is walked: the user may keep a folder elsewhere.
  auto through = list_tree(t.root / "link");
  ASSERT_TRUE(through) << os_error_text(through.error());
  ASSERT_EQ(through->size(), 2u);
  EXPECT_FALSE(list_tree(t.root / "missing"));
}

TEST(FileOps, FirstLinkBelowNamesTheLinkOnTheWay) {
  LinkedTree t;
  const FolderLink link(t.outside, t.root / "link");
  ASSERT_TRUE(link.made());
  struct Case {
    fs::path path;
    std::optional<fs::path> want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {t.root / "real" / "deep" / "a.txt", std::nullopt},
           {t.root / "real" / "new" / "b.txt", std::nullopt},  // not made yet
           {t.root / "link", t.root / "link"},
           {t.root / "link" / "inner" / "secret.txt", t.root / "link"},
           {t.root / "real" / ".." / "link" / "x", t.root / "link"},
           {t.root / ".." / "outside" / "inner", t.root / ".." / "outside" / "inner"},  // not below the root
           {t.root, t.root},
       }) {
    EXPECT_EQ(first_link_below(t.root, c.path), c.want) << c.path;
  }
  // The root itself is not judged.
  EXPECT_EQ(first_link_below(t.root / "link", t.root / "link" / "inner"), std::nullopt);
}

TEST(FileOps, RemoveTreeTakesLinksAsNames) {
  LinkedTree t;
  const FolderLink inner_link(t.outside, t.root / "real" / "link");
  const FolderLink top_link(t.outside, t.root / "top_link");
  ASSERT_TRUE(inner_link.made());
  ASSERT_TRUE(top_link.made());
  const uint32_t top = remove_tree(t.root / "top_link");
  const uint32_t inner = remove_tree(t.root / "real");
  EXPECT_EQ(testing::read_text(t.outside / "inner" / "secret.txt"), "s");  // the targets stay
  if (directory_links_removable()) {
    EXPECT_EQ(top, 0u);
    EXPECT_EQ(inner, 0u);
    EXPECT_EQ(entry_kind(t.root / "top_link"), EntryKind::Missing);
    EXPECT_EQ(entry_kind(t.root / "real"), EntryKind::Missing);
  } else {
    EXPECT_NE(top, 0u);
    EXPECT_NE(inner, 0u);
    EXPECT_EQ(entry_kind(t.root / "real" / "link"), EntryKind::Link);
  }
}

}  // namespace
}  // namespace kavelune::platform
