/*
 * Tests the logger in two ways. The `Log` tests install an in-memory writer as the process-wide
 * logger, log through the free functions and call `flush()` before looking, because lines pass
 * through a queue to a writer thread. The `RotatingWriter` tests bypass that queue: they call a
 * writer directly over a temporary folder and check the names and contents it leaves. Captured
 * lines are shared with the writer through a `shared_ptr` and guarded by a mutex, as two threads
 * touch them.
 */
#include "kavelune/base/log.h"
#include "kavelune/base/log_limits.h"

#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "kavelune/base/test_dir.h"

namespace kavelune::log {
namespace {

// The folder operations by path, for the rotation's own rules; the platform's, which never follow
// a link, are tried over links in platform/log_folder_test.cpp.
LogFolderOps folder_ops() {
  namespace fs = std::filesystem;
  return {.files_in =
              [](const fs::path& dir) {
                std::vector<fs::path> out;
                std::error_code ec;
                // The `error_code` overloads keep a folder that is missing or unreadable from
                // throwing: the list is then empty, or holds what was found before the failure.
                for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
                  // `is_regular_file` follows links, so a link to a file would pass it; the second
                  // check leaves links out. Folders are left out too, whatever their name.
                  if (it->is_regular_file(ec) && !it->is_symlink(ec)) out.push_back(it->path());
                }
                return out;
              },
          .exists =
              [](const fs::path& path) {
                std::error_code ec;
                // `symlink_status` looks at the link itself, so a dangling link still counts as a
                // taken name.
                return fs::exists(fs::symlink_status(path, ec));
              },
          .rename = [](const fs::path& from, const fs::path& to) {
            std::error_code ec;
            fs::rename(from, to, ec);
            // A clear `error_code` has the value 0, so 0 means the move succeeded; `error_text`
            // below takes any other value back to words.
            return static_cast<uint32_t>(ec.value());
          },
          .remove = [](const fs::path& path) {
            std::error_code ec;
            fs::remove(path, ec);
            // Removing a name that isn't there is no error for `fs::remove`, so this gives 0 as
            // well.
            return static_cast<uint32_t>(ec.value());
          },
          .error_text = [](uint32_t value) { return std::error_code(static_cast<int>(value), std::system_category()).message(); },
          .open_append = [](const fs::path& path) {
#ifdef _WIN32
            return _wfopen(path.c_str(), L"ab");
#else
            // Append mode creates a missing file and keeps the content of an existing one; null
            // tells of a failure. Binary mode keeps `\n` one byte long, so sizes match the bytes
            // written.
            return std::fopen(path.c_str(), "ab");
#endif
          }};
}

struct Lines {
  std::mutex mutex;
  std::vector<std::string> lines;
};

class CaptureWriter final : public ByteWriter {
 public:
  explicit CaptureWriter(std::shared_ptr<Lines> out) : out_(std::move(out)) {}
  void write(std::string_view bytes) override {
    std::lock_guard lock(out_->mutex);
    out_->lines.emplace_back(bytes);
  }

