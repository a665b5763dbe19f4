// kavelune/platform/clipboard.h: the system clipboard's text. Builds without a system clipboard
// keep a text of this process instead, so that callers and their tests behave the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::platform {

// Replaces the clipboard's contents with `text`; an empty text leaves the clipboard alone. A
// clipboard another program holds is tried five times, 10 ms apart.
Result<void> set_clipboard_text(std::string_view text);
// The same, with a choice for the empty text: PutEmptyString replaces the contents with an
// empty string (one NUL on Windows).
enum class EmptyText : uint8_t { LeaveClipboard, PutEmptyString };
Result<void> set_clipboard_text(std::string_view text, EmptyText empty);
// The clipboard's text; empty when it holds no text.
Result<std::string> clipboard_text();

// An opaque picture: width x height pixels of B, G, R, A (alpha 255), rows top-down.
struct ClipboardImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bgra;
  friend bool operator==(const ClipboardImage&, const ClipboardImage&) = default;
};
// Replaces the clipboard's contents with the picture (a device-independent bitmap on Windows).
// A picture without pixels, with fewer bytes than its size needs, or past 2^31 bytes is refused
// before the clipboard is touched.
Result<void> set_clipboard_image(const ClipboardImage& image);
// The clipboard's picture; none when it holds none.
Result<std::optional<ClipboardImage>> clipboard_image();
// The byte count width x height x 4 when the picture's buffer covers it and it stays below
// 2^31; none otherwise. Shared by both builds.
std::optional<size_t> clipboard_image_bytes(const ClipboardImage& image);

}  // namespace kavelune::platform
