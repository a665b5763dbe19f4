#include <unistd.h>

#include "kavelune/platform/process.h"

namespace kavelune::platform {

Result<std::filesystem::path> executable_path() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("cannot find the program's path: {}", ec.message());
  return path;
}

uint32_t current_process_id() { return static_cast<uint32_t>(::getpid()); }

}  // namespace kavelune::platform
