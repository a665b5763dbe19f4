// The exclusive creation of a temporary in its folder's handle, its move beside itself by handle
// and its removal by handle, which need the system's calls.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "kavelune/base/move_file.h"
#include "kavelune/base/new_file.h"
#include "kavelune/base/os_error.h"
#include "kavelune/base/utf8.h"
#include "kavelune/base/win32/relative_file.h"

namespace kavelune {

std::expected<NewFile, NewFileError> NewFile::create(const std::filesystem::path& path, unsigned) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(L".");
  const auto failed = [](DWORD error, bool exists) {
    return std::unexpected(NewFileError{exists, error, system_error_text(error)});
  };
  NewFile out;
  out.path_ = path;
  // The folder is the caller's (its links on the way are followed); the file is made in it.
  out.folder_handle_ = CreateFileW(folder.c_str(), FILE_TRAVERSE | FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (out.folder_handle_ == INVALID_HANDLE_VALUE) {
    out.folder_handle_ = nullptr;
    return failed(GetLastError(), false);
  }
  // FILE_CREATE fails on any entry at the name, a link of either system included, so nothing
  // behind one is opened. Shared for deletion, so that the file can be moved while it is open.
  HANDLE file = nullptr;
  const NTSTATUS status = win32::open_relative(
      out.folder_handle_, path.filename().wstring(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
      win32::kNonDirectoryFile | win32::kOpenReparsePoint, win32::kFileCreate, &file);
  if (status < 0) return failed(win32::error_of(status), status == win32::kNameCollision);
  out.handle_ = file;
  return out;
}

NewFile::NewFile(NewFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(other.handle_), folder_handle_(other.folder_handle_) {
  other.handle_ = other.folder_handle_ = nullptr;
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
  if (target.parent_path() != path_.parent_path()) {
    // Moved while open: the handle shares deletion, and a failed move still removes this file.
    if (std::error_code ec = move_file_over(path_, target)) return ec;
    keep();
    return {};
  }
  // Beside itself: renamed by its handle within the folder it was made in, the new name never
  // resolved through the folder's path. A reader that holds the target open for a moment makes
  // Windows refuse the replace, as for move_file_over.
  for (int attempt = 0;; ++attempt) {
    const uint32_t error = win32::rename_relative(handle_, folder_handle_, target.filename().wstring(), true);
    if (error == 0) break;
    if (error != ERROR_ACCESS_DENIED || attempt >= 50) return {static_cast<int>(error), std::system_category()};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  keep();
  return {};
}

void NewFile::keep() {
  if (handle_) CloseHandle(handle_);
  if (folder_handle_) CloseHandle(folder_handle_);
  handle_ = folder_handle_ = nullptr;
}

void NewFile::discard() {
  if (handle_) {
    // By the handle: the file this process made goes, whatever stands at its name now.
    FILE_DISPOSITION_INFO disposition{TRUE};
    SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition, sizeof disposition);
  }
  keep();
}

}  // namespace kavelune
