#include <windows.h>

#include "kavelune/base/utf8.h"
#include "kavelune/platform/file_update.h"
#include "kavelune/platform/win32/error_text.h"
#include "kavelune/platform/win32/owned_handle.h"

namespace kavelune::platform {

Result<void> move_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Write-through: the move is on disk when the call returns, so a crash right after it keeps
  // the new file instead of neither.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    return fail("cannot replace {} with {}: {}", path_to_utf8(to), path_to_utf8(from), win32::error_text(error));
  }
  return {};
}

Result<void> append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  // With FILE_APPEND_DATA alone the system places every write at the end itself; the C runtime's
  // append mode seeks and then writes, which loses lines between concurrent writers.
  win32::OwnedHandle file;
  // Another writer creating the file at the same moment can make an open fail for an instant.
  for (int attempt = 0; attempt < 5 && !file; ++attempt) {
    if (attempt > 0) Sleep(1);
    file.reset(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file && GetLastError() != ERROR_SHARING_VIOLATION && GetLastError() != ERROR_ACCESS_DENIED) break;
  }
  if (!file) return fail("cannot open {}: {}", path_to_utf8(path), win32::error_text(GetLastError()));
  DWORD written = 0;
  const BOOL ok = WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  const DWORD error = GetLastError();
  if (!ok || written != bytes.size()) return fail("cannot write {}: {}", path_to_utf8(path), win32::error_text(error));
  return {};
}

}  // namespace kavelune::platform
