/*
 * Turns theme picture files into premultiplied pixels at the size and fit a window asks for, and
 * remembers the results. Raster files pass through two tables, the decoded file by path and the
 * scaled picture by its whole key, so a new size costs a rescale but no new decoding while the
 * file is kept. SVG files skip the first table and are rendered afresh for each size. Failures are
 * stored as empty values, so they are not retried on every frame. Icons given as SVG text use the
 * same renderer and tinting but no table.
 */
#include "kavelune/ui/draw/image_cache.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <list>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "kavelune/base/log.h"
#include "kavelune/base/text_hash.h"
#include "kavelune/base/thread_object.h"
#include "kavelune/base/utf8.h"
#include "kavelune/ui/draw/canvas.h"
#include "kavelune/ui/draw/image_decode.h"
#include "kavelune/ui/draw/svg_render.h"

namespace kavelune::ui::draw {
namespace {

constexpr std::string_view kTarget = "kavelune_ui::image_cache";
// What an entry costs besides its pixels (key, links), so that remembered failures count too.
constexpr size_t kEntryOverhead = 128;

bool ends_with_svg(std::string_view path) {
  if (path.size() < 4) return false;
  std::string tail(path.substr(path.size() - 4));
  // Lowers ASCII letters only, whatever the locale, so \".SVG\" matches too.
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return tail == ".svg";
}

std::optional<std::string> read_whole(const std::string& path, size_t limit) {
  std::ifstream in(path_from_utf8(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char chunk[8192];
  // The last, short read puts the stream in a failed state but still delivers bytes, so the loop
  // goes by the count read and not by the stream's state.
  while (in.read(chunk, sizeof chunk), in.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(in.gcount()));
    // Checked per chunk, so an oversized file is given up at most 8192 bytes past the limit
    // instead of being read to its end.
    if (text.size() > limit) return std::nullopt;
  }
  return text;
}

// Straight R, G, B, A to premultiplied B, G, R, A, or the tint's colour with the pixel's alpha.
void put_pixel(uint8_t* dst, const uint8_t* rgba, Color tint) {
  // A tint of alpha 0 means no tint: red 200 at alpha 128 then becomes 200 * 128 / 255 = 100. With
  // a tint, the picture's own colours are dropped and its alpha is scaled by the tint's.
  const unsigned A = rgba[3];
  if (alpha_of(tint) != 0) {
    const unsigned a = A * alpha_of(tint) / 255;
    dst[0] = static_cast<uint8_t>(a * blue_of(tint) / 255);
    dst[1] = static_cast<uint8_t>(a * green_of(tint) / 255);
    dst[2] = static_cast<uint8_t>(a * red_of(tint) / 255);
    dst[3] = static_cast<uint8_t>(a);
    return;
  }
  dst[0] = static_cast<uint8_t>(rgba[2] * A / 255);
  dst[1] = static_cast<uint8_t>(rgba[1] * A / 255);
  dst[2] = static_cast<uint8_t>(rgba[0] * A / 255);
  dst[3] = static_cast<uint8_t>(A);
}

// The source index for output index j along one axis of nine-slice (insets lo, hi).
uint32_t nine_slice_axis(uint32_t j, uint32_t src, uint32_t dst, uint32_t lo, uint32_t hi) {
  // When the insets use up the source or the target there is no middle to stretch, so the whole
  // axis is scaled evenly. Past this line the divisor dst - lo - hi is above zero. With src 30,
  // dst 60 and insets of 10, output 5 reads 5, output 30 reads 10 + 20 * 10 / 40 = 15, and output
  // 55 reads 25.
  if (uint64_t{lo} + hi >= std::min(src, dst)) return std::min<uint64_t>(uint64_t{j} * src / dst, src - 1);
  if (j < lo) return j;
  if (j < dst - hi) {
    return std::min<uint64_t>(lo + uint64_t{j - lo} * (src - lo - hi) / (dst - lo - hi), src - 1);
  }
  return j + src - dst;
}

// Each output pixel takes one source pixel, with no blending between neighbours. The key's width
// and height must not be zero; scaled_image checks that before calling.
PixelBuffer scale_raster(const DecodedImage& img, const ImageKey& key) {
  const uint32_t W = key.width, H = key.height, sw = img.width, sh = img.height;
  PixelBuffer out(W, H);
  const auto src = [&](uint32_t sx, uint32_t sy) { return &img.rgba[(size_t{sy} * sw + sx) * 4]; };
  switch (key.mode) {
    case FitMode::Stretch:
    case FitMode::Tile:
    case FitMode::NineSlice:
      for (uint32_t i = 0; i < H; ++i) {
        for (uint32_t j = 0; j < W; ++j) {
          uint32_t sx, sy;
          if (key.mode == FitMode::Tile) {
            sx = j % sw;
            sy = i % sh;
          } else if (key.mode == FitMode::NineSlice) {
            // The insets are stored in the order top, right, bottom, left.
            sx = nine_slice_axis(j, sw, W, key.slice[3], key.slice[1]);
            sy = nine_slice_axis(i, sh, H, key.slice[0], key.slice[2]);
          } else {
            sx = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{j} * sw / W, sw - 1));
            sy = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{i} * sh / H, sh - 1));
          }
          put_pixel(out.at(j, i), src(sx, sy), key.tint);
        }
      }
      break;
    case FitMode::Center: {
      // Signed, because a picture smaller than the target gives a negative offset: 10 wide in 30
      // gives -10, so columns 0 to 9 and 20 to 29 stay transparent. A larger one is cropped
      // evenly: 30 wide in 10 shows columns 10 to 19.
      const int64_t ox = (int64_t{sw} - W) / 2, oy = (int64_t{sh} - H) / 2;
      for (uint32_t i = 0; i < H; ++i) {
        const int64_t sy = i + oy;
        if (sy < 0 || sy >= sh) continue;
        for (uint32_t j = 0; j < W; ++j) {
          const int64_t sx = j + ox;
          if (sx < 0 || sx >= sw) continue;
          put_pixel(out.at(j, i), src(uint32_t(sx), uint32_t(sy)), key.tint);
        }
      }
      break;
    }
    case FitMode::Fit: {
      uint64_t fw, fh;
      // Compares the aspect ratios by cross-multiplying, without rounding. A 200 x 100 picture in
      // 100 x 100 is limited by width: it becomes 100 x 50, starting at row 25.
      if (uint64_t{W} * sh < uint64_t{sw} * H) {
        fw = W;
        fh = std::min<uint64_t>(uint64_t{W} * sh / sw, H);
      } else {
        fw = std::min<uint64_t>(uint64_t{sw} * H / sh, W);
        fh = H;
      }
      // A very long, thin picture would round to zero and vanish: 1000 x 1 in 100 x 100 gives a
      // height of 0 before this.
      fw = std::max<uint64_t>(fw, 1);
      fh = std::max<uint64_t>(fh, 1);
      const uint64_t ox = (W - fw) / 2, oy = (H - fh) / 2;
      for (uint64_t i = oy; i < oy + fh; ++i) {
        const uint64_t sy = std::min<uint64_t>((i - oy) * sh / fh, sh - 1);
        for (uint64_t j = ox; j < ox + fw; ++j) {
          const uint64_t sx = std::min<uint64_t>((j - ox) * sw / fw, sw - 1);
          put_pixel(out.at(uint32_t(j), uint32_t(i)), src(uint32_t(sx), uint32_t(sy)), key.tint);
        }
      }
      break;
    }
  }
  return out;
}

