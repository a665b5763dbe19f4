// kavelune/platform/file_update.h: moving a file over another in one step, and appending to one
#pragma once

#include <filesystem>
#include <string_view>

#include "kavelune/base/result.h"

namespace kavelune::platform {

// Moves `from` over `to` in one step, replacing `to` when it exists, so that a reader of `to`
// sees the old file or the new one, never neither. Both must be on the same volume and closed
// (Windows refuses to move an open file). The error names both paths and the system's reason.
Result<void> move_over(const std::filesystem::path& from, const std::filesystem::path& to);

// Appends `bytes` at the end of `path` (created when missing; its folder is not) in one write,
// so that lines of several threads or processes never overwrite or split each other. The file
// stays deletable by others meanwhile.
Result<void> append_to_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kavelune::platform
