/*
 * Takes log calls to a file or stderr without making the caller wait for the disk. A line passes
 * the level floor, the thread's quiet flag and the target filter, is formatted on the calling
 * thread, and joins the bounded queue of the pipeline held in `current`. That pipeline's own
 * thread swaps the queue out and hands the batch to a `ByteWriter`. The rotating writer also
 * splits its output by size, shifts the numbered copies and counts what it cannot write. Writers
 * take no locks, because after `install` they are driven from that one thread; limits shared with
 * other threads are atomics.
 */
#include "kavelune/base/log.h"
#include "kavelune/base/log_limits.h"
#include "kavelune/base/log_quiet.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>

#include "kavelune/base/ascii.h"
#include "kavelune/base/utf8.h"

namespace kavelune::log {
namespace {

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::trace: return spdlog::level::trace;
    case Level::debug: return spdlog::level::debug;
    case Level::info: return spdlog::level::info;
    case Level::warn: return spdlog::level::warn;
    case Level::error: return spdlog::level::err;
    case Level::off: break;
  }
  return spdlog::level::off;
}

// " INFO", "ERROR": the level in capitals, right-aligned in five columns.
class LevelFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    std::string_view name = "TRACE";
    switch (msg.level) {
      case spdlog::level::trace: name = "TRACE"; break;
      case spdlog::level::debug: name = "DEBUG"; break;
      case spdlog::level::info: name = " INFO"; break;
      case spdlog::level::warn: name = " WARN"; break;
      // Whatever ranks above warn, spdlog's critical and off included, prints as ERROR. The names
      // are all five characters long, so the columns after them line up.
      default: name = "ERROR"; break;
    }
    dest.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

// "ThreadId(01)": threads are numbered in the order they first log, which reads better than the
// system's thread ids and stays stable across one run.
std::atomic<unsigned> next_thread_number{1};
// The number is drawn when a thread formats its first line and then stays in thread-local storage.
// Formatting therefore has to happen on the thread that logs: on the writer thread, every line
// would carry that thread's number.
unsigned thread_number() {
  thread_local const unsigned number = next_thread_number.fetch_add(1);
  return number;
}

class ThreadFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg&, const std::tm&, spdlog::memory_buf_t& dest) override {
    fmt::format_to(std::back_inserter(dest), "ThreadId({:02})", thread_number());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<ThreadFlag>(); }
};

// "2026-12-16 21:42:25.123  INFO ThreadId(01) target: text\n".
std::unique_ptr<spdlog::pattern_formatter> make_line_formatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\n");
  // The flags must be added before `set_pattern`, which compiles the pattern and looks each flag
  // up at that moment. '#' is also a built-in spdlog flag (the source line); the one registered
  // here takes precedence.
  formatter->add_flag<LevelFlag>('*').add_flag<ThreadFlag>('#');
  formatter->set_pattern("%Y-%m-%d %H:%M:%S.%e %* %# %n: %v");
  return formatter;
}

// `log_msg` holds only views of the target and message and takes the current time when it is
// built, so the stamp is that of formatting, not of writing. The result is copied into a string
// because the line outlives the caller's text in the queue.
std::string format_line(spdlog::pattern_formatter& formatter, Level level, std::string_view target,
                        std::string_view message) {
  spdlog::details::log_msg msg(spdlog::string_view_t(target.data(), target.size()), to_spdlog(level),
                               spdlog::string_view_t(message.data(), message.size()));
  spdlog::memory_buf_t buffer;
  formatter.format(msg, buffer);
  return std::string(buffer.data(), buffer.size());
}

// Lines go into a bounded queue on the logging thread; one writer thread drains it.
class Pipeline {
 public:
  Pipeline(Settings settings, std::unique_ptr<ByteWriter> writer)
      : filter_(std::make_shared<const Filter>(std::move(settings.filter))),
        capacity_(settings.queue_capacity),
        writer_(std::move(writer)),
        stats_(settings.stats ? std::move(settings.stats) : std::make_shared<Stats>()) {
    // Started in the constructor's body, when every member is already built, since `run` uses the
    // mutex, the queue and the writer at once.
    thread_ = std::thread([this] { run(); });
  }

