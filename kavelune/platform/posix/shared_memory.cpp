#include "kavelune/platform/shared_memory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kavelune/platform/posix/own_names.h"
#include "kavelune/platform/posix/runtime_names.h"

namespace kavelune::platform {

struct SharedSection::State {
  uint8_t* view = nullptr;
  size_t size = 0;
  bool existed = false;
  int owner_fd = -1;  // the creator's lock on the object, held while it lives
  uint64_t name = 0;  // the creator's entry among the process's own names
};

SharedSection::SharedSection() = default;
SharedSection::SharedSection(SharedSection&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
SharedSection& SharedSection::operator=(SharedSection&& other) noexcept {
  std::swap(state_, other.state_);
  return *this;
}
SharedSection::~SharedSection() {
  if (!state_) return;
  ::munmap(state_->view, state_->size);
  posix::release_own_name(state_->name);
  if (state_->owner_fd >= 0) ::close(state_->owner_fd);
  delete state_;
}

uint8_t* SharedSection::data() const { return state_ ? state_->view : nullptr; }
size_t SharedSection::size() const { return state_ ? state_->size : 0; }
bool SharedSection::existed() const { return state_ && state_->existed; }

// The creator removes the name when it lets go, as a Windows section goes with its last holder
// (views already mapped stay valid), and holds an exclusive lock on the object while it lives.
// An object without that lock was left by a creator that ended without letting go (killed, or
// ended without its destructors): on Windows it would be gone, so the next creator takes it over
// as a new one of its own. Owner-only; one left by another user is refused.
Result<SharedSection> open_shared_section(std::string_view name, size_t size, const SecurityDescriptor*) {
  auto posix_name = posix::object_name(name);
  if (!posix_name) return fail(posix_name.error());
  bool created = true;
  int fd = ::shm_open(posix_name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = ::shm_open(posix_name->c_str(), O_RDWR | O_CLOEXEC, 0600);
  }
  if (fd < 0) return fail("{} (errno {})", std::strerror(errno), errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
    ::close(fd);
    return fail("{} belongs to another user", name);
  }
  // Unlocked, an existing object is a leftover: ours now, grown to the size if need be. (One
  // that another opener locked between this one's creation and its lock is that opener's.)
  const bool existed = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  if (!existed && static_cast<size_t>(st.st_size) < size && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    const int error = errno;
    ::close(fd);
    if (created) ::shm_unlink(posix_name->c_str());
    return fail("{} (errno {})", std::strerror(error), error);
  }
  if (existed && static_cast<size_t>(st.st_size) < size) {
    ::close(fd);
    return fail("{} exists with {} bytes, fewer than {}", name, st.st_size, size);
  }
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  const int error = errno;
  if (view == MAP_FAILED) {
    ::close(fd);
    return fail("{} (errno {})", std::strerror(error), error);
  }
  if (!existed && !created) std::memset(view, 0, size);  // as a new section shows
  SharedSection section;
  section.state_ = new SharedSection::State{static_cast<uint8_t*>(view), size, existed};
  if (existed) {
    ::close(fd);
  } else {
    section.state_->owner_fd = fd;
    section.state_->name = posix::remember_own_name(posix::OwnNameKind::shared_memory, *posix_name);
  }
  return section;
}

Result<SharedSection> open_existing_section_read_only(std::string_view name, size_t size) {
  auto posix_name = posix::object_name(name);
  if (!posix_name) return fail(posix_name.error());
  const int fd = ::shm_open(posix_name->c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return fail("{} (errno {})", std::strerror(errno), errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || static_cast<size_t>(st.st_size) < size) {
    ::close(fd);
    return fail("{} is not a section of this user with {} bytes", name, size);
  }
  void* view = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  const int error = errno;
  ::close(fd);
  if (view == MAP_FAILED) return fail("{} (errno {})", std::strerror(error), error);
  SharedSection section;
  section.state_ = new SharedSection::State{static_cast<uint8_t*>(view), size, true};
  return section;
}

}  // namespace kavelune::platform
