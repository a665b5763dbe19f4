/*
 * Puts text or a picture on the system clipboard and reads them back. Text crosses as
 * NUL-terminated UTF-16, pictures as a 32-bit device-independent bitmap whose rows may have to be
 * turned over. After a successful open, a ClipboardGuard closes the clipboard on every way out, so
 * no other program stays locked out. Memory handed over by SetClipboardData belongs to the system;
 * until then it is freed here on failure.
 */
#include <windows.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "kavelune/platform/clipboard.h"
#include "kavelune/platform/win32/error_text.h"
#include "kavelune/platform/win32/wide.h"

namespace kavelune::platform {

namespace {

// Another program may hold the clipboard for a moment: five attempts, 10 ms apart.
constexpr int kOpenAttempts = 5;

bool open_clipboard() {
  for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
    if (OpenClipboard(nullptr)) return true;
    // No sleep after the last attempt, so a failed open sleeps four times, 40 ms in all.
    if (attempt < kOpenAttempts) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Make one only after the clipboard was opened, since its destructor closes it unconditionally.
struct ClipboardGuard {
  ~ClipboardGuard() { CloseClipboard(); }
};

// Call it right after the failed call: a later one, GlobalFree for example, may replace the last
// error.
std::string last_error_text() { return win32::error_text(GetLastError()); }

}  // namespace

Result<void> set_clipboard_text(std::string_view text) { return set_clipboard_text(text, EmptyText::LeaveClipboard); }

// Empty text that is not to leave the clipboard alone replaces its content with a lone NUL. The
// text is converted before the clipboard is opened, so invalid UTF-8 leaves the old content in
// place.
Result<void> set_clipboard_text(std::string_view text, EmptyText empty) {
  if (text.empty() && empty == EmptyText::LeaveClipboard) return {};
  auto wide = win32::to_wide(text);
  if (!wide) return fail("invalid text: {}", wide.error().message);
  if (!open_clipboard()) return fail("OpenClipboard 失败（重试 {} 次后仍被其它进程占用）", kOpenAttempts);
  ClipboardGuard guard;
  EmptyClipboard();
  // The NUL is counted too: "ab" takes (2 + 1) * 2 = 6 bytes.
  const size_t bytes = (wide->size() + 1) * sizeof(wchar_t);
  // SetClipboardData requires movable memory.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) return fail("GlobalAlloc 失败: {}", last_error_text());
  void* target = GlobalLock(memory);
  if (!target) {
    GlobalFree(memory);
    return fail("GlobalLock 失败");
  }
  std::memcpy(target, wide->c_str(), bytes);
  GlobalUnlock(memory);
  if (!SetClipboardData(CF_UNICODETEXT, memory)) {
    std::string error = last_error_text();
    GlobalFree(memory);
    return fail("SetClipboardData 失败: {}", error);
  }
  return {};
}

// The whole block is built before the clipboard is opened, so it is held only briefly and a failed
// allocation does not touch its content.
Result<void> set_clipboard_image(const ClipboardImage& image) {
  const auto bytes = clipboard_image_bytes(image);
  if (!bytes) return fail("clipboard image: {} bytes for {}x{}", image.bgra.size(), image.width, image.height);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + *bytes);
  if (!memory) return fail("GlobalAlloc: {}", last_error_text());
  auto* block = static_cast<uint8_t*>(GlobalLock(memory));
  if (!block) {
    GlobalFree(memory);
    return fail("GlobalLock returned null");
  }
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = LONG(image.width);
  header.biHeight = LONG(image.height);  // positive: rows bottom-up
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  header.biSizeImage = DWORD(*bytes);
  std::memcpy(block, &header, sizeof(header));
  const size_t row = size_t{image.width} * 4;
  for (uint32_t y = 0; y < image.height; ++y) {
    // The picture's last row goes first: with height 3, y = 0 copies row 2 and y = 2 copies row 0.
    std::memcpy(block + sizeof(header) + size_t{y} * row, image.bgra.data() + size_t{image.height - 1 - y} * row, row);
  }
  GlobalUnlock(memory);
  if (!OpenClipboard(nullptr)) {
    std::string error = last_error_text();
    GlobalFree(memory);
    return fail("OpenClipboard: {}", error);
  }
  ClipboardGuard guard;
  if (!EmptyClipboard()) {
    std::string error = last_error_text();
    GlobalFree(memory);
    return fail("EmptyClipboard: {}", error);
  }
  if (!SetClipboardData(CF_DIB, memory)) {
    std::string error = last_error_text();
    GlobalFree(memory);
    return fail("SetClipboardData: {}", error);
  }
  return {};
}

// An empty optional means there is no picture this code can read; an error means the clipboard
// could not be opened.
Result<std::optional<ClipboardImage>> clipboard_image() {
  if (!open_clipboard()) return fail("OpenClipboard 失败（重试 {} 次后仍被其它进程占用）", kOpenAttempts);
  ClipboardGuard guard;
  HANDLE data = GetClipboardData(CF_DIB);
  if (!data) return std::optional<ClipboardImage>();
  const size_t size = GlobalSize(data);
  const auto* block = static_cast<const uint8_t*>(GlobalLock(data));
  if (!block) return std::optional<ClipboardImage>();
  std::optional<ClipboardImage> out;
  BITMAPINFOHEADER header = {};
  // A block too short for the header leaves it zeroed, and the biSize test below then refuses it.
  if (size >= sizeof(header)) std::memcpy(&header, block, sizeof(header));
  if (header.biSize >= sizeof(header) && header.biBitCount == 32 && header.biWidth > 0 && header.biHeight != 0) {
    ClipboardImage image;
    image.width = uint32_t(header.biWidth);
    // A negative height marks rows stored top-down. It is widened before the sign changes, because
    // -2147483648 has no positive int32_t.
    image.height = uint32_t(header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight);
    const size_t row = size_t{image.width} * 4;
    // The size is compared first, as the unsigned subtraction would wrap. Dividing avoids a
    // product that could overflow: a 2x2 picture has 8-byte rows, so 16 bytes after the header
    // pass and 15 give only one row.
    if (header.biSize <= size && (size - header.biSize) / row >= image.height) {
      image.bgra.resize(row * image.height);
      for (uint32_t y = 0; y < image.height; ++y) {
        const uint32_t from = header.biHeight > 0 ? image.height - 1 - y : y;
        std::memcpy(image.bgra.data() + size_t{y} * row, block + header.biSize + size_t{from} * row, row);
      }
      out = std::move(image);
    }
  }
  // The block still belongs to the clipboard: it is unlocked, not freed.
  GlobalUnlock(data);
  return out;
}

// Gives an empty string when the clipboard holds no text.
Result<std::string> clipboard_text() {
  if (!open_clipboard()) return fail("OpenClipboard 失败（重试 {} 次后仍被其它进程占用）", kOpenAttempts);
  ClipboardGuard guard;
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (!data) return std::string();
  const auto* chars = static_cast<const wchar_t*>(GlobalLock(data));
  if (!chars) return std::string();
  // The scan stops at the block's end even without a NUL.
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
