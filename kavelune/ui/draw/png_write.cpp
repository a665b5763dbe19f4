/*
 * Turns a premultiplied BGRA picture into a PNG file: the picture is validated, cropped, converted
 * to straight RGBA, encoded into memory and only then handed to replace_file. Folders are made
 * after the picture has been accepted and before encoding starts. The encoder never sees the path,
 * so an encoding failure returns before the target is touched.
 */
#include "kavelune/ui/draw/png_write.h"

#include <algorithm>
#include <span>
#include <system_error>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "kavelune/base/file.h"
#include "kavelune/platform/offscreen_window_system.h"

namespace kavelune::ui::draw {

namespace {

constexpr uint8_t kVisibleAlpha = 10;

// The encoder may call this several times, each time with the next piece of output; context is the
// vector save_png passed in, so the pieces join in order.
void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

bool pixel_buffer_ok(const PixelBuffer& p) {
  // Below 2^31 bytes, so that no size computed from it overflows anywhere.
  return p.width != 0 && p.height != 0 && uint64_t{p.width} * p.height * 4 < (uint64_t{1} << 31) &&
         p.pixels.size() >= size_t{p.width} * p.height * 4;
}

PixelBuffer crop_to_content(const PixelBuffer& p) {
  // Left and top start past the far edges so that the first visible pixel sets them. Right and
  // bottom are inclusive, hence the + 1 below: visible columns 2 to 3 give a width of 2.
  uint32_t left = p.width, right = 0, top = p.height, bottom = 0;
  bool any = false;
  for (uint32_t y = 0; y < p.height; ++y) {
    for (uint32_t x = 0; x < p.width; ++x) {
      if (p.at(x, y)[3] <= kVisibleAlpha) continue;
      any = true;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (!any) return p;
  PixelBuffer out(right - left + 1, bottom - top + 1);
  for (uint32_t y = 0; y < out.height; ++y) {
    std::copy_n(p.at(left, top + y), size_t{out.width} * 4, out.at(0, y));
  }
  return out;
}

Result<void> save_png(const PixelBuffer& picture, const std::filesystem::path& path) {
  if (picture.width == 0 || picture.height == 0 || picture.pixels.empty()) return fail("empty buffer or zero size");
  // Checked before cropping: the crop reads every row the size promises.
  if (!pixel_buffer_ok(picture)) {
    return fail("cannot build the image buffer: {} bytes for {}x{}", picture.pixels.size(), picture.width, picture.height);
  }
  const PixelBuffer cropped = crop_to_content(picture);
  // first() trims the span to the exact size, because a picture returned uncropped may carry more
  // bytes than its dimensions need.
  const std::vector<uint8_t> rgba =
      platform::premultiplied_bgra_to_rgba(std::span(cropped.pixels).first(size_t{cropped.width} * cropped.height * 4));
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return fail("mkdir: {}", ec.message());
  std::vector<uint8_t> png;
  if (!stbi_write_png_to_func(append_bytes, &png, int(cropped.width), int(cropped.height), 4, rgba.data(),
                              int(cropped.width * 4))) {
    return fail("PNG encode: the encoder failed");
  }
  if (auto ok = replace_file(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size())); !ok) {
    return fail("PNG encode: {}", ok.error().message);
  }
  return {};
}

}  // namespace kavelune::ui::draw
