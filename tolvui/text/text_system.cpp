#include "tolvui/text/text_system.h"

#include <bit>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "kavelune/base/siphash.h"
#include "kavelune/ui/draw/text_engine.h"
#include "tolvui/geometry.h"

namespace tolvui {
namespace {

namespace draw = kavelune::ui::draw;

// The whole key: the hash picks the bucket, equality compares every field, so two texts that
// share a hash never share an entry.
struct TextKey {
  std::string text;
  TextStyle style;
  bool wrap = false;
  int32_t max_width = 0;
  uint32_t scale_bits = 0;
  bool operator==(const TextKey& o) const {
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

float line_size(const TextStyle& s) { return s.line_height ? s.size * *s.line_height : s.size; }

draw::TextStyle device_style(const TextStyle& s, float scale) {
  draw::TextStyle d;
  // The default family goes as none, so the backend's own stand-in for it (Noto Sans CJK SC
  // where the system lacks it) serves, as it does for the service.
  if (s.family && *s.family != kDefaultFamily) d.family = s.family;
  d.size = s.size * scale;
  d.weight = s.weight;
  d.italic = s.italic;
  d.resolve_family = true;
  d.line_height = s.line_height;
  return d;
}

}  // namespace

struct TextSystem::Caches {
  std::unordered_map<TextKey, TextExtent, TextKeyHash> measures;
  std::unordered_map<TextKey, TextBaseline, TextKeyHash> baselines;
};

TextSystem::TextSystem(std::unique_ptr<draw::TextBackend> backend)
    : backend_(std::move(backend)), caches_(std::make_unique<Caches>()) {}
TextSystem::~TextSystem() = default;

kavelune::Result<std::unique_ptr<TextSystem>> TextSystem::create() {
  auto engine = draw::TextEngine::create(14);
  if (!engine) return std::unexpected(engine.error());
  return std::make_unique<TextSystem>(std::move(*engine).release_backend());
}

void TextSystem::set_scale(float scale) {
  if (!(scale >= 0.1f)) scale = std::isnan(scale) ? scale_ : 0.1f;
  if (std::bit_cast<uint32_t>(scale) != std::bit_cast<uint32_t>(scale_)) {
    caches_->measures.clear();
    caches_->baselines.clear();
  }
  scale_ = scale;
}

TextExtent TextSystem::measure(std::string_view text, const TextStyle& style, bool wrap, int32_t max_width) {
  if (text.empty()) return {0, ceil_i32(line_size(style))};
  TextKey key{std::string(text), style, wrap, wrap ? max_width : 0, std::bit_cast<uint32_t>(scale_)};
  if (auto it = caches_->measures.find(key); it != caches_->measures.end()) return it->second;
  const float limit = wrap ? float(max_width) * scale_ : std::numeric_limits<float>::infinity();
  const auto got = backend_->measure_wrapped(text, device_style(style, scale_), limit);
  if (!got) return {0, ceil_i32(style.size)};
  const TextExtent extent{ceil_i32(double(got->width) / scale_), ceil_i32(double(got->height) / scale_)};
  if (caches_->measures.size() >= kCacheLimit) caches_->measures.clear();
  caches_->measures.emplace(std::move(key), extent);
  return extent;
}

TextBaseline TextSystem::baseline(std::string_view text, const TextStyle& style) {
  const float l = line_size(style);
  const TextBaseline estimate{0.8f * l, 0.2f * l};
  if (text.empty()) return estimate;
  TextKey key{std::string(text), style, false, 0, std::bit_cast<uint32_t>(scale_)};
  if (auto it = caches_->baselines.find(key); it != caches_->baselines.end()) return it->second;
  const auto got = backend_->first_baseline(text, device_style(style, scale_));
  if (!got || !(got->ascent + got->descent > 0)) return estimate;
  const TextBaseline b{got->ascent / scale_, got->descent / scale_};
  if (caches_->baselines.size() >= kCacheLimit) caches_->baselines.clear();
  caches_->baselines.emplace(std::move(key), b);
  return b;
}

size_t TextSystem::measure_cache_size() const { return caches_->measures.size(); }
size_t TextSystem::baseline_cache_size() const { return caches_->baselines.size(); }

}  // namespace tolvui
