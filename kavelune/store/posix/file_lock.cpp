#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kavelune/base/utf8.h"
#include "kavelune/store/file_lock.h"

namespace kavelune::store {

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

// flock, not fcntl: LMDB's own fcntl locks on its lock file must not see ours, and an flock is
// per open file, so a second hold inside this process is refused as well.
FileLock::Outcome FileLock::take(const std::filesystem::path& path, Error& error) {
  release();
  // Never through a link at the name: O_CREAT would make a dangling one's target.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error.message = fmt::format("cannot open {}: {}", path_to_utf8(path), std::strerror(errno));
    return Outcome::failed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return Outcome::held_elsewhere;
    error.message = fmt::format("cannot lock {}: {}", path_to_utf8(path), std::strerror(err));
    return Outcome::failed;
  }
  handle_ = fd;
  return Outcome::taken;
}

void FileLock::release() {
  if (handle_ != -1) ::close(handle_);
  handle_ = -1;
}

}  // namespace kavelune::store
