/*
 * Turns encoded picture bytes into shared premultiplied rasters and draws them in a widget.
 * decode_image picks a decoder by sniffing the bytes, the decoder returns straight RGBA, and
 * Image::from_rgba checks and premultiplies it under a fresh id. An ImageView keeps that first
 * picture and, for an SVG, also the source, which paint rasterises again when the needed pixel
 * width changes. A failed decode ends as an empty optional, and the view then paints a placeholder
 * box.
 */
#include "tolvui/ui/image.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "kavelune/base/thread_object.h"
#include "kavelune/ui/draw/image_decode.h"
#include "kavelune/ui/draw/svg_render.h"

namespace tolvui {
namespace {

namespace draw = kavelune::ui::draw;
using kavelune::fail;
using kavelune::Result;

// Shared by all threads. Relaxed order is enough, because only the uniqueness of the number
// matters and no other memory is published through it.
std::atomic<uint64_t> next_image_id{1};

bool gzip(std::string_view b) { return b.size() >= 2 && uint8_t(b[0]) == 0x1F && uint8_t(b[1]) == 0x8B; }

class PngDecoder final : public ImageDecoder {
 public:
  bool can_decode(std::string_view b) const override { return is_png(b); }
  Result<DecodedImage> decode(std::string_view b) const override { return draw::decode_png_bytes(b, max_image_bytes()); }
  std::string_view name() const override { return "png"; }
};

class SvgDecoder final : public ImageDecoder {
 public:
  bool can_decode(std::string_view b) const override { return is_svg(b); }
  Result<DecodedImage> decode(std::string_view b) const override { return rasterize_svg(b, std::nullopt); }
  std::string_view name() const override { return "svg"; }
};

}  // namespace

size_t max_image_bytes() { return draw::ImageCacheLimits{}.max_image_bytes; }

bool is_png(std::string_view b) {
  return b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8);
}

bool is_svg(std::string_view b) {
  // Gzip data is claimed without being inflated; if it holds no SVG, the failure shows up later in
  // rasterize_svg.
  if (gzip(b)) return true;
  const std::string_view head = b.substr(0, std::min<size_t>(b.size(), 1024));
  for (size_t i = 0; i + 4 <= head.size(); ++i) {
    const auto lower = [&](size_t k) { return char(head[i + k] >= 'A' && head[i + k] <= 'Z' ? head[i + k] + 32 : head[i + k]); };
    if (head[i] == '<' && lower(1) == 's' && lower(2) == 'v' && lower(3) == 'g') return true;
  }
  return false;
}

Result<DecodedImage> rasterize_svg(std::string_view bytes, std::optional<uint32_t> target_width) {
  std::string document;
  if (gzip(bytes)) {
    auto inflated = draw::inflate_svgz(bytes, max_image_bytes());
    if (!inflated) return std::unexpected(inflated.error());
    document = std::move(*inflated);
  } else {
    document.assign(bytes);
  }
  const auto size = draw::svg_intrinsic_size(document);
  if (!size) return fail("nsvgParse: not an SVG document");
  const double w = size->width, h = size->height;
  // Written as !(x > 0) so that a NaN size is refused along with zero and negative ones, before w
  // is used as a divisor.
  if (!(w > 0) || !(h > 0)) return fail("SVG 固有尺寸非法");
  double ow, oh;
  if (target_width) {
    ow = *target_width;
    // A 24x12 document at target 78 gives 78 / 24 * 12 = 39 rows; 300x1 at target 10 rounds to 0
    // rows and is raised to 1.
    oh = std::max(1.0, std::round(ow / w * h));
  } else {
    ow = std::ceil(w);
    oh = std::ceil(h);
  }
  // Bounded in both directions, and in 64 bits: a tall document cannot ask for a huge raster.
  if (!(ow >= 1) || !(oh >= 1) || ow > 1e9 || oh > 1e9 || ow * oh * 4 > double(max_image_bytes())) {
    return fail("SVG 目标尺寸过大或非法");
  }
  // The check above leaves both sides between 1 and 1e9, so the casts to uint32_t cannot wrap.
  auto raster = draw::render_svg(std::move(document), uint32_t(ow), uint32_t(oh));
  if (!raster) return fail("SVG 不予绘制: {}", raster.error().message);  // the parser's or the work bound's reason
  DecodedImage out;
  out.width = raster->width;
  out.height = raster->height;
  out.rgba.resize(size_t(out.width) * out.height * 4);
  for (size_t i = 0; i < out.rgba.size(); i += 4) {
    const uint8_t* p = &raster->pixels[i];  // premultiplied B, G, R, A
    const unsigned a = p[3];
    // Undoes the premultiplying, rounded: 100 at alpha 128 gives (25500 + 64) / 128 = 199. Alpha 0
    // would divide by zero and has no colour to recover; the minimum caps a channel that exceeds
    // its alpha.
    const auto straight = [&](uint8_t c) { return a == 0 ? uint8_t(0) : uint8_t(std::min(255u, (c * 255u + a / 2) / a)); };
    out.rgba[i] = straight(p[2]);
    out.rgba[i + 1] = straight(p[1]);
    out.rgba[i + 2] = straight(p[0]);
    out.rgba[i + 3] = uint8_t(a);
  }
  return out;
}

