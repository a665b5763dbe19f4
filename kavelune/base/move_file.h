// kavelune/base/move_file.h: moving a finished file over its target in one step.
#pragma once

#include <filesystem>
#include <system_error>

namespace kavelune {

// Moves `from` over `to` in one step. On Windows a reader that holds `to` open for a moment is
// waited for (up to a second), as a rename over an open file is refused there.
std::error_code move_file_over(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kavelune
