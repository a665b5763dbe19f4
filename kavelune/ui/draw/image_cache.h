// kavelune/ui/draw/image_cache.h: theme pictures (SVG, PNG, JPEG, WebP, GIF, BMP) turned into
// premultiplied B, G, R, A buffers of an exact size, cached per thread.
//
// Both tables are least-recently-used by bytes: a theme with many sizes or large pictures
// evicts old entries instead of growing without limit. Failures are remembered as well, so a
// missing file is tried (and logged) once while its entry lives. An SVG picture past the bound on
// its work (svg_render.h) is refused for good, at every size, with one warning saying why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/ui/draw/pixel_buffer.h"

namespace kavelune::ui::draw {

enum class FitMode : uint8_t { Stretch = 0, NineSlice = 1, Tile = 2, Center = 3, Fit = 4 };
// "nine_slice", "tile", "center", "fit" by exact match; anything else stretches.
FitMode fit_mode_of(std::string_view mode);

struct ImageKey {
  std::string path;
  FitMode mode = FitMode::Stretch;
  uint32_t slice[4] = {};  // top, right, bottom, left
  uint32_t width = 0, height = 0;
  Color tint = 0;  // alpha 0: no tint
  friend bool operator==(const ImageKey&, const ImageKey&) = default;
};

// 8-bit R, G, B, A, straight alpha.
struct DecodedImage {
  std::vector<uint8_t> rgba;
  uint32_t width = 0, height = 0;
};

struct ImageCacheLimits {
  size_t decoded_bytes = 64u << 20;
  size_t scaled_bytes = 32u << 20;
  // The largest picture made or decoded; bigger ones fail.
  size_t max_image_bytes = 16u << 20;
};

class ImageCache {
 public:
  explicit ImageCache(ImageCacheLimits limits = {});
  ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  // The finished buffer for the key, or null. Valid until the next call on this cache.
  const PixelBuffer* scaled_image(const ImageKey& key);
  // The decoded picture of a raster file, or null (SVG files are not decoded here). Valid until
  // the next call on this cache.
  const DecodedImage* decoded_image(const std::string& path);

  size_t decoded_bytes() const;
  size_t scaled_bytes() const;
  size_t decoded_count() const;
  size_t scaled_count() const;

 private:
  struct Tables;
  std::unique_ptr<Tables> tables_;
};

// The calling thread's cache, created on first use.
ImageCache& thread_image_cache();

// Renders an SVG icon of round(size) pixels square in `color` (its own colours are dropped)
// and blends it with its top-left at (round(x), round(y)). Not cached.
void draw_svg_icon(PixelBuffer& buffer, std::string_view svg, float x, float y, float size,
                   Color color);

}  // namespace kavelune::ui::draw
