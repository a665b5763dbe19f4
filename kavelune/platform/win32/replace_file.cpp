#include <windows.h>

#include "kavelune/base/utf8.h"
#include "kavelune/platform/replace_file.h"
#include "kavelune/platform/win32/error_text.h"

namespace kavelune::platform {

Result<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Write-through: the move is on disk when the call returns, so a crash right after it keeps
  // the new file instead of neither.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    return fail("cannot replace {} with {}: {}", path_to_utf8(to), path_to_utf8(from), win32::error_text(error));
  }
  return {};
}

}  // namespace kavelune::platform