// Rendered premultiplied pixels kept as they are, or reduced to the tint over their coverage.
void finish_svg(PixelBuffer& picture, Color tint) {
  for (size_t i = 0; i + 3 < picture.pixels.size(); i += 4) {
    uint8_t* p = &picture.pixels[i];
    const unsigned A = p[3];
    if (alpha_of(tint) != 0) {
      const unsigned a = A * alpha_of(tint) / 255;
      p[0] = static_cast<uint8_t>(a * blue_of(tint) / 255);
      p[1] = static_cast<uint8_t>(a * green_of(tint) / 255);
      p[2] = static_cast<uint8_t>(a * red_of(tint) / 255);
      p[3] = static_cast<uint8_t>(a);
    } else if (p[0] > A || p[1] > A || p[2] > A) {
      // A premultiplied channel cannot exceed its alpha, so a pixel that breaks this is cleared.
      p[0] = p[1] = p[2] = p[3] = 0;
    }
  }
}

}  // namespace

// Names are matched exactly; an unknown or empty one stretches.
FitMode fit_mode_of(std::string_view mode) {
  if (mode == "nine_slice") return FitMode::NineSlice;
  if (mode == "tile") return FitMode::Tile;
  if (mode == "center") return FitMode::Center;
  if (mode == "fit") return FitMode::Fit;
  return FitMode::Stretch;
}

