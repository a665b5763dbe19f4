// kavelune/base/log_quiet.h
#pragma once

namespace kavelune::log {

// While one with `quiet` set lives, nothing this thread logs is written, at any level; nesting
// keeps the outer choice. For work whose every line would tell something about private input.
class QuietScope {
 public:
  explicit QuietScope(bool quiet);
  ~QuietScope();
  QuietScope(const QuietScope&) = delete;
  QuietScope& operator=(const QuietScope&) = delete;

 private:
  bool before_;
};

}  // namespace kavelune::log
