// tolvui/text/text_system.h: a window's text measurement, over the service's text backends
// (DirectWrite on Windows, FreeType and HarfBuzz natively). Sizes are logical pixels; the
// window's scale is applied inside. Measurements and baselines are cached by their whole key
// and the caches are emptied whole when they pass 4096 entries. Drawn lines are kept with the
// pixels they were drawn over, so drawing one again over the same pixels costs a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::ui::draw {
class TextBackend;
struct PixelBuffer;
struct WrappedLine;
}

namespace tolvui {

inline constexpr std::string_view kDefaultFamily = "Microsoft YaHei UI";

struct TextStyle {
  std::optional<float> line_height;  // a multiple of `size`
  std::optional<std::string> family;  // none: kDefaultFamily
  float size = 14;
  uint16_t weight = 400;
  bool italic = false;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

enum class TextAlign : uint8_t { Start = 0, Center = 1, End = 2 };

struct IntRect;

struct TextExtent {
  int32_t width = 0, height = 0;
  friend bool operator==(const TextExtent&, const TextExtent&) = default;
};

struct TextBaseline {
  float ascent = 0, descent = 0;
  friend bool operator==(const TextBaseline&, const TextBaseline&) = default;
};

class TextSystem {
 public:
  // The platform's backend. The native one cannot fail.
  static kavelune::Result<std::unique_ptr<TextSystem>> create();
  // Any backend (the fixed-metric fake in tests).
  explicit TextSystem(std::unique_ptr<kavelune::ui::draw::TextBackend> backend);
  ~TextSystem();
  TextSystem(const TextSystem&) = delete;
  TextSystem& operator=(const TextSystem&) = delete;

  // At least 0.1; a change empties both caches.
  void set_scale(float scale);
  float scale() const { return scale_; }

  // Width including trailing white space and height, rounded up. Wrapped at `max_width` when
  // `wrap`. An empty text is (0, ceil(line size)); a text that cannot be laid out (0, ceil(size)),
  // neither cached.
  TextExtent measure(std::string_view text, const TextStyle& style, bool wrap, int32_t max_width);
  // Ascent and descent of the first line; (0.8, 0.2) x line size when unknown.
  TextBaseline baseline(std::string_view text, const TextStyle& style);

  // Draws into `target`, whose pixel (0, 0) is logical (0, 0): wrapped at the box's width, each
  // line aligned in the box, the block centred vertically (from the top when taller), cut at
  // the clip. Text shows over transparent pixels too (a layer, a cleared region).
  void draw(kavelune::ui::draw::PixelBuffer& target, std::string_view text, const IntRect& box,
            uint32_t colour, TextAlign align, const TextStyle& style, const std::optional<IntRect>& clip);

  // The lines draw() breaks `text` into in `box`, each with its width and height in device
  // pixels; none when it cannot be laid out. The Direct2D canvas draws these lines, so that a
  // text breaks where it does in software and a window does not re-wrap when it changes renderer.
  const std::vector<kavelune::ui::draw::WrappedLine>* lines(std::string_view text, const TextStyle& style,
                                                            const IntRect& box);

  // Hands the run's icon font (tolvui/text/icon_font.h) to the backend, which then draws
  // private-use characters from it; `create` does so. False when the backend refused it.
  bool load_icon_font();
  bool has_icon_font() const { return icon_font_; }

  static constexpr size_t kCacheLimit = 4096;
  // Drawn lines, the least recently used dropped first; a line whose pixels would take more
  // than an eighth of it is not kept.
  static constexpr size_t kRasterCacheBytes = size_t{8} << 20;
  size_t measure_cache_size() const;
  size_t baseline_cache_size() const;
  size_t raster_cache_bytes() const;
  kavelune::ui::draw::TextBackend& backend() { return *backend_; }

 private:
  struct Caches;
  std::unique_ptr<kavelune::ui::draw::TextBackend> backend_;
  std::unique_ptr<Caches> caches_;
  float scale_ = 1;
  bool icon_font_ = false;
};

}  // namespace tolvui
