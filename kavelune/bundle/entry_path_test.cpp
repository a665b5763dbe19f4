/*
 * Tests the name check as a pure table, then the join and the write against real files in
 * temporary folders. The link tests plant a link first and then look at two things: what the call
 * returned, and whether the place the link leads to was left alone. Setup that fails ends a test
 * early through ASSERT, so that it isn't mistaken for a fault in the code under test.
 */
#include "kavelune/bundle/entry_path.h"

#include <gtest/gtest.h>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/platform/platform_testing.h"

namespace kavelune::bundle {
namespace {

// Success and failure share one expected string, so each refusal is pinned to its exact message
// and to the original spelling of the path, backslashes included.
TEST(EntryPathTest, CheckTable) {
  struct Case {
    const char* path;
    const char* prefix;
    const char* result;  // the rest, or the error
  };
  // Near pairs mark the borders of the rules: "schemas/a/./b.toml" passes while "schemas/./x"
  // fails, because "." is refused only as the first part; "COM10.toml" and "console.toml" pass
  // while "COM1.toml" and "CON" fail. Doubled slashes inside a rest are kept in the result, but
  // one at its start is a root.
  const Case cases[] = {
      {"schemas/wubi86.schema.toml", "schemas/", "wubi86.schema.toml"},
      {"schemas/sub/x.toml", "schemas/", "sub/x.toml"},
      {"schemas/a/./b.toml", "schemas/", "a/./b.toml"},
      {"schemas/a//b.toml", "schemas/", "a//b.toml"},
      {"schemas/中文/词库.dict.yaml", "schemas/", "中文/词库.dict.yaml"},
      {"schemas/", "schemas/", "非法条目(空路径): schemas/"},
      {"themes/x.toml", "schemas/", "非法条目(缺 schemas/ 前缀): themes/x.toml"},
      {"schemas/../x", "schemas/", "非法条目(路径穿越): schemas/../x"},
      {"schemas/./x", "schemas/", "非法条目(路径穿越): schemas/./x"},
      {"schemas//x", "schemas/", "非法条目(路径穿越): schemas//x"},
      {"schemas/C:x", "schemas/", "非法条目(路径穿越): schemas/C:x"},
      {"schemas/a:b", "schemas/", "非法条目(路径穿越): schemas/a:b"},
      {"schemas/a\\..\\b", "schemas/", "非法条目(路径穿越): schemas/a\\..\\b"},
      {"schemas/\\\\server\\share", "schemas/", "非法条目(路径穿越): schemas/\\\\server\\share"},
      {"a/b.toml", "", "a/b.toml"},
      {"", "", "非法条目(空路径): "},
      {"/etc/passwd", "", "非法条目(路径穿越): /etc/passwd"},
      // Names Windows cannot give a file of its own: they would open a device or another file.
      {"CON", "", "非法条目(文件名不可用): CON"},
      {"sub/aux.txt", "", "非法条目(文件名不可用): sub/aux.txt"},
      {"COM1.toml", "", "非法条目(文件名不可用): COM1.toml"},
      {"a.toml.", "", "非法条目(文件名不可用): a.toml."},
      {"dir /x", "", "非法条目(文件名不可用): dir /x"},
      {"a\tb", "", "非法条目(文件名不可用): a\tb"},
      {"a?.toml", "", "非法条目(文件名不可用): a?.toml"},
      {"a<b>", "", "非法条目(文件名不可用): a<b>"},
      {"console.toml", "", "console.toml"},
      {"COM0.toml", "", "非法条目(文件名不可用): COM0.toml"},
      {"sub/CONOUT$.txt", "", "非法条目(文件名不可用): sub/CONOUT$.txt"},
      {"COM10.toml", "", "COM10.toml"},
  };
  for (const Case& c : cases) {
    Result<std::string> rest = check_entry_path(c.path, c.prefix);
    EXPECT_EQ(rest ? *rest : rest.error().message, c.result) << c.path;
  }
}

// Follows one target through skip, replace and creation in new folders, then looks for leftovers.
TEST(EntryPathTest, WriteKeepsOrReplacesWhole) {
  kavelune::testing::TempDir dir;
  const auto target = dir / "config.toml";
  ASSERT_TRUE(replace_file(target, "old"));
  // The time shows that the skipped write did not touch the file at all, which the content alone
  // would not prove.
  const auto stamp = std::filesystem::last_write_time(target);
  // The fallback is the opposite of the expected value, so an error can't pass for the answer:
  // here an error would read as true, and in the overwriting call below as false.
  EXPECT_EQ(write_extracted_file(target, "new", false).value_or(true), false);
  EXPECT_EQ(read_file(target).value_or(""), "old");
  EXPECT_EQ(std::filesystem::last_write_time(target), stamp);
  EXPECT_EQ(write_extracted_file(target, "new", true).value_or(false), true);
  EXPECT_EQ(read_file(target).value_or(""), "new");
  // Two targets that differ only in their extension never share a temporary.
  EXPECT_NE(extracted_temp_path(dir / "a.toml"), extracted_temp_path(dir / "a.yaml"));
  // Neither x nor y exists, so the write has to make both parents, even with overwrite off.
  EXPECT_EQ(write_extracted_file(dir / "x" / "y" / "a.yaml", "deep", false).value_or(false), true);
  EXPECT_EQ(read_file(dir / "x" / "y" / "a.yaml").value_or(""), "deep");
  // Walks the whole tree after the successful writes: a temporary left beside any target would
  // show up by its name.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
  }
  // A folder is never replaced by a file, with or without overwrite.
  std::filesystem::create_directories(dir / "folder.toml");
  // With overwrite off the folder just counts as existing, which gives false; with it on the same
  // call is an error.
  EXPECT_EQ(write_extracted_file(dir / "folder.toml", "x", false).value_or(true), false);
  EXPECT_FALSE(write_extracted_file(dir / "folder.toml", "x", true));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.toml"));
}

// Links are refused both as a folder on the way and as the last part, whether they lead to a
// folder or to a file.
TEST(EntryPathTest, JoinRefusesLinksInsideTheFolder) {
  kavelune::testing::TempDir dir;
  std::filesystem::create_directories(dir / "schemas");
  std::filesystem::create_directories(dir / "elsewhere");
  const platform::testing::FolderLink link(dir / "elsewhere", dir / "schemas" / "link");
  ASSERT_TRUE(link.made());
  EXPECT_FALSE(join_inside(dir / "schemas", "link/a.toml"));
  EXPECT_FALSE(join_inside(dir / "schemas", "link"));
  kavelune::testing::write_text(dir / "elsewhere" / "f", "theirs");
  const platform::testing::FolderLink file_link(dir / "elsewhere" / "f", dir / "schemas" / "file.toml");
  ASSERT_TRUE(file_link.made());
  EXPECT_FALSE(join_inside(dir / "schemas", "file.toml"));
  // Nothing named sub exists yet, and that is no reason to refuse. The backslash has to come out
  // as a path separator.
  Result<std::filesystem::path> plain = join_inside(dir / "schemas", "sub\\a.toml");
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, dir / "schemas" / "sub" / "a.toml");
}