 private:
  std::shared_ptr<Lines> out_;
};

// Replaces the process-wide logger by one that writes into the returned lines. The caller and the
// writer each hold a reference, so the lines stay readable after another test installs its own
// logger.
std::shared_ptr<Lines> capture(std::string_view directive, size_t capacity = 128000) {
  auto lines = std::make_shared<Lines>();
  install({.filter = parse_filter(directive).value(), .queue_capacity = capacity},
          std::make_unique<CaptureWriter>(lines));
  return lines;
}

TEST(LogFilter, ParsesDirectives) {
  auto f = parse_filter("warn, kavelune::bridge=debug,kavelune::bridge::push=ERROR");
  ASSERT_TRUE(f) << f.error().message;
  EXPECT_EQ(f->level_for("kavelune::config"), Level::warn);
  EXPECT_EQ(f->level_for("kavelune::bridge"), Level::debug);
  // `bridge::server` has no item of its own and takes the level of its parent `bridge`;
  // `bridge::push` has one, and the more specific item wins.
  EXPECT_EQ(f->level_for("kavelune::bridge::server"), Level::debug);
  EXPECT_EQ(f->level_for("kavelune::bridge::push"), Level::error);
  EXPECT_EQ(f->level_for("kavelune::bridgework"), Level::warn);  // a prefix of a name is not a parent
  EXPECT_EQ(parse_filter("")->fallback, Level::info);
  for (const char* bad : {"loud", "x=", "=debug", "info,kavelune=verbose"}) {
    auto r = parse_filter(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_NE(r.error().message.find("invalid log filter item"), std::string::npos);
  }
}

TEST(Log, WritesOneFormattedLinePerEventAndFilters) {
  auto lines = capture("info,kavelune::noisy=error");
  info("kavelune::config", "loaded {} keys", 242);
  debug("kavelune::config", "hidden");
  warn("kavelune::noisy", "hidden too");
  error("kavelune::noisy", "失败: {}", "原因");
  flush();
  // The lock comes after `flush()`, not before: the writer thread needs the same mutex to store a
  // line, so flushing while holding it would wait for ever.
  std::lock_guard lock(lines->mutex);
  ASSERT_EQ(lines->lines.size(), 2u);
  // The level is padded to five characters, hence two spaces before `INFO` here and one before
  // `ERROR`.
  const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  INFO ThreadId\(\d\d+\) kavelune::config: loaded 242 keys\n)");
  EXPECT_TRUE(std::regex_match(lines->lines[0], line)) << lines->lines[0];
  const std::string thread = lines->lines[0].substr(lines->lines[0].find("ThreadId("), 12);
  EXPECT_TRUE(lines->lines[1].ends_with("ERROR " + thread + " kavelune::noisy: 失败: 原因\n")) << lines->lines[1];
}

TEST(Log, AFullQueueDropsAndCountsInsteadOfWaiting) {
  auto lines = std::make_shared<Lines>();
  // A writer that holds the writer thread until released, so the queue fills up.
  struct Gate final : ByteWriter {
    std::shared_ptr<Lines> out;
    std::mutex* gate;
    void write(std::string_view bytes) override {
      std::lock_guard hold(*gate);
      std::lock_guard lock(out->mutex);
      out->lines.emplace_back(bytes);
    }
  };
  std::mutex gate;
  // Locked before the logger exists, so the writer thread is stuck in its first `write` while the
  // loop below logs 20 lines into a queue of 4.
  gate.lock();
  auto writer = std::make_unique<Gate>();
  writer->out = lines;
  writer->gate = &gate;
  auto stats = install({.filter = {}, .queue_capacity = 4}, std::move(writer));
  for (int i = 0; i < 20; ++i) info("t", "line {}", i);
  // The gate must open before `flush()`, which waits for the very thread the gate holds.
  gate.unlock();
  flush();
  std::lock_guard lock(lines->mutex);
  // At most one batch was taken before the gate closed, and at most four lines sat queued.
  EXPECT_LE(lines->lines.size(), 8u);
  // Each line is either written or counted as dropped: if 5 got through, 15 must have been
  // counted.
  EXPECT_EQ(lines->lines.size() + stats->dropped.load(), 20u);
  install({}, make_stderr_writer());  // let go of the gate before it goes out of scope
}

TEST(Log, SetFilterTakesEffectOnTheRunningLogger) {
  auto lines = capture("info");
  debug("t", "before");
  set_filter(parse_filter("debug").value());
  debug("t", "after");
  flush();
  std::lock_guard lock(lines->mutex);
  // `before` was refused under the old filter, and lowering the level afterwards doesn't bring it
  // back.
  ASSERT_EQ(lines->lines.size(), 1u);
  EXPECT_TRUE(lines->lines[0].ends_with("t: after\n"));
}

namespace fs = std::filesystem;
using kavelune::testing::TempDir;

constexpr std::string_view kName = "kavelune_input.log";

void put_file(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Gives an empty string for a missing file too, so an empty result alone doesn't show that the
// file exists.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(RotatedLogName, BuildsAndReadsNumbers) {
  EXPECT_EQ(rotated_log_name(kName, 1), "kavelune_input.1.log");
  // A name without an extension gets the number at its end.
  EXPECT_EQ(rotated_log_name("service", 3), "service.3");
  struct Case {
    std::string_view name;
    std::optional<uint64_t> number;
  };
  // The number must fill the whole gap between stem and extension and fit in 64 bits. A leading
  // `+` is accepted, a minus sign isn't, and UINT64_MAX is the last value that fits.
  for (const auto& c : std::initializer_list<Case>{
           {"kavelune_input.7.log", 7},
           {"kavelune_input.+3.log", 3},
           {"kavelune_input.18446744073709551615.log", UINT64_MAX},
           {"kavelune_input.18446744073709551616.log", std::nullopt},  // overflow
           {"kavelune_input.-1.log", std::nullopt},
           {"kavelune_input.x.log", std::nullopt},
           {"kavelune_input..log", std::nullopt},
           {"kavelune_input.log", std::nullopt},
           {"kavelune_input.3.txt", std::nullopt},
           {"other.3.log", std::nullopt},
       }) {
    EXPECT_EQ(rotated_log_number(kName, c.name), c.number) << c.name;
  }
}

TEST(RotatingWriter, StartUpRotationShiftsTheCopiesAndDropsThePastLimitOne) {
  TempDir dir;
  put_file(dir / "kavelune_input.log", "current\n");
  // Each copy holds its own number, so after one shift copy n must hold n - 1: copy 2 reads "1",
  // and the one that held "10" is gone, as it would have become number 11.
  for (int n = 1; n <= 10; ++n) put_file(dir / rotated_log_name(kName, n), std::to_string(n));
  // Not copies: never moved or deleted.
  put_file(dir / "kavelune_input.x.log", "x");
  put_file(dir / "kavelune_input.-2.log", "m");
  put_file(dir / "kavelune_input.3.txt", "t");
  // The name reads as copy 12, past the limit of 10, but it is a folder, which `files_in` doesn't
  // list.
  fs::create_directory(dir / "kavelune_input.12.log");

  auto out = make_rotating_writer({.dir = dir.path(), .file_name = std::string(kName), .max_files = 10, .folder = folder_ops()});
  ASSERT_TRUE(out.has_file);
  EXPECT_FALSE(out.open_rotation_error);
  EXPECT_EQ(file_text(dir / "kavelune_input.log"), "");
  EXPECT_EQ(file_text(dir / "kavelune_input.1.log"), "current\n");
  for (int n = 2; n <= 10; ++n) EXPECT_EQ(file_text(dir / rotated_log_name(kName, n)), std::to_string(n - 1)) << n;
  EXPECT_FALSE(fs::exists(dir / "kavelune_input.11.log"));
  for (const char* kept : {"kavelune_input.x.log", "kavelune_input.-2.log", "kavelune_input.3.txt", "kavelune_input.12.log"}) {
    EXPECT_TRUE(fs::exists(dir / kept)) << kept;
  }
}

TEST(RotatingWriter, EmptyCurrentFileIsNotRotatedAndZeroCopiesKeepsNone) {
  TempDir dir;
  put_file(dir / "kavelune_input.log", "");
  // The result isn't kept, so the writer is destroyed at the end of this statement, before the
  // folder is looked at.
  make_rotating_writer({.dir = dir.path(), .file_name = std::string(kName), .max_files = 0, .folder = folder_ops()});
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"kavelune_input.log"});

  put_file(dir / "kavelune_input.log", "a");
  // With no copies allowed, start-up clears out this older copy as well as the content of the
  // current file.
  put_file(dir / "kavelune_input.4.log", "old");
  make_rotating_writer({.dir = dir.path(), .file_name = std::string(kName), .max_files = 0, .folder = folder_ops()});
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"kavelune_input.log"});
}

