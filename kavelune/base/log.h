// kavelune/base/log.h
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "kavelune/base/result.h"

namespace kavelune::log {

enum class Level : uint8_t { trace, debug, info, warn, error, off };

// A level filter in directive form: a comma-separated list of bare levels and "target=level"
// items, e.g. "info,kavelune::bridge=debug". A target item applies to that target and to every
// target below it ("kavelune::bridge" covers "kavelune::bridge::push"); the longest match wins.
struct Filter {
  Level fallback = Level::info;
  std::vector<std::pair<std::string, Level>> targets;

  Level level_for(std::string_view target) const;
};

// The error names the item it cannot read.
Result<Filter> parse_filter(std::string_view directive);
Result<Level> parse_level(std::string_view text);
std::string_view level_name(Level level);  // "TRACE" .. "ERROR"

// Where formatted lines end up. Called from one writer thread only, so it needs no lock.
class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() {}
};

// Appends to a file, creating it and its folder when missing; a file that cannot be opened
// swallows what it is given, so logging never stops the program.
std::unique_ptr<ByteWriter> make_append_writer(const std::string& path_utf8);
std::unique_ptr<ByteWriter> make_stderr_writer();

// Counts lost lines; both only grow.
struct Stats {
  std::atomic<uint64_t> dropped{0};    // the queue was full
  std::atomic<uint64_t> unwritten{0};  // the writer had no file, or the file refused them

  uint64_t lost() const { return dropped.load() + unwritten.load(); }
};

struct Settings {
  Filter filter;
  size_t queue_capacity = 128000;
  std::shared_ptr<Stats> stats;  // a fresh one when none is given
};

// A log file kept under a size and count limit. The current file is `file_name` in `dir`; rotated
// copies carry a number before the extension, 1 the newest ("kavelune_input.1.log").
// How rotation lists, moves and deletes in the logs folder, which is the user's: by the entries
// themselves, so that a link planted there is never followed, moved as its target or deleted
// through (kavelune/platform/log_folder.h has the platform's, which base does not reach). The
// codes are the system's (0 for done); `error_text` words one.
struct LogFolderOps {
  std::vector<std::filesystem::path> (*files_in)(const std::filesystem::path& dir) = nullptr;  // links and folders left out
  bool (*exists)(const std::filesystem::path& path) = nullptr;  // anything there, a link included
  uint32_t (*rename)(const std::filesystem::path& from, const std::filesystem::path& to) = nullptr;
  uint32_t (*remove)(const std::filesystem::path& path) = nullptr;
  std::string (*error_text)(uint32_t code) = nullptr;
  std::FILE* (*open_append)(const std::filesystem::path& path) = nullptr;  // null where a link stands there

  // Whether every operation is given: a table short of any is taken as none.
  bool complete() const { return files_in && exists && rename && remove && error_text && open_append; }
};

struct RotatingOptions {
  std::filesystem::path dir;
  std::string file_name;
  uint64_t max_bytes = 10 * 1024 * 1024;  // of one file; 0 is taken as 1
  uint64_t max_files = 10;                // rotated copies kept; 0 keeps none
  bool rotate_on_open = true;             // a non-empty current file is rotated away first
  std::shared_ptr<Stats> stats;           // counts lines lost while no file is open; may be null
  LogFolderOps folder;                    // without them no file is opened, moved or deleted
};

// "kavelune_input.3.log"; a name without a dot gets ".3" appended.
std::string rotated_log_name(std::string_view file_name, uint64_t number);
// The number of a rotated copy's name, or none ("kavelune_input.+3.log" is 3; letters, a minus
// sign, an overflow or another extension are none).
std::optional<uint64_t> rotated_log_number(std::string_view file_name, std::string_view name);
// Moves copies of the older naming ("kavelune_input.log.3") to the current one when that name is
// free. Errors are ignored.
void migrate_old_log_names(const std::filesystem::path& dir, std::string_view file_name, const LogFolderOps& folder);

struct RotatingWriter {
  std::unique_ptr<ByteWriter> writer;
  std::optional<Error> open_rotation_error;  // the start-up rotation failed; the old file is appended to
  bool has_file = false;                     // false: lines are discarded (and counted) until it opens
};

// Never fails: without a file, lines are counted as unwritten and opening is retried now and
// then. Bytes past the limit go to a fresh file (a line may be split between two files); a
// rotation that fails leaves the writer on the file it could keep.
RotatingWriter make_rotating_writer(RotatingOptions options);

// Installs the process-wide logger: lines are formatted on the logging thread as
// "2026-12-16 21:42:25.123  INFO ThreadId(01) kavelune::config: text", queued (never waiting;
// a full queue drops the line and counts it), and written by one background thread to `writer`.
// May be called again; the new writer replaces the old one.
std::shared_ptr<Stats> install(Settings settings, std::unique_ptr<ByteWriter> writer);

// Replaces the filter of the installed logger, keeping its queue and writer.
void set_filter(Filter filter);

// Writes out everything queued so far (for tests and orderly ends; the service never needs it).
void flush();

bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message);

template <typename... Args>
void emit(Level level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(level, target)) write(level, target, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void trace(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  emit(Level::trace, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  emit(Level::debug, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  emit(Level::info, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  emit(Level::warn, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  emit(Level::error, target, format, std::forward<Args>(args)...);
}

}  // namespace kavelune::log
