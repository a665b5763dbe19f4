// kavelune/base/log_capture.h: for tests, the log lines written while a capture lives.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/log.h"

namespace kavelune::testing {

// Installs a process-wide logger that keeps every line passing `directive`.
class LogCapture {
 public:
  explicit LogCapture(std::string_view directive = "debug") : lines_(std::make_shared<Lines>()) {
    log::install({.filter = log::parse_filter(directive).value()}, std::make_unique<Writer>(lines_));
  }
  std::vector<std::string> lines() const {
    log::flush();
    std::lock_guard lock(lines_->mutex);
    return lines_->lines;
  }
  // Forgets the lines kept so far.
  void clear() {
    log::flush();
    std::lock_guard lock(lines_->mutex);
    lines_->lines.clear();
  }
  // Whether some line holds `text`.
  bool has(std::string_view text) const {
    for (const std::string& line : lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  struct Lines {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  struct Writer final : log::ByteWriter {
    explicit Writer(std::shared_ptr<Lines> out) : out(std::move(out)) {}
    void write(std::string_view bytes) override {
      std::lock_guard lock(out->mutex);
      out->lines.emplace_back(bytes);
    }
    std::shared_ptr<Lines> out;
  };
  std::shared_ptr<Lines> lines_;
};

}  // namespace kavelune::testing
