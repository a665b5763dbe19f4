#include "kavelune/platform/resolve_path.h"

#include <windows.h>

#include <io.h>

#include <string>
#include <string_view>

#include "kavelune/platform/os_error.h"
#include "kavelune/platform/win32/final_name.h"
#include "kavelune/platform/win32/owned_handle.h"

namespace kavelune::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

using win32::final_name;
using win32::under_wine;

// The entry at `path` itself (FILE_FLAG_OPEN_REPARSE_POINT), a folder as well as a file.
win32::OwnedHandle open_itself(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  return win32::OwnedHandle(CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::optional<uint32_t> links_of(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return static_cast<uint32_t>(info.nNumberOfLinks);
}

// Wine opens a host link as what it points at, with the target's attributes and no reparse tag:
// only the name the handle resolves to shows that it went elsewhere. (Windows keeps a handle's
// name as opened, 8.3 short names included, so the name is asked only under Wine.)
bool went_elsewhere_under_wine(HANDLE handle, const std::filesystem::path& path) {
  if (!under_wine()) return false;
  const std::filesystem::path absolute = std::filesystem::absolute(path);
  const win32::OwnedHandle folder = open_itself(absolute.parent_path(), FILE_READ_ATTRIBUTES, OPEN_EXISTING);
  if (!folder) return true;
  std::wstring expected = final_name(folder.get());
  if (expected.empty()) return true;
  if (expected.back() != L'\\') expected += L'\\';
  expected += absolute.filename().wstring();
  const std::wstring got = final_name(handle);
  return got.empty() || CompareStringOrdinal(got.data(), static_cast<int>(got.size()), expected.data(),
                                             static_cast<int>(expected.size()), TRUE) != CSTR_EQUAL;
}

}  // namespace

std::expected<std::filesystem::path, uint32_t> resolve_path(const std::filesystem::path& path) {
  const win32::OwnedHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return std::unexpected(static_cast<uint32_t>(GetLastError()));
  std::wstring name = final_name(handle.get());
  if (name.empty()) return std::unexpected(static_cast<uint32_t>(GetLastError()));
  constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\", kLocal = L"\\\\?\\";
  if (name.starts_with(kUnc)) {
    name.replace(0, kUnc.size(), L"\\\\");
  } else if (name.starts_with(kLocal)) {
    name.erase(0, kLocal.size());
  }
  return std::filesystem::path(name);
}

std::optional<uint32_t> name_count(const std::filesystem::path& path) {
  const win32::OwnedHandle handle = open_itself(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING);
  if (!handle) return std::nullopt;
  return links_of(handle.get());
}

std::optional<uint32_t> name_count(std::FILE* file) {
  if (!file) return std::nullopt;
  const intptr_t handle = _get_osfhandle(_fileno(file));
  if (handle == -1) return std::nullopt;
  return links_of(win32::handle_of(handle));
}

uint32_t ensure_own_file(const std::filesystem::path& path) {
  win32::OwnedHandle handle;
  for (int attempt = 0; attempt < 2 && !handle; ++attempt) {
    handle = open_itself(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING);
    if (handle) break;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return error;
    // CREATE_NEW refuses a name where anything stands, a dangling link included (Wine's host
    // links too), so nothing is ever made at a link's target.
    handle = open_itself(path, GENERIC_READ, CREATE_NEW);
    if (handle) break;
    if (const DWORD made = GetLastError(); made != ERROR_FILE_EXISTS && made != ERROR_ALREADY_EXISTS) return made;
  }
  if (!handle) return kLinkNotFollowed;  // there, yet it cannot be opened: a dangling link
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof tag)) return GetLastError();
  if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return kLinkNotFollowed;
  if (went_elsewhere_under_wine(handle.get(), path)) return kLinkNotFollowed;
  if (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_DIRECTORY;
  const std::optional<uint32_t> names = links_of(handle.get());
  if (!names) return GetLastError();
  return *names > 1 ? kOtherNames : 0;
}

}  // namespace kavelune::platform
