// tolvui/ui/image.h: shared premultiplied images, the decoder registry (PNG, SVG plain or
// gzip-compressed) and the image view, which rasterises an SVG again at its displayed size.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/ui/draw/image_cache.h"
#include "kavelune/ui/draw/pixel_buffer.h"
#include "tolvui/canvas.h"
#include "tolvui/ui/element.h"

namespace tolvui {

// Straight RGBA, four bytes a pixel, rows top-down.
using DecodedImage = kavelune::ui::draw::DecodedImage;

// An immutable picture: premultiplied pixels in the draw layer's B, G, R, A order, and an id
// no other image of this process shares.
class Image {
 public:
  static kavelune::Result<Image> from_rgba(const DecodedImage& decoded);
  // Every pixel the colour, at the pixel's alpha times the colour's; a new id.
  Image tinted(Colour colour) const;

  const kavelune::ui::draw::PixelBuffer& raster() const { return *raster_; }
  uint64_t id() const { return id_; }
  uint32_t width() const { return raster_->width; }
  uint32_t height() const { return raster_->height; }

 private:
  Image(std::shared_ptr<const kavelune::ui::draw::PixelBuffer> raster);
  std::shared_ptr<const kavelune::ui::draw::PixelBuffer> raster_;
  uint64_t id_ = 0;
};

class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  virtual bool can_decode(std::string_view bytes) const = 0;
  virtual kavelune::Result<DecodedImage> decode(std::string_view bytes) const = 0;
  virtual std::string_view name() const = 0;
};

// Pictures above this many pixel bytes are refused (the service's image cache limit).
size_t max_image_bytes();

bool is_png(std::string_view bytes);
bool is_svg(std::string_view bytes);
// The SVG at its own size, or `target_width` wide with the height to scale.
kavelune::Result<DecodedImage> rasterize_svg(std::string_view bytes, std::optional<uint32_t> target_width);

// The calling thread's decoders: PNG, then SVG; later entries are asked first.
std::vector<std::unique_ptr<ImageDecoder>>& decoder_registry();
std::optional<Image> decode_image(std::string_view bytes);
inline std::optional<Image> image_result_ok(kavelune::Result<Image> r) {
  return r ? std::optional<Image>(std::move(*r)) : std::nullopt;
}

class ImageView final : public Widget {
 public:
  ImageView() = default;
  // Decodes `bytes`; an SVG keeps its source so it stays sharp at any size.
  static std::unique_ptr<ImageView> from_bytes(std::string_view bytes);
  static Element make(std::string_view bytes, ImageFit fit = ImageFit::Contain);

  void set_fit(ImageFit f) { fit_ = f; }
  void set_tint(std::optional<Colour> c) { tint_ = c; tinted_.reset(); }
  const std::optional<Image>& image() const { return image_; }
  // The width the SVG was last rasterised at.
  std::optional<uint32_t> svg_width() const { return svg_cache_ ? std::optional(svg_cache_->first) : std::nullopt; }

  TextExtent measure(int32_t, int32_t, const StyleBlock&, TextSystem&) override;
  void paint(const PaintArgs& args, Canvas& canvas, const StyleBlock& style) override;

 private:
  std::optional<Image> image_;
  std::shared_ptr<const std::string> svg_;
  ImageFit fit_ = ImageFit::Contain;
  std::optional<Colour> tint_;
  std::optional<Image> tinted_;
  std::optional<std::pair<uint32_t, Image>> svg_cache_;
};

}  // namespace tolvui