  // `run` leaves its loop only with an empty queue, so joining here also waits until the lines
  // still queued have been written.
  ~Pipeline() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  std::shared_ptr<const Filter> filter() const { return filter_.load(); }
  void set_filter(Filter filter) { filter_.store(std::make_shared<const Filter>(std::move(filter))); }
  const std::shared_ptr<Stats>& stats() const { return stats_; }

  // Does no level check of its own. The two locks are taken one after the other, not nested, so
  // formatting a line does not hold up the writer thread when it wants the queue.
  void write(Level level, std::string_view target, std::string_view message) {
    std::string line;
    {
      std::lock_guard lock(format_mutex_);  // the formatter caches the broken-down time
      line = format_line(*formatter_, level, target, message);
    }
    {
      std::lock_guard lock(mutex_);
      // The capacity covers only lines still waiting: a batch the writer thread has swapped out no
      // longer counts, so up to that many more can queue while it is being written.
      if (queue_.size() >= capacity_) {
        stats_->dropped.fetch_add(1, std::memory_order_relaxed);
        return;
      }
      queue_.push_back(std::move(line));
    }
    wake_.notify_one();
  }

  // An empty queue is not enough, because the last batch may still be on its way to the writer;
  // `busy_` covers that stretch. Lines other threads add meanwhile are waited for too.
  void flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return queue_.empty() && !busy_; });
  }

 private:
  // Swaps the whole queue out under the lock and writes it with the lock released, so threads that
  // log do not wait for file output. The writer is flushed once per batch, not once per line.
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !queue_.empty() || stopping_; });
      if (queue_.empty() && stopping_) break;
      std::deque<std::string> batch;
      batch.swap(queue_);
      // Set before the lock is released; otherwise `flush` could see an empty queue and return
      // while this batch is unwritten.
      busy_ = true;
      lock.unlock();
      for (const std::string& line : batch) writer_->write(line);
      writer_->flush();
      lock.lock();
      busy_ = false;
      if (queue_.empty()) idle_.notify_all();
    }
    idle_.notify_all();
  }

  // Readers load a shared pointer to an immutable filter, so a line being checked keeps a whole
  // filter even if `set_filter` swaps in another at that moment.
  std::atomic<std::shared_ptr<const Filter>> filter_;
  const size_t capacity_;
  std::unique_ptr<ByteWriter> writer_;
  std::shared_ptr<Stats> stats_;
  std::mutex format_mutex_;
  std::unique_ptr<spdlog::pattern_formatter> formatter_ = make_line_formatter();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::string> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

std::atomic<std::shared_ptr<Pipeline>> current;
// The lowest level any target of the installed filter lets through (off with no logger), so a
// line below every level is turned away without touching the logger's shared pointers.
std::atomic<uint8_t> floor_level{static_cast<uint8_t>(Level::off)};
std::mutex filter_change_mutex;  // keeps `floor_level` in step with the filter in force
thread_local bool quiet_thread = false;

// Relies on the order of `Level`, from trace as 0 to off as 5. For "warn,a=debug" the result is
// debug: trace lines stop at the floor, while an info line goes on to the per-target check.
uint8_t lowest_level(const Filter& filter) {
  Level lowest = filter.fallback;
  for (const auto& item : filter.targets) lowest = std::min(lowest, item.second);
  return static_cast<uint8_t>(lowest);
}

class AppendWriter final : public ByteWriter {
 public:
  explicit AppendWriter(const std::string& path) {
    const auto p = path_from_utf8(path);
    std::error_code ec;
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
#ifdef _WIN32
    file_ = _wfopen(p.c_str(), L"ab");
#else
    file_ = std::fopen(p.c_str(), "ab");
#endif
  }
  ~AppendWriter() override {
    if (file_) std::fclose(file_);
  }
  void write(std::string_view bytes) override {
    if (file_) std::fwrite(bytes.data(), 1, bytes.size(), file_);
  }
  void flush() override {
    if (file_) std::fflush(file_);
  }

 private:
  std::FILE* file_ = nullptr;
};

class StderrWriter final : public ByteWriter {
 public:
  void write(std::string_view bytes) override { std::fwrite(bytes.data(), 1, bytes.size(), stderr); }
  void flush() override { std::fflush(stderr); }
};


std::optional<uint64_t> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying. With 1844674407370955161 read so far, a digit 5 gives
    // exactly UINT64_MAX and passes; for a digit 6 the bound falls to 1844674407370955160 and the
    // text is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

