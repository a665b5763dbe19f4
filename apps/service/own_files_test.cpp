// The files the service opens by name and writes in place (the store's three files, the log and
// its rotated copies, the start-up stage log) against a link or a second name planted there:
// nothing outside is written, emptied or made, and what was planted stays as it is.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kavelune/base/log.h"
#include "kavelune/base/log_capture.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/startup_stage.h"
#include "kavelune/platform/log_folder.h"
#include "kavelune/platform/platform_testing.h"
#include "kavelune/platform/resolve_path.h"
#include "kavelune/store/store.h"

namespace kavelune::service {
namespace {

namespace fs = std::filesystem;
using platform::EntryKind;
using platform::testing::read_text;
using platform::testing::snapshot;
using platform::testing::write_text;

enum class Plant { LinkToFile, LinkToEmptyFile, DanglingLink, HardLink };
constexpr Plant kPlants[] = {Plant::LinkToFile, Plant::LinkToEmptyFile, Plant::DanglingLink, Plant::HardLink};

const char* plant_name(Plant plant) {
  switch (plant) {
    case Plant::LinkToFile: return "link to a file outside";
    case Plant::LinkToEmptyFile: return "link to an empty file outside";
    case Plant::DanglingLink: return "dangling link";
    case Plant::HardLink: return "hard link to a file outside";
  }
  return "?";
}

// `outside` holds "file.txt" and the empty "empty.txt"; `entry` becomes the planted name.
bool plant(Plant kind, const fs::path& entry, const fs::path& outside) {
  switch (kind) {
    case Plant::LinkToFile: return platform::create_host_link(outside / "file.txt", entry) == 0;
    case Plant::LinkToEmptyFile: return platform::create_host_link(outside / "empty.txt", entry) == 0;
    case Plant::DanglingLink: {
      // Wine makes no host link to a missing target: the target goes once the link is made.
      write_text(outside / "absent.txt", "");
      const bool made = platform::create_host_link(outside / "absent.txt", entry) == 0;
      fs::remove(outside / "absent.txt");
      return made;
    }
    case Plant::HardLink: {
      std::error_code ec;
      fs::create_hard_link(outside / "file.txt", entry, ec);
      return !ec;
    }
  }
  return false;
}

// What stands at `entry` is what was planted: the link, or the second name of the outside file.
void expect_planted(Plant kind, const fs::path& entry) {
  if (kind == Plant::HardLink) {
    EXPECT_EQ(platform::name_count(entry), 2u);
  } else {
    // Wine (where links cannot be removed) neither lists nor opens a dangling host link: there
    // it is seen as nothing, and what shows it stayed is that its target was never made.
    if (kind != Plant::DanglingLink || platform::links_removable()) {
      EXPECT_EQ(platform::entry_kind(entry), EntryKind::Link);
    }
    (void)platform::remove_host_link(entry);
  }
}

struct Writer {
  const char* file_name;
  // Runs the service's writer over the folder `dir`, which holds the planted `file_name`.
  std::function<void(const fs::path& dir, Plant kind)> run;
};

const Writer kWriters[] = {
    {"userdata.mdb", nullptr},
    {"userdata.mdb-lock", nullptr},
    {"userdata.mdb-owner", nullptr},
    {"kavelune_input.log",
     [](const fs::path& dir, Plant kind) {
       log::RotatingWriter w = log::make_rotating_writer(
           {.dir = dir, .file_name = "kavelune_input.log", .max_bytes = 64, .folder = platform::log_folder_ops()});
       if (w.has_file) w.writer->write("a line of ours\n");
       w.writer.reset();
       // A second name here is replaced by a fresh file of our own, which the line reached.
       if (kind == Plant::HardLink) {
         EXPECT_EQ(read_text(dir / "kavelune_input.log"), "a line of ours\n");
         EXPECT_EQ(platform::name_count(dir / "kavelune_input.log"), 1u);
       }
     }},
    {"kavelune_input.1.log",
     [](const fs::path& dir, Plant) {
       write_text(dir / "kavelune_input.log", "the last run's lines\n");
       log::RotatingWriter w = log::make_rotating_writer(
           {.dir = dir, .file_name = "kavelune_input.log", .max_bytes = 8, .folder = platform::log_folder_ops()});
       if (w.has_file) w.writer->write("0123456789abcdef\n");
     }},
    {"startup_stage.log",
     [](const fs::path& dir, Plant kind) {
       const bool written = config::append_startup_stage_to(dir, "begin");
       if (kind == Plant::HardLink) {
         EXPECT_TRUE(written);
         EXPECT_TRUE(read_text(dir / "startup_stage.log").ends_with(" begin\n"));
         EXPECT_EQ(platform::name_count(dir / "startup_stage.log"), 1u);
       }
     }},
};

// The store's files refuse what was planted, with the reason in the log, and the service goes
// on without the store (as for a store held by another process).
void open_store(const fs::path& dir, const char* file_name) {
  kavelune::testing::LogCapture log;
  EXPECT_EQ(store::open_store_at_startup(dir), nullptr);
  EXPECT_TRUE(log.has(fmt::format("用户数据库文件不是本库自己的文件（链接或另有名字），拒绝打开，原样保留: {}",
                                  path_to_utf8(dir / file_name))));
}

TEST(OwnFiles, NothingOutsideIsWrittenThroughALinkOrASecondName) {
  for (const Writer& writer : kWriters) {
    for (const Plant kind : kPlants) {
      SCOPED_TRACE(std::string(writer.file_name) + " x " + plant_name(kind));
      platform::testing::TempDir dir;
      const fs::path ours = dir / "data";
      const fs::path outside = dir / "outside";
      fs::create_directories(ours);
      write_text(outside / "file.txt", "the user's own file\n");
      write_text(outside / "empty.txt", "");
      const auto before = snapshot(outside);
      // Wine 8 makes hard links (CreateHardLinkW), so every row runs on both builds.
      ASSERT_TRUE(plant(kind, ours / writer.file_name, outside));
      if (writer.run) {
        writer.run(ours, kind);
      } else {
        open_store(ours, writer.file_name);
      }
      EXPECT_EQ(snapshot(outside), before);  // nothing written, emptied or made there
      const fs::path entry = ours / writer.file_name;
      if (std::string_view(writer.file_name) == "kavelune_input.1.log") {
        // A rotated copy's name is replaced by the move, as a name, never written into.
        if (platform::entry_kind(entry) == EntryKind::Link) (void)platform::remove_host_link(entry);
      } else if (!writer.run || kind != Plant::HardLink) {
        expect_planted(kind, entry);
      }
    }
  }
}

// With nothing planted, the store opens, and its three files are its own.
TEST(OwnFiles, TheStoreOpensWhereItsFilesAreItsOwn) {
  platform::testing::TempDir dir;
  auto opened = store::open_store_at_startup(dir.path());
  ASSERT_NE(opened, nullptr);
  for (const char* name : {"userdata.mdb", "userdata.mdb-lock", "userdata.mdb-owner"}) {
    EXPECT_EQ(platform::entry_kind(dir / name), EntryKind::File) << name;
    EXPECT_EQ(platform::name_count(dir / name), 1u) << name;
  }
}

}  // namespace
}  // namespace kavelune::service
