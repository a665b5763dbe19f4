// kavelune/ui/draw/text_engine.h: measuring text and drawing it into a PixelBuffer.
//
// One engine per owner (a window, the icon renderer); never shared between threads. The engine
// caches measurements by the whole key (text, size, weight, family), so two different texts can
// never share an entry. Glyphs are drawn onto an opaque copy of the buffer and merged back, so
// text shows only where the buffer is already covered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/ui/draw/pixel_buffer.h"

namespace kavelune::ui::draw {

struct TextStyle {
  std::optional<std::string> family;  // absent or blank: the engine's default family
  float size = 0;                     // pixels
  int32_t weight = 0;                 // 0 and 400 are the regular weight, 700 bold
  bool italic = false;
  std::optional<float> line_height;   // a multiple of `size`: uniform line spacing when set
  // A family the system does not know is resolved once to the family its font fallback picks
  // for the name (else left to the layout's own fallback, as the service's windows have it).
  bool resolve_family = false;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct TextSize {
  float width = 0;
  float height = 0;
  friend bool operator==(const TextSize&, const TextSize&) = default;
};

// The family the system's default names; used when no family is set.
inline constexpr std::string_view kDefaultFontFamily = "Microsoft YaHei UI";
// The private collection's family when the caller names none.
inline constexpr std::string_view kDefaultPrivateFamily = "黑体字根";

// What a platform (or a test) supplies: shaping, fallback and glyph rendering.
class TextBackend {
 public:
  virtual ~TextBackend() = default;
  // Width including trailing white space and line height; none when the text cannot be laid out.
  virtual std::optional<TextSize> measure(std::string_view text, const TextStyle& style) = 0;
  // Draws with the top-left of the layout at (x, y). Called only with a usable buffer and a
  // non-empty text.
  virtual Result<void> draw(PixelBuffer& buffer, float x, float y, std::string_view text,
                            const TextStyle& style, Color color) = 0;
  // Laid out at most `max_width` wide (infinity: lines break only at line breaks): the widest
  // line including trailing white space, and the lines' total height. The default breaks
  // greedily over `measure`, after spaces and around CJK characters, and inside a word only
  // when the word alone is too wide.
  virtual std::optional<TextSize> measure_wrapped(std::string_view text, const TextStyle& style,
                                                  float max_width);
  // The distance from the layout's top to the first line's baseline and from there to the
  // line's bottom; none when the text cannot be laid out. The default puts the baseline at
  // 0.8 of the first line.
  struct Baseline {
    float ascent = 0, descent = 0;
  };
  virtual std::optional<Baseline> first_baseline(std::string_view text, const TextStyle& style);
  // Radical glyphs in the private-use areas come from this font file from now on.
  virtual Result<void> load_private_font(const std::string& path, const std::string& family) = 0;
  // The same from a font's bytes in memory (a font the program makes at run time); the
  // backend keeps the bytes. The default refuses.
  virtual Result<void> load_private_font_data(std::shared_ptr<const std::vector<uint8_t>> data,
                                              const std::string& family);
  // Never blank; the engine maps a blank name to kDefaultFontFamily first.
  virtual void set_font_family(const std::string& family) = 0;
  // The family text really comes from, after any fallback.
  virtual std::string font_family() const = 0;
};

struct WrappedLine {
  std::string text;
  float width = 0, height = 0;
};
// The default line breaking of measure_wrapped, line by line (for drawing wrapped text).
std::optional<std::vector<WrappedLine>> wrap_text_lines(TextBackend& backend, std::string_view text,
                                                        const TextStyle& style, float max_width);

class TextEngine {
 public:
  // The platform's engine: DirectWrite on Windows, FreeType and HarfBuzz elsewhere.
  static Result<TextEngine> create(float base_size);
  // An engine over any backend (the fake one in tests).
  TextEngine(std::unique_ptr<TextBackend> backend, float base_size);
  TextEngine(TextEngine&&) noexcept;
  TextEngine& operator=(TextEngine&&) noexcept;
  ~TextEngine();

  // Empty text: (0, 1.2 x size), not cached. A text that cannot be laid out is estimated at
  // 0.6 x size per character and 1.2 x size high, not cached. Never fails.
  TextSize measure_text(std::string_view text, const TextStyle& style);
  // Nothing for an empty buffer or text; "buffer too small" when the bytes do not cover the
  // buffer's size.
  Result<void> draw_text(PixelBuffer& buffer, float x, float y, std::string_view text,
                         const TextStyle& style, Color color);
  // An empty family name gives kDefaultPrivateFamily. Empties the measure cache on success.
  Result<void> load_private_font(const std::string& path, const std::string& family);
  // Blank selects kDefaultFontFamily. Empties the measure cache.
  void set_font_family(std::string_view name);
  std::string font_family() const;
  // The backend, for an owner that keeps caches of its own (the uninstaller's toolkit).
  std::unique_ptr<TextBackend> release_backend() && { return std::move(backend_); }

  // The size of text whose box names none; set by the owner (theme font size x scale).
  float base_size() const { return base_size_; }
  void set_base_size(float size) { base_size_ = size; }

  // The cache holds at most this many measurements; the next one empties it first.
  static constexpr size_t kMeasureCacheLimit = 4096;
  size_t measure_cache_size() const;

 private:
  struct MeasureCache;
  std::unique_ptr<TextBackend> backend_;
  std::unique_ptr<MeasureCache> cache_;
  float base_size_ = 18;
};

// Blends one glyph coverage byte into a premultiplied pixel the way drawn text merges: the text
// colour (alpha `a`) goes over the pixel taken as opaque, and the result is scaled back by the
// pixel's own alpha, so text never shows over transparent pixels. Backends share it.
void merge_text_pixel(uint8_t* bgra, uint8_t coverage, Color color);
// The same merge from a pixel `rendered` (B, G, R) of an opaque render target that held the
// pixel's colour before the text was drawn: an unchanged pixel stays as it is.
void merge_rendered_pixel(uint8_t* bgra, const uint8_t* rendered, Color color);
// The merge for a pixel that may not be opaque: `rendered` (B, G, R) is the glyph drawn in the
// text colour onto `fill` (B, G, R), the colour the render target was pre-filled with. Onto an
// opaque pixel each channel blends with its own coverage; onto any other pixel the channels'
// coverages are averaged into one and the text goes over it, so text shows over transparency.
void merge_rendered_pixel_over(uint8_t* bgra, const uint8_t* rendered, const uint8_t* fill, Color color);
// The colour to pre-fill under a pixel that is not opaque: each channel 0 where the text's is
// 128 or more, else 255, so any glyph changes it.
Color contrast_fill(Color text);

}  // namespace kavelune::ui::draw