// Its table and hash types are nested here, not in the anonymous namespace: the header names this
// type, so what it holds cannot be local to this file.
struct ImageCache::Tables {
  // Least recently used first out, bounded by the bytes of the values it holds.
  template <typename Key, typename Value, typename Hash>
  class LruBytes {
   public:
    explicit LruBytes(size_t limit) : limit_(limit) {}

    Value* find(const Key& key) {
      auto it = index_.find(key);
      if (it == index_.end()) return nullptr;
      // Moves the node to the front without copying it, so the iterator in the index and pointers
      // to the value stay valid.
      order_.splice(order_.begin(), order_, it->second);
      return &it->second->value;
    }

    // Inserts and evicts older entries until the bytes fit; the new entry always stays.
    Value& insert(Key key, Value value, size_t bytes) {
      // The key must not be in the table yet; both callers look it up first. A second node for one
      // key would leave the older one counted, and evicting that would drop the newer one's index
      // entry.
      order_.push_front(Node{key, std::move(value), bytes + kEntryOverhead});
      index_[std::move(key)] = order_.begin();
      used_ += order_.front().bytes;
      while (used_ > limit_ && order_.size() > 1) {
        const Node& last = order_.back();
        used_ -= last.bytes;
        index_.erase(last.key);
        order_.pop_back();
      }
      return order_.front().value;
    }

    size_t bytes() const { return used_; }
    size_t count() const { return order_.size(); }

   private:
    struct Node {
      Key key;
      Value value;
      size_t bytes;
    };
    size_t limit_;
    size_t used_ = 0;
    std::list<Node> order_;
    std::unordered_map<Key, typename std::list<Node>::iterator, Hash> index_;
  };

  struct KeyHash {
    size_t operator()(const ImageKey& k) const {
      uint64_t h = text_hash(k.path);
      for (const uint32_t v : {uint32_t(k.mode), k.slice[0], k.slice[1], k.slice[2], k.slice[3],
                               k.width, k.height, k.tint}) {
        h = (h ^ v) * 1099511628211ull;
      }
      // Folds the high bits into the low ones.
      return static_cast<size_t>(h ^ (h >> 29));
    }
  };

  explicit Tables(ImageCacheLimits l) : limits(l), decoded(l.decoded_bytes), scaled(l.scaled_bytes) {}
  ImageCacheLimits limits;
  LruBytes<std::string, std::optional<DecodedImage>, TextHash> decoded;
  LruBytes<ImageKey, std::optional<PixelBuffer>, KeyHash> scaled;
  std::unordered_set<std::string, TextHash, std::equal_to<>> refused_svg;  // logged once each
};

ImageCache::ImageCache(ImageCacheLimits limits) : tables_(std::make_unique<Tables>(limits)) {}
// Defined here because unique_ptr needs the complete Tables to destroy it.
ImageCache::~ImageCache() = default;

