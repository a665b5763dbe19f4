// kavelune/platform/file_ops_p.h: what the shared file operations need of each system's.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <vector>

#include "kavelune/platform/file_ops.h"

namespace kavelune::platform::detail {

// The entries of the folder at `path`, which may be reached through a link.
std::expected<std::vector<DirEntry>, uint32_t> list_entries(const std::filesystem::path& path);

}  // namespace kavelune::platform::detail
