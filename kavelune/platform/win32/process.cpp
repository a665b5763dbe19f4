#include <windows.h>

#include "kavelune/platform/process.h"
#include "kavelune/platform/win32/error_text.h"

namespace kavelune::platform {

Result<std::filesystem::path> executable_path() {
  // Long-path-aware systems allow paths far past MAX_PATH; the NT limit is 32767 characters.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return fail("cannot find the program's path: {}", win32::error_text(GetLastError()));
    // A truncated result fills the whole buffer.
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    if (buffer.size() > 32768) return fail("cannot find the program's path: it is longer than 32767 characters");
    buffer.resize(buffer.size() * 2);
  }
}

uint32_t current_process_id() { return GetCurrentProcessId(); }

}  // namespace kavelune::platform