class RotatingFileWriter final : public ByteWriter {
 public:
  explicit RotatingFileWriter(RotatingOptions options) : o_(std::move(options)) {
    limits_->max_bytes = o_.max_bytes;
    limits_->max_files = o_.max_files;
  }

  const std::shared_ptr<RotatingLimits>& limits() const { return limits_; }
  ~RotatingFileWriter() override { close(); }

  // Used at start, after each rotation and for later retries. The time of the attempt is kept even
  // when it fails, since `reopen_due` measures its pause from it.
  bool open() {
    std::error_code ec;
    std::filesystem::create_directories(o_.dir, ec);
    // Without the whole table no file is open, so nothing is rotated (scan, shift_and_prune).
    file_ = o_.folder.complete() ? o_.folder.open_append(current_path()) : nullptr;
    last_open_attempt_ = std::chrono::steady_clock::now();
    if (!file_) return false;
    written_ = std::filesystem::file_size(current_path(), ec);
    // On an error `file_size` returns the largest value of its type, which would make the file
    // look full and set off a rotation.
    if (ec) written_ = 0;
    if (written_ == 0) at_line_start_ = true;  // else as the last byte put (a file reopened)
    return true;
  }

  // The file is closed first, which puts its buffered bytes on disk before the name moves. An
  // error from the moves is returned even when the reopening fails as well; a missing file is
  // reported only if the moves went well.
  Result<void> rotate() {
    close();
    Result<void> moved = shift_and_prune();
    // Whatever the moves did, go on writing: a fresh file when the old one moved away, else the
    // old one appended to.
    if (!open()) return moved ? fail("cannot open {}", path_to_utf8(current_path())) : moved;
    return moved;
  }

  // Fills the current file to its limit, rotates and goes on with the rest. With a limit of 100,
  // 90 bytes written and a line of 25, 10 bytes go to the old file and 15 to the new one. A line
  // longer than the limit passes through the loop several times and spans several files.
  void write(std::string_view bytes) override {
    if (!file_ && !reopen_due()) {
      count_unwritten();
      return;
    }
    // Read afresh for each call, so a change made through `limits()` applies from the next line
    // on. With a limit of 0 even a fresh file would count as full and no rotation could help.
    const uint64_t max_bytes = std::max<uint64_t>(limits_->max_bytes.load(std::memory_order_relaxed), 1);
    while (file_ && written_ + bytes.size() > max_bytes) {
      // A full file whose rotation failed is tried again after a pause, not on every line.
      if (stuck_since_ && std::chrono::steady_clock::now() - *stuck_since_ < kRetryPause) break;
      // `written_` may already exceed the limit, when the limit was lowered or a file larger than
      // it was reopened; the unsigned subtraction would then wrap around.
      const uint64_t room = max_bytes > written_ ? max_bytes - written_ : 0;
      put(bytes.substr(0, static_cast<size_t>(room)));
      bytes.remove_prefix(static_cast<size_t>(room));
      const Result<void> rotated = rotate();
      if (rotated) {
        // A rotation that works ends the run of failures, so a later failure gets a notice of its
        // own.
        failure_said_ = false;
      } else if (!failure_said_) {
        say_rotation_failed(rotated.error(), max_bytes);
      }
      stuck_since_.reset();
      // A rotation that could not move the full file away would loop forever on it.
      if (file_ && written_ >= max_bytes) {
        stuck_since_ = std::chrono::steady_clock::now();
        break;
      }
    }
    // Past the limit only where the rotation failed: the line is dropped and counted, as the
    // notice in the file said, so that the file stops growing.
    if (!file_ || written_ + bytes.size() > max_bytes) {
      count_unwritten();
      return;
    }
    put(bytes);
  }

  void flush() override {
    if (file_) std::fflush(file_);
  }

  bool is_open() const { return file_ != nullptr; }
  bool has_content() const { return written_ > 0; }

 private:
  std::filesystem::path current_path() const { return o_.dir / path_from_utf8(o_.file_name); }

