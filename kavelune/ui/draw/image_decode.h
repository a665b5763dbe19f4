// kavelune/ui/draw/image_decode.h: raster picture files decoded to 8-bit straight R, G, B, A.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kavelune/base/result.h"
#include "kavelune/ui/draw/image_cache.h"

namespace kavelune::ui::draw {

// The decoder is chosen by the file name's extension (png, jpg, jpeg, gif, bmp, webp, any case);
// a name without one, or with another, fails. Every pixel format becomes 8-bit RGBA. The file
// is read whole, and refused past `max_bytes`. What decoding would cost is judged before it is
// decoded: a picture whose pixels would take more than `max_bytes`, a PNG whose data unpacks to
// more than twice its header's rows, and a JPEG of more than 100 scans fail.
Result<DecodedImage> decode_image_file(const std::string& path, size_t max_bytes);

// A PNG file's bytes decoded to 8-bit RGBA; the same size limit as above.
Result<DecodedImage> decode_png_bytes(std::string_view bytes, size_t max_bytes);

}  // namespace kavelune::ui::draw
