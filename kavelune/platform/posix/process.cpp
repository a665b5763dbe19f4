#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "kavelune/base/utf8.h"
#include "kavelune/platform/process.h"

namespace kavelune::platform {

Result<std::filesystem::path> executable_path() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("cannot find the program's path: {}", ec.message());
  return path;
}

uint32_t current_process_id() { return static_cast<uint32_t>(::getpid()); }

namespace {

uint64_t resident_of(const std::string& statm_path) {
  std::ifstream statm(statm_path);
  uint64_t pages = 0, resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  return resident * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

uint64_t resident_memory_bytes() { return resident_of("/proc/self/statm"); }

uint64_t resident_memory_bytes(uint32_t pid) { return resident_of("/proc/" + std::to_string(pid) + "/statm"); }

Result<std::string> process_image_path(uint32_t pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char buffer[1024];
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (n < 0) return fail("cannot read the program of process {}: {}", pid, std::strerror(errno));
  if (static_cast<size_t>(n) >= sizeof buffer) return fail("the program path of process {} is too long", pid);
  return encode_utf8(decode_utf8(std::string_view(buffer, static_cast<size_t>(n))));
}

}  // namespace kavelune::platform