Image::Image(std::shared_ptr<const draw::PixelBuffer> raster)
    : raster_(std::move(raster)), id_(next_image_id.fetch_add(1, std::memory_order_relaxed)) {}

Result<Image> Image::from_rgba(const DecodedImage& d) {
  if (d.width == 0 || d.height == 0) return fail("image of {}x{} has no pixels", d.width, d.height);
  const uint64_t bytes = uint64_t{d.width} * d.height * 4;
  if (bytes != d.rgba.size()) return fail("image of {}x{} needs {} bytes, has {}", d.width, d.height, bytes, d.rgba.size());
  // Below this width the 64-bit byte count above cannot overflow (2^29 * 2^32 * 4 is 2^63), and
  // one row stays under 2^31 bytes.
  if (d.width >= (1u << 29)) return fail("image of {}x{} is too wide", d.width, d.height);
  auto raster = std::make_shared<draw::PixelBuffer>(d.width, d.height);
  for (size_t i = 0; i < d.rgba.size(); i += 4) {
    const unsigned a = d.rgba[i + 3];
    // Adding 127 rounds the division: 200 at alpha 128 gives (25600 + 127) / 255 = 100. The writes
    // below also swap red and blue.
    const auto pre = [&](uint8_t c) { return uint8_t((c * a + 127) / 255); };
    raster->pixels[i] = pre(d.rgba[i + 2]);
    raster->pixels[i + 1] = pre(d.rgba[i + 1]);
    raster->pixels[i + 2] = pre(d.rgba[i]);
    raster->pixels[i + 3] = uint8_t(a);
  }
  return Image(std::move(raster));
}

Image Image::tinted(Colour c) const {
  auto out = std::make_shared<draw::PixelBuffer>(width(), height());
  const unsigned ca = alpha_of(c);
  for (size_t i = 0; i < out->pixels.size(); i += 4) {
    // Only the source's alpha is used, its colours are dropped. Alpha 128 under a colour of alpha
    // 128 gives 128 * 128 / 255 = 64, and the channels are then premultiplied by that 64, not by
    // the colour's own alpha.
    const unsigned a = raster_->pixels[i + 3] * ca / 255;
    out->pixels[i] = uint8_t(blue_of(c) * a / 255);
    out->pixels[i + 1] = uint8_t(green_of(c) * a / 255);
    out->pixels[i + 2] = uint8_t(red_of(c) * a / 255);
    out->pixels[i + 3] = uint8_t(a);
  }
  return Image(std::move(out));
}

struct DecoderRegistry {
  std::vector<std::unique_ptr<ImageDecoder>> decoders;
  DecoderRegistry() {
    // The order is a rule: decode_image walks the list backwards, so the last entry has the first
    // say on bytes that several decoders would claim.
    decoders.push_back(std::make_unique<PngDecoder>());
    decoders.push_back(std::make_unique<SvgDecoder>());
  }
};