  void close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }

  // Not a mere question: once the pause since the last attempt is over, this tries to open the
  // file and returns whether one is now open.
  bool reopen_due() {
    if (std::chrono::steady_clock::now() - last_open_attempt_ < kRetryPause) return false;
    return open();
  }

  // Once for a run of failures, in the file itself (past its limit by this one line), since
  // the lines that would say it are the ones now dropped.
  void say_rotation_failed(const Error& error, uint64_t max_bytes) {
    failure_said_ = true;
    if (!file_) return;
    // This runs on the writer thread, so it uses a formatter of its own and not the pipeline's,
    // which belongs to `format_mutex_`. The notice carries the writer thread's number.
    const auto formatter = make_line_formatter();
    const std::string line =
        format_line(*formatter, Level::error, "kavelune::log",
                    fmt::format("日志轮转失败，文件已到上限 {} 字节，此后的行丢弃并计数，每 30 秒重试: {}", max_bytes,
                                error.message));
    // The limit may have split a line: the notice starts on one of its own.
    if (!at_line_start_ && std::fputc('\n', file_) != EOF) ++written_;
    const size_t n = std::fwrite(line.data(), 1, line.size(), file_);
    written_ += n;
    at_line_start_ = true;
    std::fflush(file_);
  }

  // Goes to the `Stats` given in the rotating options, while the pipeline counts into the one in
  // `Settings`. `lost()` covers both only if the two are the same object.
  void count_unwritten() {
    if (o_.stats) o_.stats->unwritten.fetch_add(1, std::memory_order_relaxed);
  }

  void put(std::string_view bytes) {
    if (bytes.empty()) return;
    const size_t n = std::fwrite(bytes.data(), 1, bytes.size(), file_);
    written_ += n;
    // Judged by the last byte the stream took, not the last one offered, so after a short write
    // the failure notice still knows whether it must begin with a line break.
    if (n > 0) at_line_start_ = bytes[n - 1] == '\n';
    if (n < bytes.size()) count_unwritten();
  }

  // The rotated copies present now, by number; directories and links are not copies.
  std::vector<std::pair<uint64_t, std::filesystem::path>> scan() const {
    std::vector<std::pair<uint64_t, std::filesystem::path>> found;
    for (const std::filesystem::path& file : o_.folder.files_in(o_.dir)) {
      if (auto n = rotated_log_number(o_.file_name, path_to_utf8(file.filename()))) found.emplace_back(*n, file);
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // Makes room for number 1, moves the current file there and deletes the copies beyond the limit.
  // With copies 1, 2 and 4, the run is 1 and 2: 2 becomes 3, 1 becomes 2, the current file becomes
  // 1, and 4 stays because the gap at 3 took up the shift. The first failing operation ends it,
  // and the moves already made stand.
  Result<void> shift_and_prune() {
    const LogFolderOps& ops = o_.folder;
    auto copies = scan();
    // Free number 1: the run of copies numbered 1, 2, 3 ... moves up by one, oldest first.
    size_t run = 0;
    while (run < copies.size() && copies[run].first == run + 1) ++run;
    // Goes from the highest number down, so that each target name has just been vacated or was the
    // gap after the run. Index `i` holds number `i + 1`, hence `i + 2` for its new name.
    for (size_t i = run; i-- > 0;) {
      const auto target = o_.dir / path_from_utf8(rotated_log_name(o_.file_name, i + 2));
      if (const uint32_t code = ops.rename(copies[i].second, target); code != 0) {
        return fail("cannot move {}: {}", path_to_utf8(copies[i].second), ops.error_text(code));
      }
      copies[i] = {i + 2, target};
    }
    const auto first = o_.dir / path_from_utf8(rotated_log_name(o_.file_name, 1));
    if (const uint32_t code = ops.rename(current_path(), first); code != 0) {
      return fail("cannot move {}: {}", path_to_utf8(current_path()), ops.error_text(code));
    }
    // Keeps the list in step with the folder, newest first, because the deletion below goes by
    // position.
    copies.insert(copies.begin(), {1, first});
    const uint64_t max_files = limits_->max_files.load(std::memory_order_relaxed);
    // Counts files, not their numbers: copies 1, 2, 3 and 9 with a limit of 3 lose only 9. A limit
    // of 0 starts at the first entry and so deletes the copy just rotated too.
    for (size_t i = static_cast<size_t>(std::min<uint64_t>(max_files, copies.size())); i < copies.size(); ++i) {
      if (const uint32_t code = ops.remove(copies[i].second); code != 0) {
        return fail("cannot delete {}: {}", path_to_utf8(copies[i].second), ops.error_text(code));
      }
    }
    return {};
  }

  static constexpr auto kRetryPause = std::chrono::seconds(30);

  RotatingOptions o_;
  std::shared_ptr<RotatingLimits> limits_ = std::make_shared<RotatingLimits>();
  std::FILE* file_ = nullptr;
  uint64_t written_ = 0;
  std::chrono::steady_clock::time_point last_open_attempt_{};
  std::optional<std::chrono::steady_clock::time_point> stuck_since_;  // full, and its rotation failed
  bool failure_said_ = false;                                         // since the last rotation that worked
  bool at_line_start_ = true;                                         // the file's last byte ends a line
};

}  // namespace

