// kavelune/bundle/archive.h: reading the entries of a zip archive (a backup bundle or a scheme
// package) within fixed limits, and the texts of the errors for missing parts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"

struct zip_source;  // libzip's

namespace kavelune::bundle {

// What one archive may unpack to, counted from the bytes the decoders really produce (a
// header's sizes are never trusted). Far above any bundle of ours: 100k words come to a few MiB.
struct ArchiveLimits {
  uint64_t entry_bytes = uint64_t{256} << 20;  // one entry
  uint64_t total_bytes = uint64_t{1} << 30;    // every entry read from one opened archive
  uint64_t entries = 10'000;                   // entries in the central directory
};

// How deep and how long one entry's name may be. A real one is a few folders and some tens of
// bytes; a name of thousands of folders costs every step that makes a path of it (the checks
// below the target folder, the folders a restore makes) its square in time and memory.
inline constexpr size_t kMaxEntryDepth = 64;        // parts between "/" or "\", empty ones too
inline constexpr size_t kMaxEntryNameBytes = 1024;  // in UTF-8

// Refuses a name past the bounds above: "归档条目路径过深(超过 {} 层): {}…" or
// "归档条目路径过长(超过 {} 字节): {}…", with the name's start. Every archive read or written
// asks it of every name.
Result<void> check_entry_bounds(std::string_view name);

Error archive_entry_missing_error(std::string_view name);  // "归档缺少条目 {}"
Error archive_missing_error(std::string_view part);        // "归档缺少 {}"
// "归档条目解压后超过 {} MiB: {}" (one entry) and "归档解压后超过 {} MiB: {}" (the entries read
// from one archive together), with the limit and the entry's name.
Error entry_too_large_error(const ArchiveLimits& limits, std::string_view name);
Error archive_too_large_error(const ArchiveLimits& limits, std::string_view name);

// One archive, opened once and read entry by entry. An archive opened from a file is read
// through it, a piece at a time: memory follows the limits whatever the file's size, and the
// file stays open (for reading, shared) until the reader is gone. The open refuses an archive
// with more entries than the limit, whose central directory and local headers disagree, with a
// name past check_entry_bounds, or with two names that Windows takes for one file (case, "\"
// or "/"). Reading accepts stored, Deflate, Deflate64, bzip2, LZMA, Zstandard and XZ entries,
// checks each entry's CRC-32 ("Invalid checksum") and refuses encrypted ones. An entry is held
// in one buffer of the size it unpacks to; one that declares more than the limits allow is
// refused before it is inflated, and what one that declares less unpacks to is counted, not
// held, until it is known to fit (the entries decoded here rather than by libzip, Deflate64,
// Zstandard and LZMA where libzip lacks it, must keep to the size they declare).
class ArchiveReader {
 public:
  static Result<ArchiveReader> open(const std::filesystem::path& path, ArchiveLimits limits = {});
  static Result<ArchiveReader> open_bytes(std::string bytes, ArchiveLimits limits = {});
  ArchiveReader(ArchiveReader&&) noexcept;
  ArchiveReader& operator=(ArchiveReader&&) noexcept;
  ~ArchiveReader();

  // Entry names as stored, in central-directory order.
  const std::vector<std::string>& names() const { return names_; }
  bool contains(std::string_view name) const;
  // The entry of exactly this name (no case folding): its bytes, or `archive_entry_missing_error`.
  Result<std::string> read(std::string_view name);
  uint64_t bytes_read() const { return total_; }  // what the entries read so far unpacked to
  // The bytes of the archive itself brought in so far: all of them for one opened from memory,
  // what was read through the file for one opened from a file.
  uint64_t source_bytes_read() const;

 private:
  struct Impl;
  explicit ArchiveReader(std::unique_ptr<Impl> impl, std::vector<std::string> names, ArchiveLimits limits);
  // Takes `source` over, freed on failure too.
  static Result<ArchiveReader> open_source(zip_source* source, std::unique_ptr<Impl> impl, ArchiveLimits limits);
  Result<std::string> read_index(uint64_t index, std::string_view name);

  std::unique_ptr<Impl> impl_;
  std::vector<std::string> names_;
  ArchiveLimits limits_;
  uint64_t total_ = 0;
};

// Opens the archive, reads one entry and lets go of it again.
Result<std::string> read_zip_entry(const std::filesystem::path& archive, std::string_view name);

}  // namespace kavelune::bundle
