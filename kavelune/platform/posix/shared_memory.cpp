#include "kavelune/platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kavelune/platform/posix/runtime_names.h"

namespace kavelune::platform {

struct SharedSection::State {
  uint8_t* view = nullptr;
  size_t size = 0;
  bool existed = false;
  std::string name;  // set for the creator, which removes the name when it lets go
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
  if (!state_->name.empty()) ::shm_unlink(state_->name.c_str());
  delete state_;
}

uint8_t* SharedSection::data() const { return state_ ? state_->view : nullptr; }
size_t SharedSection::size() const { return state_ ? state_->size : 0; }
bool SharedSection::existed() const { return state_ && state_->existed; }

// The creator removes the name when it lets go, as a Windows section goes with its last holder
// (views already mapped stay valid). Owner-only; one left by another user is refused.
Result<SharedSection> open_shared_section(std::string_view name, size_t size, const SecurityDescriptor*) {
  auto posix_name = posix::object_name(name);
  if (!posix_name) return fail(posix_name.error());
  bool existed = false;
  int fd = ::shm_open(posix_name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {
    existed = true;
    fd = ::shm_open(posix_name->c_str(), O_RDWR | O_CLOEXEC, 0600);
  }
  if (fd < 0) return fail("{} (errno {})", std::strerror(errno), errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
    ::close(fd);
    return fail("{} belongs to another user", name);
  }
  if (!existed && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    const int error = errno;
    ::close(fd);
    ::shm_unlink(posix_name->c_str());
    return fail("{} (errno {})", std::strerror(error), error);
  }
  if (existed && static_cast<size_t>(st.st_size) < size) {
    ::close(fd);
    return fail("{} exists with {} bytes, fewer than {}", name, st.st_size, size);
  }
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  const int error = errno;
  ::close(fd);
  if (view == MAP_FAILED) return fail("{} (errno {})", std::strerror(error), error);
  SharedSection section;
  section.state_ = new SharedSection::State{static_cast<uint8_t*>(view), size, existed, existed ? std::string() : *posix_name};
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
  section.state_ = new SharedSection::State{static_cast<uint8_t*>(view), size, true, std::string()};
  return section;
}

}  // namespace kavelune::platform
