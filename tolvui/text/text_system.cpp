/*
 * Measures, breaks and paints text, taking logical pixels from callers and handing the backend
 * sizes multiplied by scale_. Measurements, baselines and line breaks each have a map that is
 * searched first; the backend is asked only on a miss. Painting gets its broken lines through
 * lines(), then looks for each among pictures kept with the pixels they were drawn over; on a miss
 * the backend draws into a scratch buffer, which is merged into the target. A new scale or a call
 * to load the icon font empties all of these caches.
 */
#include "tolvui/text/text_system.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <list>
#include <mutex>
#include <unordered_map>

#include "kavelune/base/log.h"
#include "kavelune/base/siphash.h"
#include "kavelune/ui/draw/text_engine.h"
#include "kavelune/ui/draw/pixel_buffer.h"
#include "tolvui/geometry.h"
#include "tolvui/text/icon_font.h"

namespace tolvui {
namespace {

namespace draw = kavelune::ui::draw;

}  // namespace

// The caches' keys and entries are not in the anonymous namespace: TextSystem::Caches holds them,
// and the header names that type, so what it holds cannot be local to this file.
namespace text_cache {

// The whole key: the hash picks the bucket, equality compares every field, so two texts that
// share a hash never share an entry.
struct TextKey {
  std::string text;
  TextStyle style;
  bool wrap = false;
  // Logical pixels in the measures map but device pixels in the lines map; the maps are separate,
  // so the two never meet.
  int32_t max_width = 0;
  uint32_t scale_bits = 0;
  bool operator==(const TextKey& o) const {
    // Floats are compared by their bits, as the hash reads them: with == a NaN size would never
    // find its own entry, and 0.0 and -0.0 would be equal yet hash apart. An absent line height
    // also gives 0 here, so has_value is compared as well.
    const auto bits = [](const std::optional<float>& f) { return f ? std::bit_cast<uint32_t>(*f) : 0u; };
    return text == o.text && style.family == o.style.family &&
           std::bit_cast<uint32_t>(style.size) == std::bit_cast<uint32_t>(o.style.size) &&
           style.weight == o.style.weight && style.italic == o.style.italic &&
           style.line_height.has_value() == o.style.line_height.has_value() &&
           bits(style.line_height) == bits(o.style.line_height) && wrap == o.wrap &&
           max_width == o.max_width && scale_bits == o.scale_bits;
  }
};

struct TextKeyHash {
  size_t operator()(const TextKey& k) const {
    kavelune::SipHasher h(1, 3);
    h.write(k.text);
    h.write_byte(k.style.family ? 1 : 0);
    if (k.style.family) h.write(*k.style.family);
    const auto word = [&](uint32_t v) { h.write(&v, sizeof v); };
    word(std::bit_cast<uint32_t>(k.style.size));
    h.write_byte(k.wrap ? 1 : 0);
    if (k.wrap) word(uint32_t(k.max_width));
    word(k.style.weight);
    h.write_byte(k.style.italic ? 1 : 0);
    h.write_byte(k.style.line_height ? 1 : 0);
    if (k.style.line_height) word(std::bit_cast<uint32_t>(*k.style.line_height));
    word(k.scale_bits);
    return static_cast<size_t>(h.finish());
  }
};

// One drawn line: everything that decides what the backend and the merge make of it, relative
// to the region of the target the line covers.
struct RasterKey {
  std::string text;
  draw::TextStyle style;
  uint32_t colour = 0;
  int32_t dx = 0, dy = 0;  // the line's origin inside the region
  uint32_t w = 0, h = 0;   // the region
  friend bool operator==(const RasterKey&, const RasterKey&) = default;
};

// The region's pixels before the line was drawn and after. The backend and the merge are pure
// functions of the key and the pixels before, so drawing the same line over the same pixels
// again (a full frame repainting an unchanged window) can copy `after` back instead; a changed
// background (a hovered row) is another entry, and the picture is the one drawing would give.
struct RasterEntry {
  RasterKey key;
  uint64_t hash = 0;
  std::vector<uint8_t> before, after;
};

}  // namespace text_cache

namespace {

float line_size(const TextStyle& s) { return s.line_height ? s.size * *s.line_height : s.size; }

draw::TextStyle device_style(const TextStyle& s, float scale) {
  draw::TextStyle d;
  // The default family goes as none, so the backend's own stand-in for it (Noto Sans CJK SC
  // where the system lacks it) serves, as it does for the service.
  if (s.family && *s.family != kDefaultFamily) d.family = s.family;
  // Only the size takes the scale, 14 at 1.25 becoming 17.5; line_height is a multiple of it and
  // stays as it is.
  d.size = s.size * scale;
  d.weight = s.weight;
  d.italic = s.italic;
  d.resolve_family = true;
  d.line_height = s.line_height;
  return d;
}

// Covers the key but not the pixels underneath, so one line drawn over several backgrounds gives
// entries with the same hash; find_raster tells them apart by `before`.
uint64_t raster_hash(const text_cache::RasterKey& k) {
  kavelune::SipHasher h(1, 3);
  h.write(k.text);
  h.write_byte(k.style.family ? 1 : 0);
  if (k.style.family) h.write(*k.style.family);
  const auto word = [&](uint32_t v) { h.write(&v, sizeof v); };
  word(std::bit_cast<uint32_t>(k.style.size));
  word(uint32_t(k.style.weight));
  h.write_byte(uint8_t((k.style.italic ? 1 : 0) | (k.style.resolve_family ? 2 : 0) | (k.style.line_height ? 4 : 0)));
  if (k.style.line_height) word(std::bit_cast<uint32_t>(*k.style.line_height));
  word(k.colour);
  word(uint32_t(k.dx));
  word(uint32_t(k.dy));
  word(k.w);
  word(k.h);
  return h.finish();
}

// Goes row by row because the region's rows lie apart in the target but back to back in `stored`.
// The region must lie inside the target and `stored` must hold w * h * 4 bytes; the clamping in
// draw and the key's w and h ensure both.
bool region_equals(const draw::PixelBuffer& target, uint32_t left, uint32_t top, uint32_t w, uint32_t h,
                   const std::vector<uint8_t>& stored) {
  const size_t row = size_t{w} * 4;
  for (uint32_t r = 0; r < h; ++r) {
    if (std::memcmp(target.at(left, top + r), stored.data() + r * row, row) != 0) return false;
  }
  return true;
}

void copy_region(const draw::PixelBuffer& target, uint32_t left, uint32_t top, uint32_t w, uint32_t h,
                 std::vector<uint8_t>& out) {
  const size_t row = size_t{w} * 4;
  out.resize(row * h);
  for (uint32_t r = 0; r < h; ++r) std::memcpy(out.data() + r * row, target.at(left, top + r), row);
}

void paste_region(draw::PixelBuffer& target, uint32_t left, uint32_t top, uint32_t w, uint32_t h,
                  const std::vector<uint8_t>& stored) {
  const size_t row = size_t{w} * 4;
  for (uint32_t r = 0; r < h; ++r) std::memcpy(target.at(left, top + r), stored.data() + r * row, row);
}

}  // namespace

struct TextSystem::Caches {
  std::unordered_map<text_cache::TextKey, TextExtent, text_cache::TextKeyHash> measures;
  std::unordered_map<text_cache::TextKey, TextBaseline, text_cache::TextKeyHash> baselines;
  std::unordered_map<text_cache::TextKey, std::vector<draw::WrappedLine>, text_cache::TextKeyHash> lines;
  draw::PixelBuffer scratch, fill;  // reused by draw: one text after another
  // Drawn lines, most recently used first, within kRasterCacheBytes.
  std::list<text_cache::RasterEntry> rasters;
  // A multimap, since entries over different backgrounds share a hash. List iterators stay valid
  // when splice moves an entry to the front, so a hit needs no change here.
  std::unordered_multimap<uint64_t, std::list<text_cache::RasterEntry>::iterator> raster_index;
  size_t raster_bytes = 0;

