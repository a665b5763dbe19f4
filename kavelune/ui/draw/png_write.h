// kavelune/ui/draw/png_write.h: pixel buffers written as 8-bit RGBA PNG files, cropped to what is
// visible. Every length is checked before a byte is read.
#pragma once

#include <filesystem>

#include "kavelune/base/result.h"
#include "kavelune/ui/draw/pixel_buffer.h"

namespace kavelune::ui::draw {

// The smallest rectangle holding every pixel whose alpha is above 10; the whole picture when
// none is. The buffer must be usable (pixel_buffer_ok).
PixelBuffer crop_to_content(const PixelBuffer& picture);
// Non-empty and backed by width x height x 4 bytes.
bool pixel_buffer_ok(const PixelBuffer& picture);

// Cropped, with straight alpha, into folders made on the way; an existing file is replaced.
Result<void> save_png(const PixelBuffer& picture, const std::filesystem::path& path);

}  // namespace kavelune::ui::draw
