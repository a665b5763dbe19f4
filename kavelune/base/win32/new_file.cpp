// The exclusive creation and by-handle removal of a temporary, which need the system's calls.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "kavelune/base/move_file.h"
#include "kavelune/base/new_file.h"
#include "kavelune/base/os_error.h"
#include "kavelune/base/utf8.h"

namespace kavelune {

std::expected<NewFile, NewFileError> NewFile::create(const std::filesystem::path& path, unsigned) {
  // CREATE_NEW fails on any entry at the name, a link of either system included, so nothing
  // behind one is opened. Shared for deletion, so that the file can be moved while it is open.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return std::unexpected(
        NewFileError{error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS, error, system_error_text(error)});
  }
  NewFile out;
  out.path_ = path;
  out.handle_ = file;
  return out;
}

NewFile::NewFile(NewFile&& other) noexcept : path_(std::move(other.path_)), handle_(other.handle_) {
  other.handle_ = nullptr;
}

NewFile::~NewFile() { discard(); }

Result<void> NewFile::write(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 24));
    DWORD wrote = 0;
    if (!WriteFile(handle_, bytes.data() + done, piece, &wrote, nullptr)) {
      return fail("cannot write {}: {}", path_to_utf8(path_), system_error_text(GetLastError()));
    }
    done += wrote;
  }
  return {};
}

Result<void> NewFile::sync() {
  if (!FlushFileBuffers(handle_))
    return fail("cannot write {}: {}", path_to_utf8(path_), system_error_text(GetLastError()));
  return {};
}

std::error_code move_file_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Write-through: the move is on disk when the call returns. A reader that holds the target
  // open for a moment (the service reloading what was just saved) makes Windows refuse the
  // replace; it goes through once the reader closes the file.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED || attempt >= 50) return {static_cast<int>(error), std::system_category()};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::error_code NewFile::move_over(const std::filesystem::path& target) {
  // Moved while open: the handle shares deletion, and a failed move still removes this file.
  if (std::error_code ec = move_file_over(path_, target)) return ec;
  keep();
  return {};
}

void NewFile::keep() {
  if (handle_) CloseHandle(handle_);
  handle_ = nullptr;
}

void NewFile::discard() {
  if (!handle_) return;
  // By the handle: the file this process made goes, whatever stands at its name now.
  FILE_DISPOSITION_INFO disposition{TRUE};
  SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition, sizeof disposition);
  keep();
}

}  // namespace kavelune