// With "a=debug,a::b=warn", the target "a::b::c" is covered by both items and gets warn from the
// longer one. "ab" gets the fallback, because what follows "a" must be empty or begin with "::".
Level Filter::level_for(std::string_view target) const {
  Level level = fallback;
  size_t best = 0;
  for (const auto& [prefix, item_level] : targets) {
    const bool covers = target.starts_with(prefix) &&
                        (target.size() == prefix.size() || target.substr(prefix.size()).starts_with("::"));
    // With `>=`, the later of two items for the same target wins.
    if (covers && prefix.size() >= best) {
      best = prefix.size();
      level = item_level;
    }
  }
  return level;
}

Result<Level> parse_level(std::string_view text) {
  const std::string name = ascii_lower(trim(text));
  if (name == "trace") return Level::trace;
  if (name == "debug") return Level::debug;
  if (name == "info") return Level::info;
  if (name == "warn" || name == "warning") return Level::warn;
  if (name == "error") return Level::error;
  if (name == "off") return Level::off;
  return fail("unknown log level: {}", text);
}

std::string_view level_name(Level level) {
  switch (level) {
    case Level::trace: return "TRACE";
    case Level::debug: return "DEBUG";
    case Level::info: return "INFO";
    case Level::warn: return "WARN";
    case Level::error: return "ERROR";
    case Level::off: break;
  }
  return "OFF";
}

// Spaces around items are trimmed and empty items skipped, so an empty directive gives the default
// filter, with info as its fallback. Of several bare levels the last one stands. One unreadable
// item refuses the whole directive.
Result<Filter> parse_filter(std::string_view directive) {
  Filter filter;
  size_t start = 0;
  while (start <= directive.size()) {
    size_t comma = directive.find(',', start);
    if (comma == std::string_view::npos) comma = directive.size();
    const std::string_view item = trim(directive.substr(start, comma - start));
    start = comma + 1;
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      auto level = parse_level(item);
      if (!level) return fail("invalid log filter item: {}", item);
      filter.fallback = *level;
      continue;
    }
    const std::string_view target = trim(item.substr(0, eq));
    auto level = parse_level(item.substr(eq + 1));
    if (target.empty() || !level) return fail("invalid log filter item: {}", item);
    filter.targets.emplace_back(std::string(target), *level);
  }
  return filter;
}

std::unique_ptr<ByteWriter> make_append_writer(const std::string& path_utf8) {
  return std::make_unique<AppendWriter>(path_utf8);
}

std::unique_ptr<ByteWriter> make_stderr_writer() { return std::make_unique<StderrWriter>(); }

// The lowest level and the stats pointer are taken before the settings and the pipeline are moved
// away. The pipeline is stored before the floor, so when the floor first opens there is already a
// logger behind it.
std::shared_ptr<Stats> install(Settings settings, std::unique_ptr<ByteWriter> writer) {
  const uint8_t lowest = lowest_level(settings.filter);
  auto pipeline = std::make_shared<Pipeline>(std::move(settings), std::move(writer));
  auto stats = pipeline->stats();
  std::lock_guard lock(filter_change_mutex);
  current.store(std::move(pipeline));  // the old pipeline drains and stops when its last user lets go
  floor_level.store(lowest);
  return stats;
}

void flush() {
  if (auto pipeline = current.load()) pipeline->flush();
}

// Does nothing before `install`: the floor stays at off. The mutex covers both stores, so two
// changes at once cannot leave the floor of one with the filter of the other.
void set_filter(Filter filter) {
  std::lock_guard lock(filter_change_mutex);
  if (auto pipeline = current.load()) {
    const uint8_t lowest = lowest_level(filter);
    pipeline->set_filter(std::move(filter));
    floor_level.store(lowest);
  }
}

