#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <string>

#include "kavelune/platform/process.h"
#include "kavelune/platform/win32/error_text.h"
#include "kavelune/platform/win32/owned_handle.h"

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

uint64_t resident_memory_bytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
}

uint64_t resident_memory_bytes(uint32_t pid) {
  const win32::OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, pid));
  if (!process) return 0;
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  return K32GetProcessMemoryInfo(process.get(), &counters, sizeof counters) ? counters.WorkingSetSize : 0;
}

Result<std::string> process_image_path(uint32_t pid) {
  const win32::OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return fail("cannot open process {}: {}", pid, win32::error_text(GetLastError()));
  wchar_t buffer[1024];
  DWORD size = 1024;
  const BOOL ok = QueryFullProcessImageNameW(process.get(), 0, buffer, &size);
  const DWORD error = GetLastError();
  if (!ok) return fail("cannot read the program of process {}: {}", pid, win32::error_text(error));
  if (size == 0) return std::string();
  // Without WC_ERR_INVALID_CHARS an unpaired surrogate becomes U+FFFD.
  const int n = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(size), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace kavelune::platform
