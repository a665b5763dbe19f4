#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kavelune/base/utf8.h"
#include "kavelune/platform/file_update.h"

namespace kavelune::platform {

Result<void> move_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    return fail("cannot replace {} with {}: {}", path_to_utf8(to), path_to_utf8(from), std::strerror(error));
  }
  // The rename is durable once its folder is synced, as MOVEFILE_WRITE_THROUGH makes it on
  // Windows. The file is already in place, so a failing sync is not reported as a failed replace.
  std::filesystem::path folder = to.parent_path();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return {};
}

Result<void> append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot open {}: {}", path_to_utf8(path), std::strerror(errno));
  ssize_t n;
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  const int error = errno;
  ::close(fd);
  if (n != static_cast<ssize_t>(bytes.size())) {
    return fail("cannot write {}: {}", path_to_utf8(path), n < 0 ? std::strerror(error) : "short write");
  }
  return {};
}

}  // namespace kavelune::platform
