/*
 * Breaks text into lines, measures it through a backend, and blends finished glyphs into
 * premultiplied BGRA pixels. Wrapping cuts the text into pieces, fills lines greedily and sums
 * them for measure_wrapped; it asks the backend directly, so none of its measurements pass through
 * the engine's cache. TextEngine stands in front of one backend: it remembers sizes, checks the
 * buffer before drawing, and drops its remembered sizes when the fonts change. The pixel functions
 * at the end hold no state; contrast_fill picks the background from which
 * merge_rendered_pixel_over can work out a glyph's coverage.
 */
#include "kavelune/ui/draw/text_engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kavelune/base/text_hash.h"
#include "kavelune/base/utf8.h"

namespace kavelune::ui::draw {
namespace {

bool blank(std::string_view s) {
  return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

bool breaks_around(char32_t c) {
  // CJK ideographs, kana, hangul, full-width forms and CJK punctuation: a line may break on
  // either side of each.
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// The text cut where a line may break: each piece ends after a space or a line break, or
// around a CJK character.
std::vector<std::u32string> break_pieces(const std::u32string& text) {
  // "ab 中c" gives "ab ", "中" and "c": a piece keeps its trailing space or line break, and looking
  // one character ahead closes a word before a CJK character.
  std::vector<std::u32string> pieces;
  std::u32string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (breaks_around(c) && !cur.empty()) {
      pieces.push_back(std::move(cur));
      cur.clear();
    }
    cur.push_back(c);
    const bool next_cjk = i + 1 < text.size() && breaks_around(text[i + 1]);
    if (c == U' ' || c == U'\n' || breaks_around(c) || next_cjk) {
      pieces.push_back(std::move(cur));
      cur.clear();
    }
  }
  if (!cur.empty()) pieces.push_back(std::move(cur));
  return pieces;
}

}  // namespace

std::optional<TextSize> TextBackend::measure_wrapped(std::string_view text, const TextStyle& style,
                                                     float max_width) {
  // With no width to keep and no line break there is a single line, so one measurement is enough;
  // only its height may need replacing by the uniform spacing.
  if (!std::isfinite(max_width) && text.find('\n') == std::string_view::npos) {
    std::optional<TextSize> one = measure(text, style);
    if (one && style.line_height) one->height = style.size * *style.line_height;
    return one;
  }
  const auto lines = wrap_text_lines(*this, text, style, max_width);
  if (!lines) return std::nullopt;
  TextSize out;
  for (const WrappedLine& l : *lines) {
    out.width = std::max(out.width, l.width);
    out.height += l.height;
  }
  return out;
}

// There is at least one line in the result, even for empty text, and a text ending in a line break
// yields a last empty line. Failing to measure a piece, or a character of a word being split,
// gives up the whole result; later failures fall back to estimates.
std::optional<std::vector<WrappedLine>> wrap_text_lines(TextBackend& backend, std::string_view text,
                                                        const TextStyle& style, float max_width) {
  const auto width_of = [&](const std::u32string& s) -> std::optional<TextSize> {
    return backend.measure(encode_utf8(s), style);
  };
  std::vector<std::u32string> lines(1);
  std::vector<float> widths(1, 0.0f);
  const auto new_line = [&] {
    lines.emplace_back();
    widths.push_back(0);
  };
  for (std::u32string& piece : break_pieces(decode_utf8(text))) {
    const bool hard_break = !piece.empty() && piece.back() == U'\n';
    if (hard_break) piece.pop_back();
    // The run of a blank line is empty: backends measure no empty text, and it takes no room.
    std::optional<TextSize> w = piece.empty() ? std::optional<TextSize>(TextSize{0, 0}) : width_of(piece);
    if (!w) return std::nullopt;
    if (!lines.back().empty() && widths.back() + w->width > max_width) {
      // Trailing spaces hang past the width, as DirectWrite lets them.
      const float bare = width_of(std::u32string(piece.begin(), std::find(piece.begin(), piece.end(), U' '))).value_or(*w).width;
      // At a limit of 100, a line of 70 takes "word " measuring 35 when the bare word is 30: 70 +
      // 30 fits, and the line is recorded as 105 wide. A line's width can therefore exceed the
      // limit.
      if (widths.back() + bare > max_width) new_line();
    }
    if (lines.back().empty() && w->width > max_width && piece.size() > 1) {
      // A word wider than a whole line breaks between its characters.
      for (const char32_t c : piece) {
        const std::optional<TextSize> cw = width_of(std::u32string(1, c));
        if (!cw) return std::nullopt;
        // With characters 10 wide and a limit of 25, "abcde" becomes "ab", "cd", "e". The check
        // for an empty line lets a character wider than the limit stand alone instead of leaving a
        // blank line before it.
        if (!lines.back().empty() && widths.back() + cw->width > max_width && c != U' ') new_line();
        lines.back().push_back(c);
        widths.back() = width_of(lines.back()).value_or(*cw).width;
      }
    } else {
      lines.back() += piece;
      // The whole line is measured again rather than adding widths, since shaping across the join
      // (kerning, ligatures) can change the total.
      widths.back() = width_of(lines.back()).value_or(*w).width;
    }
    if (hard_break) new_line();
  }
  std::vector<WrappedLine> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    float h;
    if (style.line_height) {
      h = style.size * *style.line_height;
    } else {
      // An empty line has nothing to measure, so sample letters lend it a height; its width stays
      // 0.
      const std::optional<TextSize> line = width_of(lines[i].empty() ? U"Ay" : lines[i]);
      h = line ? line->height : style.size * 1.2f;
    }
    out.push_back({encode_utf8(lines[i]), widths[i], h});
  }
  return out;
}

// Only the text before the first line break counts, and it is not wrapped. At size 20 with
// line_height 1.5 the line is 30 high: ascent 24, descent 6.
std::optional<TextBackend::Baseline> TextBackend::first_baseline(std::string_view text,
                                                                  const TextStyle& style) {
  const std::optional<TextSize> size = measure(text.substr(0, text.find('\n')), style);
  if (!size) return std::nullopt;
  const float line = style.line_height ? style.size * *style.line_height : size->height;
  return Baseline{0.8f * line, 0.2f * line};
}

// Its key types are nested here, not in the anonymous namespace: the header names this type, so
// what it holds cannot be local to this file.
struct TextEngine::MeasureCache {
  // The whole measuring key: a hash only picks the bucket, equality compares every field.
  struct MeasureKey {
    std::string text;
    // The float's bit pattern, so that equality is exact and even a NaN size matches itself.
    uint32_t size_bits = 0;
    int32_t weight = 0;
    std::optional<std::string> family;
    friend bool operator==(const MeasureKey&, const MeasureKey&) = default;
  };

