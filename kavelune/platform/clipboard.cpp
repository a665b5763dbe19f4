#include "kavelune/platform/clipboard.h"

namespace kavelune::platform {

std::optional<size_t> clipboard_image_bytes(const ClipboardImage& image) {
  if (image.width == 0 || image.height == 0) return std::nullopt;
  // The bitmap's 40-byte header and its rows must stay addressable by a signed 32-bit size.
  constexpr uint64_t kLimit = (uint64_t{1} << 31) - 64;
  const uint64_t bytes = uint64_t{image.width} * image.height * 4;
  if (bytes > kLimit || image.bgra.size() < bytes) return std::nullopt;
  return size_t(bytes);
}

}  // namespace kavelune::platform
