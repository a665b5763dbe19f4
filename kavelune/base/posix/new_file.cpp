/*
 * Creates a file that must not exist yet, fills it, and then either renames it over a target or
 * removes it. The object owns two descriptors, the file's and its folder's, and an open fd_ marks
 * a file that is still to be discarded. The destructor therefore deletes the file unless keep or a
 * successful move_over came first. For contents that must survive a crash, call write, then sync,
 * then move_over.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kavelune/base/move_file.h"
#include "kavelune/base/new_file.h"
#include "kavelune/base/utf8.h"

namespace kavelune {

std::expected<NewFile, NewFileError> NewFile::create(const std::filesystem::path& path, unsigned mode) {
  std::filesystem::path folder = path.parent_path();
  // A bare name such as "a.txt" has no parent path, and open rejects an empty one.
  if (folder.empty()) folder = ".";
  NewFile out;
  out.path_ = path;
  out.folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (out.folder_ < 0) return std::unexpected(NewFileError{false, static_cast<uint32_t>(errno), std::strerror(errno)});
  out.fd_ = ::openat(out.folder_, path.filename().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     static_cast<mode_t>(mode));
  // fd_ is still negative here, so destroying out closes the folder but leaves a file that already
  // had this name alone.
  if (out.fd_ < 0) {
    const int error = errno;
    return std::unexpected(NewFileError{error == EEXIST, static_cast<uint32_t>(error), std::strerror(error)});
  }
  return out;
}

NewFile::NewFile(NewFile&& other) noexcept
    : path_(std::move(other.path_)), folder_(other.folder_), fd_(other.fd_) {
  // Otherwise the moved-from object's destructor would delete the file and close descriptors the
  // new owner uses.
  other.folder_ = other.fd_ = -1;
}

NewFile::~NewFile() { discard(); }

Result<void> NewFile::write(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot write {}: {}", path_to_utf8(path_), std::strerror(errno));
    // A write may take fewer bytes than asked, so the loop goes on from there.
    done += static_cast<size_t>(n);
  }
  return {};
}

Result<void> NewFile::sync() {
  if (::fsync(fd_) != 0) return fail("cannot write {}: {}", path_to_utf8(path_), std::strerror(errno));
  return {};
}

std::error_code move_file_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return {errno, std::generic_category()};
  return {};
}

std::error_code NewFile::move_over(const std::filesystem::path& target) {
  // Both names relative to the folder this file was made in: the target is beside it.
  const std::filesystem::path from = path_.filename();
  // Compared as written: "./d" and "d" count as different folders and take the path lookup from
  // the working directory.
  const bool beside = target.parent_path() == path_.parent_path();
  const int moved = beside ? ::renameat(folder_, from.c_str(), folder_, target.filename().c_str())
                           : ::renameat(folder_, from.c_str(), AT_FDCWD, target.c_str());
  // On failure the file stays owned, so the destructor still removes it.
  if (moved != 0) return {errno, std::generic_category()};
  ::fsync(folder_);
  keep();
  return {};
}

void NewFile::keep() {
  if (fd_ >= 0) ::close(fd_);
  if (folder_ >= 0) ::close(folder_);
  fd_ = folder_ = -1;
}

void NewFile::discard() {
  // By its name in the folder it was made in: whatever stands there now goes as a name.
  if (fd_ >= 0) ::unlinkat(folder_, path_.filename().c_str(), 0);
  keep();
}

}  // namespace kavelune
