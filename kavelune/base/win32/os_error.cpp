#include <windows.h>

#include <fmt/format.h>

#include "kavelune/base/os_error.h"
#include "kavelune/base/win32/error_text.h"
#include "kavelune/base/win32/owned_handle.h"

namespace kavelune {

std::string system_error_words(uint32_t code) {
  win32::OwnedLocal<wchar_t*> owned;
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(owned.put()), 0, nullptr);
  const wchar_t* buffer = owned.get();
  std::string text;
  if (n > 0 && buffer) {
    const int len = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    text.resize(static_cast<size_t>(len));
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), text.data(), len, nullptr, nullptr);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace kavelune

namespace kavelune::win32 {

std::string error_text(DWORD code) {
  const std::string words = system_error_words(code);
  return words.empty() ? fmt::format("error {}", code) : fmt::format("{} (error {})", words, code);
}

}  // namespace kavelune::win32
