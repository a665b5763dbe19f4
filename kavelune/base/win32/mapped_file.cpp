// The one place in base that needs the system's mapping calls; everything else in base is
// portable C++.
#include <windows.h>

#include "kavelune/base/mapped_file.h"
#include "kavelune/base/utf8.h"

namespace kavelune {
namespace {

std::string last_error_text() {
  const DWORD code = GetLastError();
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n > 0 && buffer) {
    const int len = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    text.resize(static_cast<size_t>(len));
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), text.data(), len, nullptr, nullptr);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  }
  LocalFree(buffer);
  return text.empty() ? fmt::format("error {}", code) : fmt::format("{} (error {})", text, code);
}

}  // namespace

Result<MappedFile> MappedFile::open(const std::filesystem::path& path, uint64_t min_size) {
  const std::string shown = path_to_utf8(path);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail("cannot open {}: {}", shown, last_error_text());
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    auto error = fail("cannot open {}: {}", shown, last_error_text());
    CloseHandle(file);
    return error;
  }
  const auto bytes = static_cast<uint64_t>(size.QuadPart);
  if (bytes == 0 || bytes < min_size) {
    CloseHandle(file);
    return fail("cannot map {}: file too small ({} bytes)", shown, bytes);
  }
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  CloseHandle(file);  // the mapping object keeps the file
  if (!mapping) return fail("cannot map {}: {}", shown, last_error_text());
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  if (!view) {
    auto error = fail("cannot map {}: {}", shown, last_error_text());
    CloseHandle(mapping);
    return error;
  }
  MappedFile mapped;
  mapped.data_ = static_cast<const std::byte*>(view);
  mapped.size_ = bytes;
  mapped.handle_ = mapping;
  return mapped;
}

void MappedFile::release() {
  if (data_) UnmapViewOfFile(data_);
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
  data_ = nullptr;
  size_ = 0;
  handle_ = nullptr;
}

}  // namespace kavelune