  struct MeasureKeyHash {
    size_t operator()(const MeasureKey& k) const {
      uint64_t h = text_hash(k.text, k.size_bits);
      // The weight is shifted by one to leave the lowest bit for whether a family is set, so an
      // absent family and an empty one get different seeds.
      h = text_hash(k.family ? *k.family : std::string_view{}, h ^ (uint64_t(uint32_t(k.weight)) << 1) ^
                                                                (k.family ? 1u : 0u));
      return static_cast<size_t>(h);
    }
  };

  std::unordered_map<MeasureKey, TextSize, MeasureKeyHash> entries;
};

TextEngine::TextEngine(std::unique_ptr<TextBackend> backend, float base_size)
    : backend_(std::move(backend)), cache_(std::make_unique<MeasureCache>()), base_size_(base_size) {}
// The moves and the destructor are defaulted here, where MeasureCache is complete, because
// unique_ptr needs the full type to delete it. A moved-from engine has neither backend nor cache
// and must be assigned again before it measures or draws.
TextEngine::TextEngine(TextEngine&&) noexcept = default;
TextEngine& TextEngine::operator=(TextEngine&&) noexcept = default;
TextEngine::~TextEngine() = default;

TextSize TextEngine::measure_text(std::string_view text, const TextStyle& style) {
  if (text.empty()) return {0, 1.2f * style.size};
  MeasureCache::MeasureKey key{std::string(text), std::bit_cast<uint32_t>(style.size), style.weight, style.family};
  if (auto it = cache_->entries.find(key); it != cache_->entries.end()) return it->second;
  const std::optional<TextSize> got = backend_->measure(text, style);
  // The estimate is returned without being stored, so the next call asks the backend again.
  if (!got) {
    const float chars = static_cast<float>(decode_utf8(text).size());
    return {chars * style.size * 0.6f, style.size * 1.2f};
  }
  TextSize size = *got;
  // Written as a negation so that NaN is replaced along with zero and negative heights.
  if (!(size.height > 0)) size.height = 1.2f * style.size;
  if (cache_->entries.size() >= kMeasureCacheLimit) cache_->entries.clear();
  cache_->entries.emplace(std::move(key), size);
  return size;
}

Result<void> TextEngine::draw_text(PixelBuffer& buffer, float x, float y, std::string_view text,
                                   const TextStyle& style, Color color) {
  if (buffer.width == 0 || buffer.height == 0 || text.empty()) return {};
  // Below 2^29 pixels a row's bytes (width x 4) fit a signed 32-bit integer. Widening to size_t
  // comes before the multiplication, so the byte count is not computed in 32 bits.
  if (buffer.width >= (1u << 29) || buffer.pixels.size() < size_t{buffer.width} * buffer.height * 4) {
    return fail("buffer too small");
  }
  return backend_->draw(buffer, x, y, text, style, color);
}

Result<void> TextBackend::load_private_font_data(std::shared_ptr<const std::vector<uint8_t>>, const std::string& family) {
  return fail("this text backend loads no font from memory ({})", family);
}

Result<void> TextEngine::load_private_font(const std::string& path, const std::string& family) {
  auto loaded = backend_->load_private_font(
      path, family.empty() ? std::string(kDefaultPrivateFamily) : family);
  // Sizes stored earlier may come from other glyphs, and the key does not say which private font
  // was loaded.
  if (loaded) cache_->entries.clear();
  return loaded;
}

void TextEngine::set_font_family(std::string_view name) {
  backend_->set_font_family(blank(name) ? std::string(kDefaultFontFamily) : std::string(name));
  // A style without a family is keyed as having none, so its entries would otherwise keep the
  // previous family's sizes.
  cache_->entries.clear();
}

std::string TextEngine::font_family() const { return backend_->font_family(); }

size_t TextEngine::measure_cache_size() const { return cache_->entries.size(); }

void merge_rendered_pixel(uint8_t* bgra, const uint8_t* rendered, Color color) {
  // Without this return an untouched translucent pixel would darken: colour 64 at alpha 128 would
  // be scaled to 64 x 128 / 255 = 32.
  if (rendered[0] == bgra[0] && rendered[1] == bgra[1] && rendered[2] == bgra[2]) return;
  const unsigned a = alpha_of(color), D = bgra[3];
  for (int k = 0; k < 3; ++k) {
    const unsigned r = rendered[k], o = bgra[k];
    // The blend is at most 255, so scaling by D keeps each colour within the pixel's alpha, which
    // itself is not changed. Opaque white text over alpha 128 gives 255 x 128 / 255 = 128.
    bgra[k] = static_cast<uint8_t>(((a * r + (255 - a) * o) / 255) * D / 255);
  }
}

void merge_text_pixel(uint8_t* bgra, uint8_t coverage, Color color) {
  if (coverage == 0) return;
  // The glyph over the pixel taken as opaque, as an opaque render target holds it.
  const unsigned text[3] = {blue_of(color), green_of(color), red_of(color)};
  uint8_t rendered[3];
  for (int k = 0; k < 3; ++k) {
    // Adding 127 rounds to nearest: text 101 over 0 at coverage 128 gives 51, where plain division
    // gives 50. The colour's alpha is left to merge_rendered_pixel, so it is applied once.
    rendered[k] = static_cast<uint8_t>((text[k] * coverage + bgra[k] * (255u - coverage) + 127) / 255);
  }
  merge_rendered_pixel(bgra, rendered, color);
}

// Each channel ends up at least 128 away from the text's (127 gets 255, 128 gets 0), so the
// coverage division below has a divisor that is neither zero nor small.
Color contrast_fill(Color text) {
  const auto c = [](uint8_t v) { return uint8_t(v >= 128 ? 0 : 255); };
  return rgba(c(red_of(text)), c(green_of(text)), c(blue_of(text)), 255);
}

void merge_rendered_pixel_over(uint8_t* bgra, const uint8_t* rendered, const uint8_t* fill, Color color) {
  if (rendered[0] == fill[0] && rendered[1] == fill[1] && rendered[2] == fill[2]) return;
  const int a = alpha_of(color);
  const int t[3] = {blue_of(color), green_of(color), red_of(color)};
  uint8_t out[4];
  if (bgra[3] == 255) {
    // `rendered` already contains what lay under the glyph, so here `fill` has to be the pixel's
    // own colour; any other fill would show through at the glyph's edges.
    for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>((a * rendered[k] + (255 - a) * bgra[k]) / 255);
    out[3] = 255;
  } else {
    int sum = 0;
    for (int k = 0; k < 3; ++k) {
      int ck = 0;
      // Undoes the glyph's blend onto the fill: text 30 on fill 255 rendered as 165 gives -90 x
      // 255 / -225 = 102. With text alpha 128 that channel adds 51 to the sum. A channel where
      // text and fill are equal reveals nothing and counts as 0.
      if (t[k] != fill[k]) ck = std::clamp((int(rendered[k]) - fill[k]) * 255 / (t[k] - fill[k]), 0, 255);
      sum += a * ck / 255;
    }
    const int c = sum / 3;
    // The text colour premultiplied by its coverage over the pixel as it is (premultiplied).
    for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>((c * t[k] + (255 - c) * bgra[k]) / 255);
    out[3] = static_cast<uint8_t>(std::min(c + bgra[3] * (255 - c) / 255, 255));
  }
  // Premultiplied colour may not exceed alpha. The result breaks this only if the pixel did so
  // before, and such a pixel is left as it was; working in `out` makes that possible.
  if (out[0] > out[3] || out[1] > out[3] || out[2] > out[3]) return;
  std::copy(out, out + 4, bgra);
}

}  // namespace kavelune::ui::draw
