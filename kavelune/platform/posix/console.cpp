#include <fcntl.h>

#include <cstdio>

#include "kavelune/platform/console.h"

namespace kavelune::platform {

Result<std::vector<std::string>> process_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

bool attach_parent_console() { return ::fcntl(2, F_GETFD) != -1; }

void write_stdout(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void flush_stdout() { std::fflush(stdout); }

}  // namespace kavelune::platform
