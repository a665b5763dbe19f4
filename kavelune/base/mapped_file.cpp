/*
 * Hands a mapping from one `MappedFile` to another, emptying the source so that a single object
 * releases it.
 */
#include "kavelune/base/mapped_file.h"

#include <utility>

namespace kavelune {

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      handle_(std::exchange(other.handle_, nullptr)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    // The old mapping goes first, as overwriting the fields would lose the only way to release it.
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

MappedFile::~MappedFile() { release(); }

}  // namespace kavelune
