// kavelune/bundle/zip_writer.h: a zip archive built in memory and put at its path in one step,
// so that a failed backup or export leaves whatever stood at the output path as it was. Each
// entry is compressed as it is added: the writer holds compressed bytes only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "kavelune/base/result.h"

namespace kavelune::bundle {

// The two-second DOS date and time of a Unix time, in UTC; 1980-01-01 00:00 outside the years
// 1980 to 2107.
struct DosTime {
  uint16_t time = 0;
  uint16_t date = 0x21;
  friend bool operator==(const DosTime&, const DosTime&) = default;
};
DosTime dos_time_utc(int64_t unix_seconds);
DosTime dos_time_now();

// Every entry is Deflate at level 6, unencrypted, with mode 0644 and the given time, its name
// stored as UTF-8.
class ZipWriter {
 public:
  static Result<ZipWriter> create();
  ZipWriter(ZipWriter&&) noexcept;
  ZipWriter& operator=(ZipWriter&&) noexcept;
  ~ZipWriter();

  // Fails with "Duplicate filename: {}" for a name already added and with "Large file option
  // has not been set" for 4 GiB or more.
  Result<void> add(std::string_view name, std::string bytes, DosTime when);
  // The archive's bytes; the writer is used up.
  Result<std::string> finish();
  // Writes the archive to `path` through a temporary beside it, making missing folders.
  Result<void> finish_to(const std::filesystem::path& path);

 private:
  struct Impl;
  explicit ZipWriter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kavelune::bundle