// Scopes nest: an inner scope with `quiet` false does not end an outer quiet one, and each
// restores what it found. They must end in reverse order, on the thread that began them.
QuietScope::QuietScope(bool quiet) : before_(quiet_thread) { quiet_thread = before_ || quiet; }
QuietScope::~QuietScope() { quiet_thread = before_; }

// The cheap tests come first: most refused lines can end at one relaxed load, before the shared
// pointer is taken and the targets are searched. Off is not a level to log at, so it is refused
// outright.
bool enabled(Level level, std::string_view target) {
  if (level == Level::off || static_cast<uint8_t>(level) < floor_level.load(std::memory_order_relaxed) ||
      quiet_thread) {
    return false;
  }
  const auto pipeline = current.load();
  return pipeline && level >= pipeline->filter()->level_for(target);
}

// Applies only the quiet flag, not the filter; `emit` asks `enabled` first, and a direct caller
// has to do the same if the filter is to count.
void write(Level level, std::string_view target, std::string_view message) {
  if (quiet_thread) return;
  if (auto pipeline = current.load()) pipeline->write(level, target, message);
}

}  // namespace kavelune::log

namespace kavelune::log {

// The number goes before the last dot, so "a.b.log" with 2 gives "a.b.2.log".
std::string rotated_log_name(std::string_view file_name, uint64_t number) {
  const size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return fmt::format("{}.{}", file_name, number);
  return fmt::format("{}.{}{}", file_name.substr(0, dot), number, file_name.substr(dot));
}

std::optional<uint64_t> rotated_log_number(std::string_view file_name, std::string_view name) {
  const size_t dot = file_name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? file_name : file_name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : file_name.substr(dot);
  // The length test demands at least one character for the number and keeps stem and extension
  // from overlapping. For "app.log", the name "app.3.log" has 9 characters, more than 3 + 1 + 4,
  // and leaves "3"; the current file itself has 7 and is no copy.
  if (name.size() <= stem.size() + 1 + ext.size() || !name.starts_with(stem) || name[stem.size()] != '.' ||
      !name.ends_with(ext)) {
    return std::nullopt;
  }
  return parse_unsigned(name.substr(stem.size() + 1, name.size() - stem.size() - 1 - ext.size()));
}

// For a file name without a dot the old and new names are the same, so the target exists and
// nothing moves.
void migrate_old_log_names(const std::filesystem::path& dir, std::string_view file_name, const LogFolderOps& folder) {
  if (!folder.complete()) return;
  const std::string prefix = std::string(file_name) + ".";
  std::vector<std::pair<std::filesystem::path, uint64_t>> moves;
  for (const std::filesystem::path& file : folder.files_in(dir)) {
    const std::string name = path_to_utf8(file.filename());
    if (!name.starts_with(prefix)) continue;
    if (auto n = parse_unsigned(std::string_view(name).substr(prefix.size()))) moves.emplace_back(file, *n);
  }
  for (const auto& [from, n] : moves) {
    const auto to = dir / path_from_utf8(rotated_log_name(file_name, n));
    // Asked just before each move, so a copy moved earlier in this loop also counts as taking the
    // name.
    if (!folder.exists(to)) (void)folder.rename(from, to);
  }
}

// Null for any other kind of writer. The limits are shared, so they can be fetched before the
// writer is handed to `install` and changed while it runs.
std::shared_ptr<RotatingLimits> rotating_limits(ByteWriter& writer) {
  auto* rotating = dynamic_cast<RotatingFileWriter*>(&writer);
  return rotating ? rotating->limits() : nullptr;
}

RotatingWriter make_rotating_writer(RotatingOptions options) {
  const bool rotate_now = options.rotate_on_open;
  auto writer = std::make_unique<RotatingFileWriter>(std::move(options));
  RotatingWriter out;
  out.has_file = writer->open();
  // An empty current file is kept, so that repeated starts do not fill the numbered copies with
  // empty files.
  if (out.has_file && rotate_now && writer->has_content()) {
    if (auto rotated = writer->rotate(); !rotated) out.open_rotation_error = rotated.error();
    // Asked again because the rotation closed the file, and reopening may have failed.
    out.has_file = writer->is_open();
  }
  out.writer = std::move(writer);
  return out;
}

}  // namespace kavelune::log
