// kavelune/base/log.h
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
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

struct Settings {
  Filter filter;
  size_t queue_capacity = 128000;
};

// Counts lines lost because the queue was full; only grows.
struct Stats {
  std::atomic<uint64_t> dropped{0};
};

// Installs the process-wide logger: lines are formatted on the logging thread as
// "2026-12-16 21:42:25.123  INFO ThreadId(01) kavelune::config: text", queued (never waiting;
// a full queue drops the line and counts it), and written by one background thread to `writer`.
// May be called again; the new writer replaces the old one.
std::shared_ptr<Stats> install(Settings settings, std::unique_ptr<ByteWriter> writer);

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
