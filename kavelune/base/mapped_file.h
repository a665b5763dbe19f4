// kavelune/base/mapped_file.h
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <type_traits>

#include "kavelune/base/result.h"

namespace kavelune {

// A whole file mapped read-only. Every read goes through `slice` or `read`, which check the
// bounds, so a truncated or hostile file can give a wrong answer but never a wild read.
class MappedFile {
 public:
  // Fails on a missing file, on a file shorter than `min_size` bytes and on an empty file (which
  // no system can map); the error names the path.
  static Result<MappedFile> open(const std::filesystem::path& path, uint64_t min_size = 1);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  uint64_t size() const { return size_; }
  std::span<const std::byte> bytes() const { return {data_, static_cast<size_t>(size_)}; }

  // The `length` bytes at `offset`, or nothing when any of them lies outside the file.
  std::optional<std::span<const std::byte>> slice(uint64_t offset, uint64_t length) const {
    if (offset > size_ || length > size_ - offset) return std::nullopt;
    return std::span<const std::byte>(data_ + offset, static_cast<size_t>(length));
  }

  // A little-endian value at `offset` (unaligned reads are fine).
  template <typename T>
    requires std::is_trivially_copyable_v<T>
  std::optional<T> read(uint64_t offset) const {
    static_assert(std::endian::native == std::endian::little, "file formats are little-endian");
    const auto bytes = slice(offset, sizeof(T));
    if (!bytes) return std::nullopt;
    T value;
    std::memcpy(&value, bytes->data(), sizeof(T));
    return value;
  }

 private:
  MappedFile() = default;
  void release();

  const std::byte* data_ = nullptr;
  uint64_t size_ = 0;
  void* handle_ = nullptr;  // the system's mapping object where it has one
};

}  // namespace kavelune
