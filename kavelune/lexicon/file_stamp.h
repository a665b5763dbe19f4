// kavelune/lexicon/file_stamp.h: what tells an unchanged file from a replaced one, for the
// registries that share one mapping of a file between its users.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace kavelune::lexicon {

// A file's length and last-write time, when readable.
struct FileStamp {
  uint64_t length = 0;
  std::optional<std::filesystem::file_time_type> written;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

inline FileStamp file_stamp(const std::filesystem::path& path) {
  std::error_code ec;
  const uint64_t length = std::filesystem::file_size(path, ec);
  if (ec) return {};
  const auto written = std::filesystem::last_write_time(path, ec);
  if (ec) return {length, std::nullopt};
  return {length, written};
}

}  // namespace kavelune::lexicon