  void clear_rasters() {
    rasters.clear();
    raster_index.clear();
    raster_bytes = 0;
  }
  void clear_all() {
    measures.clear();
    baselines.clear();
    lines.clear();
    clear_rasters();
  }
  // The entry drawn with this key over the region's present pixels, moved to the front.
  const text_cache::RasterEntry* find_raster(const text_cache::RasterKey& key, uint64_t hash,
                                             const draw::PixelBuffer& target, uint32_t left, uint32_t top) {
    auto [first, last] = raster_index.equal_range(hash);
    for (auto it = first; it != last; ++it) {
      const text_cache::RasterEntry& e = *it->second;
      if (e.key == key && region_equals(target, left, top, key.w, key.h, e.before)) {
        rasters.splice(rasters.begin(), rasters, it->second);
        return &rasters.front();
      }
    }
    return nullptr;
  }
  void add_raster(text_cache::RasterEntry entry) {
    // A 200 by 20 region costs 16000 bytes for each of its two pictures, 32000 in all, plus the
    // text. Eviction takes off the same sum, so an entry must not change size while kept.
    const size_t bytes = entry.before.size() + entry.after.size() + entry.key.text.size();
    if (bytes > kRasterCacheBytes / 8) return;  // one huge line would push out all the others
    while (!rasters.empty() && raster_bytes + bytes > kRasterCacheBytes) {
      const text_cache::RasterEntry& old = rasters.back();
      // The index node goes before the list node, since finding it means following iterators to
      // the entry. Other entries can share the hash, so the address decides which node is erased.
      auto [first, last] = raster_index.equal_range(old.hash);
      for (auto it = first; it != last; ++it) {
        if (&*it->second == &old) {
          raster_index.erase(it);
          break;
        }
      }
      raster_bytes -= old.before.size() + old.after.size() + old.key.text.size();
      rasters.pop_back();
    }
    raster_bytes += bytes;
    const uint64_t hash = entry.hash;
    rasters.push_front(std::move(entry));
    raster_index.emplace(hash, rasters.begin());
  }
};

TextSystem::TextSystem(std::unique_ptr<draw::TextBackend> backend)
    : backend_(std::move(backend)), caches_(std::make_unique<Caches>()) {}
// Defined here because destroying caches_ needs the complete Caches, which the header only
// declares.
TextSystem::~TextSystem() = default;

kavelune::Result<std::unique_ptr<TextSystem>> TextSystem::create() {
  auto engine = draw::TextEngine::create(14);
  if (!engine) return std::unexpected(engine.error());
  auto text = std::make_unique<TextSystem>(std::move(*engine).release_backend());
  text->load_icon_font();
  return text;
}

bool TextSystem::load_icon_font() {
  auto loaded = backend_->load_private_font_data(icon_font_data(), std::string(kIconFontFamily));
  if (!loaded) {
    // Without it the marks are drawn as the characters they stand for, from the system's fonts.
    static std::once_flag logged;
    std::call_once(logged, [&] { kavelune::log::warn("tolvui", "[tolvui] 图标字体载入失败: {}", loaded.error().message); });
  }
  icon_font_ = loaded.has_value();
  // Cached sizes, breaks and pictures may hold marks laid out with other fonts.
  caches_->clear_all();
  return icon_font_;
}

void TextSystem::set_scale(float scale) {
  // The negated comparison lets NaN in here too: NaN keeps the present scale, while 0.05, 0 or a
  // negative value becomes 0.1. The divisions by scale_ rely on it not being zero.
  if (!(scale >= 0.1f)) scale = std::isnan(scale) ? scale_ : 0.1f;
  if (std::bit_cast<uint32_t>(scale) != std::bit_cast<uint32_t>(scale_)) caches_->clear_all();
  scale_ = scale;
}

TextExtent TextSystem::measure(std::string_view text, const TextStyle& style, bool wrap, int32_t max_width) {
  if (text.empty()) return {0, ceil_i32(line_size(style))};
  // An unwrapped text gets width 0 whatever was passed, so calls that differ only in that unused
  // argument share an entry.
  text_cache::TextKey key{std::string(text), style, wrap, wrap ? max_width : 0, std::bit_cast<uint32_t>(scale_)};
  if (auto it = caches_->measures.find(key); it != caches_->measures.end()) return it->second;
  // The backend works in device pixels: 100 logical at scale 1.25 is a limit of 125, and a
  // returned width of 76 becomes ceil(60.8) = 61.
  const float limit = wrap ? float(max_width) * scale_ : std::numeric_limits<float>::infinity();
  const auto got = backend_->measure_wrapped(text, device_style(style, scale_), limit);
  if (!got) return {0, ceil_i32(style.size)};
  const TextExtent extent{ceil_i32(double(got->width) / scale_), ceil_i32(double(got->height) / scale_)};
  // Emptied before the insert, so the map never holds more than 4096: the 4097th text leaves just
  // its own entry.
  if (caches_->measures.size() >= kCacheLimit) caches_->measures.clear();
  caches_->measures.emplace(std::move(key), extent);
  return extent;
}

TextBaseline TextSystem::baseline(std::string_view text, const TextStyle& style) {
  const float l = line_size(style);
  const TextBaseline estimate{0.8f * l, 0.2f * l};
  if (text.empty()) return estimate;
  text_cache::TextKey key{std::string(text), style, false, 0, std::bit_cast<uint32_t>(scale_)};
  if (auto it = caches_->baselines.find(key); it != caches_->baselines.end()) return it->second;
  const auto got = backend_->first_baseline(text, device_style(style, scale_));
  // Written so that NaN metrics fail as well as zero ones. The estimate is not cached, so the next
  // call asks the backend again.
  if (!got || !(got->ascent + got->descent > 0)) return estimate;
  const TextBaseline b{got->ascent / scale_, got->descent / scale_};
  if (caches_->baselines.size() >= kCacheLimit) caches_->baselines.clear();
  caches_->baselines.emplace(std::move(key), b);
  return b;
}

const std::vector<draw::WrappedLine>* TextSystem::lines(std::string_view text, const TextStyle& style,
                                                        const IntRect& box) {
  const double s = scale_;
  // The left edge is rounded down and the right edge up to cover whole device pixels: x 10, w 51
  // at scale 1.25 runs from 12.5 to 76.25, taken as 12 to 77, so 65. The wrap width can thus
  // change with the box's position.
  const int32_t lw = std::max(0, ceil_i32((double(box.x) + box.w) * s) - round_i32(std::floor(box.x * s)));
  text_cache::TextKey key{std::string(text), style, true, lw, std::bit_cast<uint32_t>(scale_)};
  auto it = caches_->lines.find(key);
  if (it == caches_->lines.end()) {
    auto lines = draw::wrap_text_lines(*backend_, text, device_style(style, scale_), float(lw));
    if (!lines) return nullptr;
    if (caches_->lines.size() >= kCacheLimit) caches_->lines.clear();
    it = caches_->lines.emplace(std::move(key), std::move(*lines)).first;
  }
  // Points into the map. Inserting other texts does not move it, but emptying the map ends its
  // life: a later lines() miss at the limit, a new scale or load_icon_font.
  return &it->second;
}

void TextSystem::draw(draw::PixelBuffer& target, std::string_view text, const IntRect& box, uint32_t colour,
                      TextAlign align, const TextStyle& style, const std::optional<IntRect>& clip) {
  if (text.empty() || box.w < 1 || box.h < 1 || !target.usable() || draw::alpha_of(colour) == 0) return;
  const IntRect R = snap_to_device(box, scale_);
  std::optional<IntRect> C;
  if (clip) C = snap_to_device(*clip, scale_);
  const draw::TextStyle ds = device_style(style, scale_);
  const std::vector<draw::WrappedLine>* wrapped = this->lines(text, style, box);
  if (!wrapped) return;
  const auto& lines = *wrapped;
  int64_t th = 0;
  for (const auto& l : lines) th += std::max(1, ceil_i32(l.height));
  const int64_t PW = target.width, PH = target.height;
  // Spare height is halved: a box of 50 with lines totalling 40 starts 5 down. For a taller block
  // it is held at 0, so the text starts at the box's top.
  int64_t y = int64_t{R.y} + std::max<int64_t>(int64_t{R.h} - th, 0) / 2;
  // The backend draws at full strength, 0x80FF0000 going in as 0xFFFF0000; the colour's own alpha
  // is left to the merge.
  const draw::Color opaque = (colour & 0x00FFFFFFu) | 0xFF000000u;
  const draw::Color contrast = draw::contrast_fill(colour);
  draw::PixelBuffer& scratch = caches_->scratch;
  draw::PixelBuffer& fill = caches_->fill;
  for (const auto& line : lines) {
    const int64_t lh = std::max(1, ceil_i32(line.height));
    const int64_t tw = std::max(1, ceil_i32(line.width));
    int64_t x0 = R.x;
    if (align == TextAlign::Center) x0 += (R.w - tw) / 2;
    if (align == TextAlign::End) x0 += R.w - tw;
    // Two pixels either side for glyphs that reach past their advance.
    int64_t left = std::max<int64_t>(x0 - 2, 0), right = std::min<int64_t>(PW, x0 + tw + 2);
    int64_t top = std::max<int64_t>(y, 0), bottom = std::min<int64_t>(PH, y + lh);
    // The clip narrows the region but leaves x0 and y alone, so glyphs keep their place and are
    // cut: x0 4 with a clip from 10 gives left 10 and dx -6.
    if (C) {
      left = std::max<int64_t>(left, C->x);
      right = std::min<int64_t>(right, int64_t{C->x} + C->w);
      top = std::max<int64_t>(top, C->y);
      bottom = std::min<int64_t>(bottom, int64_t{C->y} + C->h);
    }
    if (left < right && top < bottom && !line.text.empty()) {
      const uint32_t w = uint32_t(right - left), h = uint32_t(bottom - top);
      // The key holds offsets, not left and top, so a line that moved is still found if the pixels
      // under it are the same.
      text_cache::RasterKey rkey{line.text, ds, colour, int32_t(x0 - left), int32_t(y - top), w, h};
      const uint64_t hash = raster_hash(rkey);
      const text_cache::RasterEntry* hit = caches_->find_raster(rkey, hash, target, uint32_t(left), uint32_t(top));
      if (hit) {
        paste_region(target, uint32_t(left), uint32_t(top), w, h, hit->after);
      } else {
        scratch.width = w;
        scratch.height = h;
        scratch.pixels.resize(size_t{w} * h * 4);
        for (uint32_t r = 0; r < h; ++r) {
          for (uint32_t c = 0; c < w; ++c) {
            const uint8_t* p = target.at(uint32_t(left + c), uint32_t(top + r));
            uint8_t* q = scratch.at(c, r);
            // Any pixel that is not fully opaque, even a half transparent one, is replaced by the
            // contrast colour, so the backend draws on an opaque picture throughout.
            if (p[3] == 255) {
              q[0] = p[0], q[1] = p[1], q[2] = p[2];
            } else {
              q[0] = draw::blue_of(contrast), q[1] = draw::green_of(contrast), q[2] = draw::red_of(contrast);
            }
            q[3] = 255;
          }
        }
        fill.width = w;
        fill.height = h;
        // The background without the text, so the merge gets each pixel both with the text and
        // without it.
        fill.pixels.assign(scratch.pixels.begin(), scratch.pixels.end());
        // If the backend fails, the target is untouched and nothing is cached; the remaining lines
        // are still tried.
        if (backend_->draw(scratch, float(x0 - left), float(y - top), line.text, ds, opaque)) {
          text_cache::RasterEntry entry{std::move(rkey), hash, {}, {}};
          // Must come before the merge, which writes into the target. It takes the target's own
          // pixels, alpha included, not the background made up in scratch.
          copy_region(target, uint32_t(left), uint32_t(top), w, h, entry.before);
          for (uint32_t r = 0; r < h; ++r) {
            for (uint32_t c = 0; c < w; ++c) {
              draw::merge_rendered_pixel_over(target.at(uint32_t(left + c), uint32_t(top + r)), scratch.at(c, r),
                                              fill.at(c, r), colour);
            }
          }
          copy_region(target, uint32_t(left), uint32_t(top), w, h, entry.after);
          caches_->add_raster(std::move(entry));
        }
      }
    }
    y += lh;
    // y only grows, so no later line can touch the target.
    if (y >= PH) break;
  }
}

size_t TextSystem::measure_cache_size() const { return caches_->measures.size(); }
size_t TextSystem::baseline_cache_size() const { return caches_->baselines.size(); }
size_t TextSystem::raster_cache_bytes() const { return caches_->raster_bytes; }

}  // namespace tolvui
