// tolvui/platform/icon_pixels.h: the checks and the byte order of an icon made from RGBA
// pixels, apart from the Windows calls that make the icon.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tolvui::platform {

// The bytes width x height RGBA pixels take: none for a side that is not above 0 or a buffer
// holding fewer bytes.
std::optional<size_t> icon_rgba_bytes(int32_t width, int32_t height, size_t buffer_bytes);

// Copies `pixels` (red, green, blue, alpha) into `out` as blue, green, red, alpha, alpha
// unchanged; both hold `count` pixels.
void rgba_to_bgra(std::span<const uint8_t> pixels, uint8_t* out, size_t count);

}  // namespace tolvui::platform