TEST(RotatingWriter, SplitsALineAtTheSizeLimit) {
  TempDir dir;
  constexpr uint64_t kLimit = 1024 * 1024;
  // Leaves room for 6 bytes. `rotate_on_open` is off below, so the writer goes on in this file
  // instead of moving it away first.
  put_file(dir / "kavelune_input.log", std::string(kLimit - 6, 'a'));
  auto out = make_rotating_writer(
      {.dir = dir.path(), .file_name = std::string(kName), .max_bytes = kLimit, .rotate_on_open = false, .folder = folder_ops()});
  ASSERT_TRUE(out.has_file);
  out.writer->write("0123456789abcdefghi\n");  // 20 bytes
  out.writer->flush();
  EXPECT_EQ(fs::file_size(dir / "kavelune_input.1.log"), kLimit);
  EXPECT_TRUE(file_text(dir / "kavelune_input.1.log").ends_with("aaa012345"));
  // Of the 20 bytes, 6 filled the old file and 14 opened the new one.
  EXPECT_EQ(file_text(dir / "kavelune_input.log"), "6789abcdefghi\n");

  // A chunk past the limit fills whole files.
  out.writer->write(std::string(2 * kLimit, 'b'));
  out.writer->flush();
  EXPECT_EQ(fs::file_size(dir / "kavelune_input.1.log"), kLimit);
  EXPECT_EQ(fs::file_size(dir / "kavelune_input.2.log"), kLimit);
  // The 14 bytes already there and two limits' worth of `b` fill two files and leave 14 bytes
  // over.
  EXPECT_EQ(fs::file_size(dir / "kavelune_input.log"), 14u);
}

