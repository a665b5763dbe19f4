#include "tolvui/platform/icon_pixels.h"

namespace tolvui::platform {

std::optional<size_t> icon_rgba_bytes(int32_t width, int32_t height, size_t buffer_bytes) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
  if (bytes > buffer_bytes) return std::nullopt;
  return size_t(bytes);
}

void rgba_to_bgra(std::span<const uint8_t> pixels, uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = pixels.data() + i * 4;
    uint8_t* q = out + i * 4;
    q[0] = p[2];
    q[1] = p[1];
    q[2] = p[0];
    q[3] = p[3];
  }
}

}  // namespace tolvui::platform
