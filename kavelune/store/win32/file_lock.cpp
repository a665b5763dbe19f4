#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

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

// A handle that shares nothing: any second open of the file, from this process or another,
// fails with a sharing violation (EACCES) until this one is closed, and Windows closes it when
// the process dies.
FileLock::Outcome FileLock::take(const std::filesystem::path& path, Error& error) {
  release();
  int fd = -1;
  const errno_t err = _wsopen_s(&fd, path.c_str(), _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT, _SH_DENYRW,
                                _S_IREAD | _S_IWRITE);
  if (err == 0 && fd != -1) {
    handle_ = fd;
    return Outcome::taken;
  }
  if (err == EACCES) return Outcome::held_elsewhere;
  error.message = fmt::format("cannot open {}: {}", path_to_utf8(path), std::strerror(err));
  return Outcome::failed;
}

void FileLock::release() {
  if (handle_ != -1) _close(handle_);
  handle_ = -1;
}

}  // namespace kavelune::store
