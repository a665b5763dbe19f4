#include <windows.h>

#include <fmt/format.h>

#include "kavelune/platform/os_error.h"
#include "kavelune/platform/win32/owned_handle.h"

namespace kavelune::platform {

std::string os_error_text(uint32_t code) {
  if (const char* own = own_error_text(code)) return fmt::format("{} (os error {})", own, code);
  win32::OwnedLocal<wchar_t*> owned;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(owned.put()), 0, nullptr);
  const wchar_t* buffer = owned.get();
  std::string text;
  if (length > 0 && buffer) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    text.resize(static_cast<size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), n, nullptr, nullptr);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  }
  return fmt::format("{} (os error {})", text, code);
}

uint32_t last_os_error() { return GetLastError(); }

}  // namespace kavelune::platform