// Extraction against each kind of link: at the target inside the folder (refused by the join),
// at the temporary's name (passed over for a fresh name), and at a target given as it is
// (replaced as a name). Nothing outside is written.
TEST(EntryPathTest, ExtractionNeverWritesThroughALink) {
  using platform::testing::LinkRow;
  for (const LinkRow row : platform::testing::kLinkRows) {
    // The middle name is the one extracted_temp_path gives for x.toml, so that link stands where
    // the temporary would go.
    for (const char* name : {"joined", "x.toml.kaveluneinput.tmp", "given"}) {
      SCOPED_TRACE(std::string(platform::testing::row_name(row)) + " at " + name);
      // A fresh folder for each pair of row and name, so no link or file is carried over to the
      // next.
      kavelune::testing::TempDir dir;
      const std::filesystem::path folder = dir / "themes";
      std::filesystem::create_directories(folder);
      const platform::testing::LinkScene scene(row, folder / name, dir / "outside");
      if (row == LinkRow::Junction && !scene.made()) continue;  // none on POSIX or Wine 8
      ASSERT_TRUE(scene.made());
      const std::string_view entry = name;
      if (entry == "joined") {
        const auto target = join_inside(folder, "joined/inner.txt");
        // For the SwappedFolder row the join is expected to succeed, so the write goes ahead and
        // the check at the end of the loop decides.
        if (row != LinkRow::SwappedFolder) {
          EXPECT_FALSE(target);
        } else {
          ASSERT_TRUE(target);
          EXPECT_TRUE(write_extracted_file(*target, "ours", true));
        }
      } else if (entry == "given") {
        const auto written = write_extracted_file(folder / "given", "ours", true);
        // A refusal is accepted here too; but if the write reports true, the target has to read
        // back as the new bytes.
        if (written && *written) { EXPECT_EQ(kavelune::testing::read_text(folder / "given"), "ours"); }
      } else {
        // x.toml itself is absent, so overwrite can stay off, and the write has to succeed
        // although the first temporary name is taken.
        const auto written = write_extracted_file(folder / "x.toml", "ours", false);
        ASSERT_TRUE(written) << written.error().message;
        EXPECT_TRUE(*written);
        EXPECT_EQ(kavelune::testing::read_text(folder / "x.toml"), "ours");
      }
      // Runs for every scene that was made, whatever the calls above returned.
      EXPECT_TRUE(scene.outside_untouched());
    }
  }
}

}  // namespace
}  // namespace kavelune::bundle
