// apps/uninstall/archive/format.h: the package archive appended to the uninstaller's own file.
//
// Layout, little-endian, at the end of the file (or just before the Authenticode certificate
// table when the file is signed, with 0-7 bytes of padding between):
//   data block (solid_size bytes) | header | footer (u64 header_offset, "TOLVEND\0")
//   header: "TOLVPKG\0", u32 version 3, u8 compression, u32+bytes manifest, u32+bytes logo,
//           u32 entry_count, u64 solid_size, entries (u16 n, n bytes path, u64, u64, u64, u32)
// Only the PE header fields, at most eight 8-byte probes, the footer and the header are read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::uninstall::archive {

inline constexpr std::string_view kHeaderMagic{"TOLVPKG\0", 8};
inline constexpr std::string_view kFooterMagic{"TOLVEND\0", 8};
inline constexpr uint32_t kFormatVersion = 3;

struct ArchiveEntry {
  std::string path;
  uint64_t first = 0, second = 0, third = 0;
  uint32_t fourth = 0;
};

struct AppendedArchive {
  std::string manifest;
  std::string logo;
  std::vector<ArchiveEntry> entries;
  std::string magic;
  uint64_t solid_size = 0;
  uint32_t version = 0;
  uint32_t entry_count = 0;
  uint8_t compression = 0;
  uint64_t block_start = 0;
};

// Random access to the file that carries the archive: its size and reads of `length` bytes at
// `offset` (an error text, without the operation's words, when the seek or read fails).
struct ArchiveSource {
  uint64_t size = 0;
  std::function<Result<std::string>(uint64_t offset, size_t length)> read;
};

// Where the footer ends: the file size, or the start of a certificate table that is the last
// thing in the file when the footer magic ends 0-7 bytes before it.
uint64_t find_footer_end(const ArchiveSource& source);

// Footer, header and entries checked; the errors are the bare texts ("Invalid footer magic",
// "Truncated logo length", ...), without the "无法打开自身归档: " that meta::init puts in front.
Result<AppendedArchive> read_archive(const ArchiveSource& source);

// Parses the header bytes alone (exposed for tests of the truncation messages).
Result<AppendedArchive> parse_header(std::string_view header);

// The file at `path` as a source; the open error is "Failed to open file: {}" and a size error
// "Failed to get file size: {}".
Result<ArchiveSource> open_file_source(const std::string& path);

}  // namespace kavelune::uninstall::archive
