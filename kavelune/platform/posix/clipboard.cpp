#include <mutex>

#include "kavelune/platform/clipboard.h"

namespace kavelune::platform {

namespace {

std::mutex& clipboard_mutex() {
  static std::mutex m;
  return m;
}
// One of the two at a time, as a system clipboard holds one kind of content here.
std::string& clipboard_store() {
  static std::string text;
  return text;
}
std::optional<ClipboardImage>& image_store() {
  static std::optional<ClipboardImage> image;
  return image;
}

}  // namespace

Result<void> set_clipboard_text(std::string_view text) { return set_clipboard_text(text, EmptyText::LeaveClipboard); }

Result<void> set_clipboard_text(std::string_view text, EmptyText empty) {
  if (text.empty() && empty == EmptyText::LeaveClipboard) return {};
  std::lock_guard lock(clipboard_mutex());
  clipboard_store() = std::string(text);
  image_store().reset();
  return {};
}

Result<void> set_clipboard_image(const ClipboardImage& image) {
  const auto bytes = clipboard_image_bytes(image);
  if (!bytes) return fail("clipboard image: {} bytes for {}x{}", image.bgra.size(), image.width, image.height);
  ClipboardImage copy{image.width, image.height, std::vector<uint8_t>(image.bgra.begin(), image.bgra.begin() + *bytes)};
  std::lock_guard lock(clipboard_mutex());
  image_store() = std::move(copy);
  clipboard_store().clear();
  return {};
}

Result<std::optional<ClipboardImage>> clipboard_image() {
  std::lock_guard lock(clipboard_mutex());
  return image_store();
}

Result<std::string> clipboard_text() {
  std::lock_guard lock(clipboard_mutex());
  return clipboard_store();
}

}  // namespace kavelune::platform