std::vector<std::unique_ptr<ImageDecoder>>& decoder_registry() { return kavelune::thread_object<DecoderRegistry>().decoders; }

std::optional<Image> decode_image(std::string_view bytes) {
  auto& registry = decoder_registry();
  for (auto it = registry.rbegin(); it != registry.rend(); ++it) {
    if (!(*it)->can_decode(bytes)) continue;
    auto decoded = (*it)->decode(bytes);
    // The first decoder to claim the bytes decides. When it fails, the remaining ones are not
    // tried.
    if (!decoded) return std::nullopt;
    return image_result_ok(Image::from_rgba(*decoded));
  }
  return std::nullopt;
}

std::unique_ptr<ImageView> ImageView::from_bytes(std::string_view bytes) {
  auto view = std::make_unique<ImageView>();
  view->image_ = decode_image(bytes);
  // The SVG decoder is asked first, so bytes it takes were decoded as SVG.
  if (view->image_ && is_svg(bytes)) view->svg_ = std::make_shared<const std::string>(bytes);
  return view;
}

Element ImageView::make(std::string_view bytes, ImageFit fit) {
  auto view = from_bytes(bytes);
  view->set_fit(fit);
  return plain().set_widget(std::move(view));
}

TextExtent ImageView::measure(int32_t, int32_t, const StyleBlock&, TextSystem&) {
  if (!image_) return {48, 48};
  return {sat_u32(image_->width()), sat_u32(image_->height())};
}

void ImageView::paint(const PaintArgs& a, Canvas& canvas, const StyleBlock& style) {
  if (a.box.w <= 0 || a.box.h <= 0) return;
  const Image* shown = nullptr;
  const float s = canvas.scale();
  if (svg_ && image_ && s > 0 && image_->width() != 0 && image_->height() != 0) {
    const double w = image_->width(), h = image_->height(), bw = a.box.w, bh = a.box.h;
    // The width the picture will have on screen, before scaling. A 24x12 SVG in a 48x48 box has
    // ratios 2 and 4, so Contain gives 48 and Cover gives 96. At scale 1.5 Contain then asks for
    // 72 pixels.
    double m = w;
    switch (fit_) {
      case ImageFit::Contain: m = std::min(bw / w, bh / h) * w; break;
      case ImageFit::Cover: m = std::max(bw / w, bh / h) * w; break;
      case ImageFit::Fill: m = bw; break;
      case ImageFit::None: m = w; break;
    }
    const uint32_t px = uint32_t(std::clamp<double>(std::round(s * m), 1, 8192));
    // The cache holds a single raster keyed by its pixel width, so repaints at an unchanged size
    // do not rasterise again.
    if (!svg_cache_ || svg_cache_->first != px) {
      auto raster = rasterize_svg(*svg_, px);
      std::optional<Image> made = raster ? image_result_ok(Image::from_rgba(*raster)) : std::nullopt;
      if (made && tint_) made = made->tinted(*tint_);
      if (made) svg_cache_.emplace(px, std::move(*made));
    }
    // A failed raster leaves the cache as it was. Its width then differs from px, and the picture
    // decoded at load is drawn instead of one of the wrong size.
    if (svg_cache_ && svg_cache_->first == px) shown = &svg_cache_->second;
  }
  if (shown == nullptr && image_) {
    if (tint_) {
      if (!tinted_) tinted_ = image_->tinted(*tint_);
      shown = &*tinted_;
    } else {
      shown = &*image_;
    }
  }
  if (shown != nullptr) {
    canvas.draw_image(*shown, RectF::of(a.box), fit_, style.corner_radius, a.enabled ? 1.0f : 0.38f);
    return;
  }
  const ThemeHandle theme = current_theme();
  canvas.fill_rect(RectF::of(a.box), Paint::solid(theme->bg_secondary));
  canvas.stroke_rounded_rect(RectF::of(a.box), 0, 1.0f, Paint::solid(theme->border));
}

}  // namespace tolvui
