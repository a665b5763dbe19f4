// The one place in base that needs the system's mapping calls; everything else in base is
// portable C++.
#include <windows.h>

#include "kavelune/base/mapped_file.h"
#include "kavelune/base/utf8.h"
#include "kavelune/base/win32/error_text.h"
#include "kavelune/base/win32/owned_handle.h"

namespace kavelune {

Result<MappedFile> MappedFile::open(const std::filesystem::path& path, uint64_t min_size) {
  const std::string shown = path_to_utf8(path);
  const win32::OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return fail("cannot open {}: {}", shown, win32::error_text(GetLastError()));
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return fail("cannot open {}: {}", shown, win32::error_text(GetLastError()));
  const auto bytes = static_cast<uint64_t>(size.QuadPart);
  if (bytes == 0 || bytes < min_size) return fail("cannot map {}: file too small ({} bytes)", shown, bytes);
  // The mapping object keeps the file open, so the file's own handle may go with this call.
  win32::OwnedHandle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) return fail("cannot map {}: {}", shown, win32::error_text(GetLastError()));
  win32::OwnedMappedView view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
  if (!view) return fail("cannot map {}: {}", shown, win32::error_text(GetLastError()));
  MappedFile mapped;
  mapped.data_ = static_cast<const std::byte*>(view.release());
  mapped.size_ = bytes;
  mapped.handle_ = mapping.release();
  return mapped;
}

void MappedFile::release() {
  win32::OwnedMappedView(const_cast<std::byte*>(data_)).reset();
  win32::OwnedHandle(static_cast<HANDLE>(handle_)).reset();
  data_ = nullptr;
  size_ = 0;
  handle_ = nullptr;
}

}  // namespace kavelune
