/*
 * Turns a Windows error code into the system's message followed by the number, or the number alone
 * when there is no usable message.
 */
#include "kavelune/platform/win32/error_text.h"

#include <fmt/format.h>

#include "kavelune/platform/win32/owned_handle.h"
#include "kavelune/platform/win32/wide.h"

namespace kavelune::platform::win32 {

std::string error_text(DWORD code) {
  // The system allocates the message buffer; `owned` holds it, so `words` is valid only while
  // `owned` lives.
  win32::OwnedLocal<wchar_t*> owned;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(owned.put()), 0, nullptr);
  const wchar_t* buffer = owned.get();
  std::wstring_view words = n > 0 && buffer ? std::wstring_view(buffer, n) : std::wstring_view();
  // System messages end in a line break, which would split the result.
  while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' || words.back() == L' ')) {
    words.remove_suffix(1);
  }
  const Result<std::string> utf8 = from_wide(words);
  if (!utf8 || utf8->empty()) return fmt::format("error {}", code);
  return fmt::format("{} (error {})", *utf8, code);
}

}  // namespace kavelune::platform::win32
