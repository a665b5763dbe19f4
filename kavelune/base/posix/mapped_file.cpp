/*
 * Maps a whole regular file read-only into memory; the descriptor is needed only while opening,
 * and release undoes the mapping.
 */
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kavelune/base/mapped_file.h"
#include "kavelune/base/utf8.h"

namespace kavelune {

Result<MappedFile> MappedFile::open(const std::filesystem::path& path, uint64_t min_size) {
  const std::string shown = path_to_utf8(path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("cannot open {}: {}", shown, std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    // Saved first because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    return fail("cannot open {}: {}", shown, std::strerror(err));
  }
  const auto size = static_cast<uint64_t>(st.st_size);
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("cannot map {}: not a regular file", shown);
  }
  // An empty file fails even when min_size is 0, since mmap rejects a length of zero.
  if (size == 0 || size < min_size) {
    ::close(fd);
    return fail("cannot map {}: file too small ({} bytes)", shown, size);
  }
  void* p = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
  // Read before close for the same reason; it means something only if the mapping failed.
  const int err = errno;
  ::close(fd);  // the mapping keeps the file
  if (p == MAP_FAILED) return fail("cannot map {}: {}", shown, std::strerror(err));
  MappedFile file;
  file.data_ = static_cast<const std::byte*>(p);
  file.size_ = size;
  return file;
}

// Clearing both fields makes a second call do nothing.
void MappedFile::release() {
  if (data_) munmap(const_cast<std::byte*>(data_), static_cast<size_t>(size_));
  data_ = nullptr;
  size_ = 0;
}

}  // namespace kavelune