// Limits changed while the writer runs (the user's configuration, read after the log started)
// hold from the next line: a smaller size rotates at once, fewer copies prune the rest.
TEST(RotatingWriter, LimitsChangedWhileRunningHoldFromTheNextLine) {
  TempDir dir;
  auto out = make_rotating_writer({.dir = dir.path(), .file_name = std::string(kName), .max_bytes = 1000, .max_files = 10, .folder = folder_ops()});
  const auto limits = rotating_limits(*out.writer);
  ASSERT_TRUE(out.has_file && limits);
  // The 2400 bytes end up as 1000, 1000 and 400.
  for (int i = 0; i < 4; ++i) out.writer->write(std::string(600, 'a'));  // 2 rotations at 1000 bytes
  out.writer->flush();
  EXPECT_TRUE(fs::exists(dir / "kavelune_input.2.log"));

  limits->max_bytes = 100;
  limits->max_files = 1;
  // The current file, with 400 bytes, is already past the new limit and rotates first. The 250
  // bytes then split into 100, 100 and 50, and with one copy kept only the last 100 and the 50
  // remain.
  out.writer->write(std::string(250, 'b'));
  out.writer->flush();
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"kavelune_input.log", "kavelune_input.1.log"}));
  EXPECT_EQ(file_text(dir / "kavelune_input.1.log"), std::string(100, 'b'));
  EXPECT_EQ(file_text(dir / "kavelune_input.log"), std::string(50, 'b'));
}

TEST(RotatingWriter, OlderNamesMoveOnlyWhenTheNewNameIsFree) {
  TempDir dir;
  put_file(dir / "kavelune_input.log.3", "old3");
  put_file(dir / "kavelune_input.log.5", "old5");
  put_file(dir / "kavelune_input.5.log", "new5");
  put_file(dir / "kavelune_input.log.x", "x");
  // The older form has the number after the extension, `.log.3` for `.3.log`. Number 5 exists in
  // both forms, so neither file is touched.
  migrate_old_log_names(dir.path(), kName, folder_ops());
  EXPECT_EQ(file_text(dir / "kavelune_input.3.log"), "old3");
  EXPECT_FALSE(fs::exists(dir / "kavelune_input.log.3"));
  EXPECT_EQ(file_text(dir / "kavelune_input.5.log"), "new5");
  EXPECT_EQ(file_text(dir / "kavelune_input.log.5"), "old5");
  EXPECT_TRUE(fs::exists(dir / "kavelune_input.log.x"));
}

TEST(RotatingWriter, WithoutAFileLinesAreCountedAndLoggingGoesOn) {
  TempDir dir;
  put_file(dir / "blocker", "a file where the folder should be");
  auto stats = std::make_shared<Stats>();
  // `blocker` is a file, so no folder can be made below it. A usable writer still comes back, and
  // it counts each line instead of storing it.
  auto out = make_rotating_writer({.dir = dir / "blocker" / "logs", .file_name = std::string(kName), .stats = stats, .folder = folder_ops()});
  EXPECT_FALSE(out.has_file);
  out.writer->write("one\n");
  out.writer->write("two\n");
  EXPECT_EQ(stats->unwritten.load(), 2u);
  EXPECT_EQ(stats->lost(), 2u);
}

// A rotation that fails (under Wine, a link at a name it moves) says so once in the file, and
// the file stops at its limit: the lines past it are counted as lost, not appended.
TEST(RotatingWriter, AFailedRotationIsSaidOnceAndTheFileStopsAtItsLimit) {
  TempDir dir;
  LogFolderOps ops = folder_ops();
  // Each move fails with code 13 while the other operations work, so the writer can't free the
  // current name.
  ops.rename = [](const fs::path&, const fs::path&) { return uint32_t{13}; };
  auto stats = std::make_shared<Stats>();
  auto out = make_rotating_writer(
      {.dir = dir.path(), .file_name = std::string(kName), .max_bytes = 100, .stats = stats, .folder = ops});
  ASSERT_TRUE(out.has_file);
  // At 11 bytes a line, nine lines take 99 bytes and the tenth is cut after its first byte.
  for (int i = 0; i < 50; ++i) out.writer->write("0123456789\n");
  out.writer->flush();
  const std::string text = file_text(dir / "kavelune_input.log");
  const size_t notice =
      text.find("日志轮转失败，文件已到上限 100 字节，此后的行丢弃并计数，每 30 秒重试: cannot move ");
  ASSERT_NE(notice, std::string::npos) << text;
  EXPECT_EQ(text.find("日志轮转失败", notice + 1), std::string::npos);  // once, not for every line
  std::string lines;
  while (lines.size() < 100) lines += "0123456789\n";
  EXPECT_EQ(text.substr(0, 100), lines.substr(0, 100));  // the file up to its limit, then the notice
  // Nothing after the notice's line: the lines past the limit were not appended.
  EXPECT_EQ(text.find('\n', notice), text.size() - 1) << text;
  EXPECT_EQ(text.substr(100, 1), "\n");  // the notice on a line of its own
  // Forty lines lie wholly past the limit; the bound leaves open whether the cut tenth counts too.
  EXPECT_GE(stats->unwritten.load(), 40u);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"kavelune_input.log"});
}

}  // namespace
}  // namespace kavelune::log
