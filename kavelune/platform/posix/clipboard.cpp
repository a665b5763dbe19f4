#include <mutex>

#include "kavelune/platform/clipboard.h"

namespace kavelune::platform {

namespace {

std::mutex& clipboard_mutex() {
  static std::mutex m;
  return m;
}
std::string& clipboard_store() {
  static std::string text;
  return text;
}

}  // namespace

Result<void> set_clipboard_text(std::string_view text) {
  std::lock_guard lock(clipboard_mutex());
  clipboard_store() = std::string(text);
  return {};
}

Result<std::string> clipboard_text() {
  std::lock_guard lock(clipboard_mutex());
  return clipboard_store();
}

}  // namespace kavelune::platform
