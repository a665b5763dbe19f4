#include "kavelune/base/log.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>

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
      default: name = "ERROR"; break;
    }
    dest.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

// "ThreadId(01)": threads are numbered in the order they first log, which reads better than the
// system's thread ids and stays stable across one run.
std::atomic<unsigned> next_thread_number{1};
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

// Lines go into a bounded queue on the logging thread; one writer thread drains it.
class Pipeline {
 public:
  Pipeline(Settings settings, std::unique_ptr<ByteWriter> writer)
      : filter_(std::move(settings.filter)),
        capacity_(settings.queue_capacity),
        writer_(std::move(writer)),
        stats_(std::make_shared<Stats>()) {
    formatter_.add_flag<LevelFlag>('*').add_flag<ThreadFlag>('#');
    formatter_.set_pattern("%Y-%m-%d %H:%M:%S.%e %* %# %n: %v");
    thread_ = std::thread([this] { run(); });
  }

  ~Pipeline() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  const Filter& filter() const { return filter_; }
  const std::shared_ptr<Stats>& stats() const { return stats_; }

  void write(Level level, std::string_view target, std::string_view message) {
    spdlog::details::log_msg msg(spdlog::string_view_t(target.data(), target.size()), to_spdlog(level),
                                 spdlog::string_view_t(message.data(), message.size()));
    spdlog::memory_buf_t buffer;
    {
      std::lock_guard lock(format_mutex_);  // the formatter caches the broken-down time
      formatter_.format(msg, buffer);
    }
    std::string line(buffer.data(), buffer.size());
    {
      std::lock_guard lock(mutex_);
      if (queue_.size() >= capacity_) {
        stats_->dropped.fetch_add(1, std::memory_order_relaxed);
        return;
      }
      queue_.push_back(std::move(line));
    }
    wake_.notify_one();
  }

  void flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return queue_.empty() && !busy_; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !queue_.empty() || stopping_; });
      if (queue_.empty() && stopping_) break;
      std::deque<std::string> batch;
      batch.swap(queue_);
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

  const Filter filter_;
  const size_t capacity_;
  std::unique_ptr<ByteWriter> writer_;
  std::shared_ptr<Stats> stats_;
  std::mutex format_mutex_;
  spdlog::pattern_formatter formatter_{spdlog::pattern_time_type::local, "\n"};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::string> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

std::atomic<std::shared_ptr<Pipeline>> current;

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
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

}  // namespace

Level Filter::level_for(std::string_view target) const {
  Level level = fallback;
  size_t best = 0;
  for (const auto& [prefix, item_level] : targets) {
    const bool covers = target.starts_with(prefix) &&
                        (target.size() == prefix.size() || target.substr(prefix.size()).starts_with("::"));
    if (covers && prefix.size() >= best) {
      best = prefix.size();
      level = item_level;
    }
  }
  return level;
}

Result<Level> parse_level(std::string_view text) {
  const std::string name = lower_ascii(trim(text));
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

std::shared_ptr<Stats> install(Settings settings, std::unique_ptr<ByteWriter> writer) {
  auto pipeline = std::make_shared<Pipeline>(std::move(settings), std::move(writer));
  auto stats = pipeline->stats();
  current.store(std::move(pipeline));  // the old pipeline drains and stops when its last user lets go
  return stats;
}

void flush() {
  if (auto pipeline = current.load()) pipeline->flush();
}

bool enabled(Level level, std::string_view target) {
  if (level == Level::off) return false;
  const auto pipeline = current.load();
  return pipeline && level >= pipeline->filter().level_for(target);
}

void write(Level level, std::string_view target, std::string_view message) {
  if (auto pipeline = current.load()) pipeline->write(level, target, message);
}

}  // namespace kavelune::log
