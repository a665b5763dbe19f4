#include <windows.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "kavelune/platform/clipboard.h"
#include "kavelune/platform/win32/error_text.h"
#include "kavelune/platform/win32/wide.h"

namespace kavelune::platform {

namespace {

// Another program may hold the clipboard for a moment; a few short retries ride that out.
Result<void> open_clipboard() {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (OpenClipboard(nullptr)) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fail("cannot open the clipboard: {}", win32::error_text(GetLastError()));
}

struct ClipboardGuard {
  ~ClipboardGuard() { CloseClipboard(); }
};

}  // namespace

Result<void> set_clipboard_text(std::string_view text) {
  auto wide = win32::to_wide(text);
  if (!wide) return fail("invalid text: {}", wide.error().message);
  const size_t bytes = (wide->size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) return fail("out of memory for the clipboard");
  void* target = GlobalLock(memory);
  std::memcpy(target, wide->c_str(), bytes);
  GlobalUnlock(memory);
  if (auto opened = open_clipboard(); !opened) {
    GlobalFree(memory);
    return opened;
  }
  ClipboardGuard guard;
  EmptyClipboard();
  if (!SetClipboardData(CF_UNICODETEXT, memory)) {
    const DWORD error = GetLastError();
    GlobalFree(memory);
    return fail("cannot set the clipboard: {}", win32::error_text(error));
  }
  return {};
}

Result<std::string> clipboard_text() {
  if (auto opened = open_clipboard(); !opened) return std::unexpected(opened.error());
  ClipboardGuard guard;
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (!data) return std::string();
  const auto* chars = static_cast<const wchar_t*>(GlobalLock(data));
  if (!chars) return std::string();
  const size_t limit = GlobalSize(data) / sizeof(wchar_t);
  size_t n = 0;
  while (n < limit && chars[n] != 0) ++n;
  std::wstring copy(chars, n);
  GlobalUnlock(data);
  auto text = win32::from_wide(copy);
  if (!text) return fail("clipboard text is not valid Unicode: {}", text.error().message);
  return std::move(*text);
}

}  // namespace kavelune::platform
