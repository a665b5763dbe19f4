// kavelune/platform/temp_folder.h: a folder of this user's own inside the system's temporary
// folder, for files that must not land where someone else could place a file or a link first.
#pragma once

#include <filesystem>

#include "kavelune/base/result.h"

namespace kavelune::platform {

// "<temp>/kavelune-<uid>" on POSIX, created with mode 0700, refused when it is a link, not a
// folder or another user's, and made private again when it is ours but open to others;
// "%TEMP%\kavelune" on Windows (the temporary folder is the user's own there), which must be a
// real folder.
Result<std::filesystem::path> private_temp_folder();

}  // namespace kavelune::platform