const DecodedImage* ImageCache::decoded_image(const std::string& path) {
  // A null pointer means the path is not in the table; an empty optional means decoding it failed
  // before.
  if (auto* hit = tables_->decoded.find(path)) return *hit ? &**hit : nullptr;
  Result<DecodedImage> got = decode_image_file(path, tables_->limits.max_image_bytes);
  if (!got) {
    log::warn(kTarget, "主题背景图解码失败: {}", got.error().message);
    tables_->decoded.insert(path, std::nullopt, path.size());
    return nullptr;
  }
  // Taken before the move below empties the decoded image.
  const size_t bytes = got->rgba.size() + path.size();
  auto& stored = tables_->decoded.insert(path, std::move(*got), bytes);
  return &*stored;
}

// The returned pointer belongs to the cache and holds until a later insertion evicts its entry, so
// use it before asking for another picture.
const PixelBuffer* ImageCache::scaled_image(const ImageKey& key) {
  // A picture refused at one size is refused at every size after, those drawn before included:
  // the candidate window changes size from key to key, and a picture drawn behind some keys and
  // not others would flicker. Nor is it read again.
  if (tables_->refused_svg.contains(key.path)) return nullptr;
  if (auto* hit = tables_->scaled.find(key)) return *hit ? &**hit : nullptr;
  std::optional<PixelBuffer> made;
  const size_t bytes = size_t{key.width} * key.height * 4;
  // With the width below 2^29, a 64-bit byte count cannot wrap round and slip under the limit.
  if (key.width != 0 && key.height != 0 && key.width < (1u << 29) &&
      bytes <= tables_->limits.max_image_bytes && !key.path.starts_with("data:")) {
    if (ends_with_svg(key.path)) {
      // A file that cannot be read, or is too large, is remembered as a failure for this key
      // alone; a document the renderer refuses is barred by path, for all sizes.
      if (auto text = read_whole(key.path, tables_->limits.max_image_bytes)) {
        if (auto rendered = render_svg(std::move(*text), key.width, key.height)) {
          made = std::move(*rendered);
          finish_svg(*made, key.tint);
        } else {
          tables_->refused_svg.insert(key.path);
          log::warn(kTarget, "主题 SVG 图片不予绘制: {}: {}", key.path, rendered.error().message);
          return nullptr;
        }
      }
    } else if (const DecodedImage* img = decoded_image(key.path)) {
      made = scale_raster(*img, key);
    }
  }
  // A failure still costs its path length, plus the overhead insert adds, so failures get evicted
  // too.
  const size_t cost = (made ? made->pixels.size() : 0) + key.path.size();
  auto& stored = tables_->scaled.insert(key, std::move(made), cost);
  return stored ? &*stored : nullptr;
}

size_t ImageCache::decoded_bytes() const { return tables_->decoded.bytes(); }
size_t ImageCache::scaled_bytes() const { return tables_->scaled.bytes(); }
size_t ImageCache::decoded_count() const { return tables_->decoded.count(); }
size_t ImageCache::scaled_count() const { return tables_->scaled.count(); }

// The tables have no lock and even a lookup that hits reorders the list, so one cache must not be
// used from two threads at once.
ImageCache& thread_image_cache() {
  return thread_object<ImageCache>();
}

void draw_svg_icon(PixelBuffer& buffer, std::string_view svg, float x, float y, float size,
                   Color color) {
  // A transparent colour has to stop here: finish_svg would read its zero alpha as no tint and
  // leave the icon in its own colours.
  if (alpha_of(color) == 0 || !buffer.usable()) return;
  const int32_t rounded = round_px(size);
  // An icon is small; a size past any screen would only allocate.
  const uint32_t s = static_cast<uint32_t>(std::clamp(rounded, 1, 1024));
  Result<PixelBuffer> icon = render_svg(std::string(svg), s, s);
  if (!icon) return;
  finish_svg(*icon, color);
  blend_image(buffer, icon->pixels.data(), s, s, round_px(x), round_px(y));
}

}  // namespace kavelune::ui::draw
