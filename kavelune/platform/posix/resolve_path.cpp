#include "kavelune/platform/resolve_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "kavelune/platform/os_error.h"

namespace kavelune::platform {

std::expected<std::filesystem::path, uint32_t> resolve_path(const std::filesystem::path& path) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::unexpected(static_cast<uint32_t>(errno));
  return std::filesystem::path(resolved.get());
}

std::optional<uint32_t> name_count(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<uint32_t>(info.st_nlink);
}

std::optional<uint32_t> name_count(std::FILE* file) {
  struct stat info {};
  if (!file || ::fstat(::fileno(file), &info) != 0) return std::nullopt;
  return static_cast<uint32_t>(info.st_nlink);
}

uint32_t ensure_own_file(const std::filesystem::path& path) {
  // O_NOFOLLOW refuses a link at the name with ELOOP, a dangling one too, so O_CREAT never makes
  // its target; O_NONBLOCK keeps a FIFO planted there from holding the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return errno == ELOOP ? kLinkNotFollowed : static_cast<uint32_t>(errno);
  struct stat info {};
  uint32_t code = 0;
  if (::fstat(fd, &info) != 0) {
    code = static_cast<uint32_t>(errno);
  } else if (!S_ISREG(info.st_mode)) {
    code = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  } else if (info.st_nlink > 1) {
    code = kOtherNames;
  }
  ::close(fd);
  return code;
}

}  // namespace kavelune::platform
