#include "kavelune/platform/file_ops.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/platform/log_folder.h"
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

uint32_t code_of(const std::expected<std::string, uint32_t>& read) { return read ? 0u : read.error(); }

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

// A root the user moved (a link to a folder) is theirs: reads below it and new folders in it go
// where it points, while nothing below the root is followed.
TEST(FileOps, ALinkedRootIsFollowedAndNothingBelowIt) {
  LinkedTree t;
  const FolderLink link(t.outside, t.root / "link");
  ASSERT_TRUE(link.made());
  EXPECT_EQ(read_file_below(t.root / "link", fs::path("inner") / "secret.txt"), "s");
  EXPECT_EQ(code_of(read_file_below(t.root, fs::path("link") / "inner" / "secret.txt")), kLinkNotFollowed);
  EXPECT_EQ(read_file_below(t.root, fs::path("real") / "deep" / "a.txt"), "a");
  for (const fs::path& bad : {fs::path(), fs::path("real") / ".." / "link" / "inner" / "secret.txt", t.root / "real"}) {
    EXPECT_FALSE(read_file_below(t.root, bad)) << bad;
  }

  EXPECT_EQ(platform::create_directories(t.root / "link"), 0u);
  EXPECT_EQ(platform::create_directories(t.root / "link" / "made" / "deeper"), 0u);
  EXPECT_EQ(entry_kind(t.outside / "made" / "deeper"), EntryKind::Directory);
  EXPECT_NE(platform::create_directories(t.root / "real" / "deep" / "a.txt" / "x"), 0u);  // a file on the way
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

namespace kavelune::platform {
namespace {

namespace fs = std::filesystem;
using testing::LinkRow;
using testing::LinkScene;

// After an operation that removes or moves `entry`: the link went as a link, or it is still
// there and the operation refused with kLinkKept (Wine), never anything in between.
void expect_link_gone_or_kept(const LinkScene& scene, uint32_t code) {
  if (entry_kind(scene.entry()) != EntryKind::Link) return;
  EXPECT_FALSE(links_removable()) << "the link stayed: " << os_error_text(code);
  EXPECT_EQ(code, kLinkKept) << os_error_text(code);
}

// The logs folder's rotation at start-up with one copy kept, and a line written after it: a link
// named like the current file or a copy is never moved as its target, deleted through or written
// through.
void rotate_logs(const LinkScene& s, const fs::path& root, uint64_t max_files) {
  constexpr std::string_view kName = "kavelune_input.log";
  const log::LogFolderOps ops = log_folder_ops();
  for (const char* name : {"kavelune_input.log", "kavelune_input.1.log", "kavelune_input.log.5"}) {
    if (root / name != s.entry()) testing::write_text(root / name, name);
  }
  log::migrate_old_log_names(root, kName, ops);
  auto out = log::make_rotating_writer(
      {.dir = root, .file_name = std::string(kName), .max_files = max_files, .folder = ops});
  out.writer->write("line\n");
  out.writer->flush();
  if (out.has_file) { EXPECT_EQ(entry_kind(root / kName), EntryKind::File); }
  out.writer.reset();
  if (s.entry() == root / kName) return;  // moved as a link (POSIX), or kept and never opened
  if (s.row() == LinkRow::SwappedFolder) {
    // A real folder the rotation never lists: neither moved over nor deleted.
    EXPECT_EQ(entry_kind(s.entry() / "own.txt"), EntryKind::File);
    return;
  }
  // Left as it is, or replaced as a name by the copy moved there.
  if (entry_kind(s.entry()) != EntryKind::Link) { EXPECT_EQ(testing::read_text(s.entry()), "kavelune_input.1.log"); }
}

struct Operation {
  const char* name;
  const char* entry_name;  // what the row's link is called inside the user's folder
  void (*run)(const LinkScene& scene, const fs::path& root);
};

// Every operation on user paths, each against every kind of link: nothing outside is removed,
// written or made writable, and what the operation does to the link it does to the link.
const Operation kOperations[] = {
    {"delete_file", "entry",
     [](const LinkScene& s, const fs::path&) {
       const uint32_t code = delete_file(s.entry());
       if (s.row() == LinkRow::SwappedFolder) {
         EXPECT_NE(code, 0u);
       }  // a real folder, never walked
       expect_link_gone_or_kept(s, code);
     }},
    {"remove_empty_directory", "entry",
     [](const LinkScene& s, const fs::path&) {
       const uint32_t code = remove_empty_directory(s.entry());
       if (s.row() == LinkRow::SwappedFolder) {
         EXPECT_NE(code, 0u);
       }  // it holds a file
       expect_link_gone_or_kept(s, code);
     }},
    {"remove_tree of the link", "entry",
     [](const LinkScene& s, const fs::path&) { expect_link_gone_or_kept(s, remove_tree(s.entry())); }},
    {"remove_tree of its folder", "entry",
     [](const LinkScene& s, const fs::path& root) {
       const uint32_t code = remove_tree(root);
       expect_link_gone_or_kept(s, code);
       if (code == 0) {
         EXPECT_EQ(entry_kind(root), EntryKind::Missing);
       }
       if (s.row() == LinkRow::SwappedFolder) {
         EXPECT_TRUE(s.swapped());
       }
     }},
    {"list_tree", "entry",
     [](const LinkScene& s, const fs::path& root) {
       auto entries = list_tree(root);
       if (s.row() == LinkRow::SwappedFolder) {
         EXPECT_TRUE(s.swapped());
       }
       if (!entries) return;  // refusing is allowed; entering is not
       for (const DirEntry& e : *entries) {
         const fs::path rest = e.path.lexically_relative(s.entry());
         // The swapped folder was listed from its own handle: what it held is what was moved.
         if (s.row() == LinkRow::SwappedFolder) {
           EXPECT_TRUE(rest == "." || rest == "own.txt" || *rest.begin() == "..") << "listed the link: " << e.path;
           continue;
         }
         EXPECT_TRUE(rest == "." || *rest.begin() == "..") << "entered the link: " << e.path;
         if (e.path == s.entry()) {
           EXPECT_EQ(e.kind, EntryKind::Link);
         }
       }
     }},
    {"list_directory", "entry",
     [](const LinkScene& s, const fs::path& root) {
       auto entries = list_directory(root);
       ASSERT_TRUE(entries) << os_error_text(entries.error());
       for (const DirEntry& e : *entries) {
         // The swapped folder is not listed itself here, so it stays a folder.
         if (e.path == s.entry()) {
           EXPECT_EQ(e.kind, s.row() == LinkRow::SwappedFolder ? EntryKind::Directory : EntryKind::Link);
         }
       }
     }},
    {"read_file_below through the link", "entry",
     [](const LinkScene& s, const fs::path& root) {
       auto direct = read_file_below(root, "entry");
       auto inner = read_file_below(root, fs::path("entry") / "inner.txt");
       EXPECT_FALSE(direct);
       EXPECT_FALSE(inner);
       if (s.row() == LinkRow::FileLink || s.row() == LinkRow::ReadOnlyFileLink) {
         EXPECT_EQ(code_of(direct), kLinkNotFollowed);
       }
       if (s.row() == LinkRow::FolderLink || s.row() == LinkRow::Junction) {
         EXPECT_EQ(code_of(inner), kLinkNotFollowed);
       }
       if (s.row() == LinkRow::SwappedFolder) {
         EXPECT_EQ(read_file_below(root, fs::path("entry") / "own.txt"), "own");  // a real folder: no walk listed it
       }
     }},
    {"copy_file from the link", "entry",
     [](const LinkScene& s, const fs::path& root) {
       const uint32_t code = platform::copy_file(s.entry(), root / "copy");
       EXPECT_NE(code, 0u);
       if (s.row() == LinkRow::FileLink || s.row() == LinkRow::ReadOnlyFileLink) {
         EXPECT_EQ(code, kLinkNotFollowed);
       }
       EXPECT_EQ(entry_kind(root / "copy"), EntryKind::Missing);
     }},
    {"copy_file onto the link", "entry",
     [](const LinkScene& s, const fs::path& root) {
       testing::write_text(root / "source", "ours");
       const uint32_t code = platform::copy_file(root / "source", s.entry());
       if (code == 0) {
         EXPECT_EQ(testing::read_text(s.entry()), "ours");
       }
       if (s.row() == LinkRow::FileLink || s.row() == LinkRow::ReadOnlyFileLink) {
         EXPECT_EQ(code, 0u);
       }
     }},
    {"replace_file onto the link", "entry",
     [](const LinkScene& s, const fs::path&) {
       const auto replaced = kavelune::replace_file(s.entry(), "ours");
       if (replaced) {
         EXPECT_EQ(testing::read_text(s.entry()), "ours");
       }
       if (s.row() == LinkRow::FileLink || s.row() == LinkRow::ReadOnlyFileLink) {
         EXPECT_TRUE(replaced);
       }
     }},
    {"replace_file beside a link at its temporary's name", "t.toml.tmp",
     [](const LinkScene&, const fs::path& root) {
       const auto replaced = kavelune::replace_file(root / "t.toml", "ours");
       ASSERT_TRUE(replaced) << replaced.error().message;
       EXPECT_EQ(testing::read_text(root / "t.toml"), "ours");
     }},
    {"write_file_no_follow", "entry",
     [](const LinkScene& s, const fs::path&) { EXPECT_NE(write_file_no_follow(s.entry(), "ours"), 0u); }},
    {"append_file_no_follow", "entry",
     [](const LinkScene& s, const fs::path&) { EXPECT_NE(append_file_no_follow(s.entry(), "ours"), 0u); }},
    {"open_append_no_follow", "entry",
     [](const LinkScene& s, const fs::path&) {
       auto file = open_append_no_follow(s.entry());
       if (file) std::fclose(*file);
       EXPECT_FALSE(file);
       if (!file && (s.row() == LinkRow::FileLink || s.row() == LinkRow::ReadOnlyFileLink)) {
         EXPECT_EQ(file.error(), kLinkNotFollowed);
       }
     }},
    {"log rotation over a link at the current file", "kavelune_input.log",
     [](const LinkScene& s, const fs::path& root) { rotate_logs(s, root, 2); }},
    {"log rotation over a link where a copy moves to", "kavelune_input.2.log",
     [](const LinkScene& s, const fs::path& root) { rotate_logs(s, root, 2); }},
    {"log rotation over a link past the kept copies", "kavelune_input.3.log",
     [](const LinkScene& s, const fs::path& root) { rotate_logs(s, root, 1); }},
    {"log rotation over a link of the older naming", "kavelune_input.log.3",
     [](const LinkScene& s, const fs::path& root) {
       rotate_logs(s, root, 2);
       EXPECT_EQ(entry_kind(root / "kavelune_input.log.5"), EntryKind::Missing);  // a file still moves
     }},
    {"rename_path", "entry",
     [](const LinkScene& s, const fs::path& root) {
       const uint32_t code = rename_path(s.entry(), root / "renamed");
       if (s.row() == LinkRow::SwappedFolder) return;  // a real folder moves
       expect_link_gone_or_kept(s, code);
       if (code == 0) {
         EXPECT_EQ(entry_kind(root / "renamed"), EntryKind::Link);
       }
       if (entry_kind(root / "renamed") == EntryKind::Link) (void)remove_host_link(root / "renamed");
     }},
};

TEST(FileOpsLinks, NoOperationReachesThroughAnyKindOfLink) {
  for (const LinkRow row : testing::kLinkRows) {
    for (const Operation& op : kOperations) {
      SCOPED_TRACE(std::string(testing::row_name(row)) + " x " + op.name);
      kavelune::testing::TempDir dir;
      const fs::path root = dir.path() / "user" / "root";
      fs::create_directories(root);
      testing::write_text(root / "keep.txt", "user file");
      const LinkScene scene(row, root / op.entry_name, dir.path() / "outside");
      // Wine 8 has no FSCTL_SET_REPARSE_POINT and POSIX no junctions: that row is Windows's.
      if (row == LinkRow::Junction && !scene.made()) continue;
      ASSERT_TRUE(scene.made());
      op.run(scene, root);
      EXPECT_TRUE(scene.outside_untouched());
    }
  }
}

}  // namespace
}  // namespace kavelune::platform
