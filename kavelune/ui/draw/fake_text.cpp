/*
 * Lays out and paints text by arithmetic alone, with no font behind it. Measuring and drawing go
 * through the same rounded size and the same per-character advance, so the pen in a drawing ends
 * where the measured width says. Family names and font files have no effect on either.
 */
#include "kavelune/ui/draw/fake_text.h"

#include <algorithm>
#include <cmath>

#include "kavelune/base/utf8.h"

namespace kavelune::ui::draw {
namespace {

// 13.4 gives 13; zero, negative and NaN sizes give 1, so heights and advances stay above zero.
float pixel_size(float size) { return std::max(1.0f, std::round(std::isnan(size) ? 1 : size)); }

float advance(char32_t c, float px) { return c < 0x80 ? px * 0.5f : px; }

class FakeBackend final : public TextBackend {
 public:
  explicit FakeBackend(FakeTextCounters* counters) : counters_(counters) {}

  std::optional<TextSize> measure(std::string_view text, const TextStyle& style) override {
    if (counters_) ++counters_->measures;
    return fake_text_size(text, style.size);
  }

  Result<void> draw(PixelBuffer& buffer, float x, float y, std::string_view text,
                    const TextStyle& style, Color color) override {
    if (counters_) ++counters_->draws;
    const float px = pixel_size(style.size);
    // The 0.8 cell sits centred in the 1.25 line, with 0.225 above and below: at size 40 and y 0
    // it covers rows 9 to 40 of 50.
    const float top = y + px * 0.225f, bottom = top + px * 0.8f;
    float pen = x;
    for (const char32_t c : decode_utf8(text)) {
      const float adv = advance(c, px);
      // At size 16 an ASCII letter advances 8 and fills 6; at 4 or below nothing of it is left to
      // fill.
      if (c != U' ') fill_cell(buffer, pen + 1, top, pen + adv - 1, bottom, color);
      pen += adv;
    }
    return {};
  }

  Result<void> load_private_font(const std::string& path, const std::string&) override {
    return fail("CreateFontFileReference: {}", path);
  }
  void set_font_family(const std::string& family) override { family_ = family; }
  std::string font_family() const override { return family_; }

 private:
  static void fill_cell(PixelBuffer& b, float x0, float y0, float x1, float y1, Color color) {
    // Clamping after rounding clips cells at the buffer's edges; one wholly outside gets an empty
    // range.
    const int64_t left = std::max<int64_t>(0, std::lround(x0));
    const int64_t right = std::min<int64_t>(b.width, std::lround(x1));
    const int64_t top = std::max<int64_t>(0, std::lround(y0));
    const int64_t bottom = std::min<int64_t>(b.height, std::lround(y1));
    for (int64_t yy = top; yy < bottom; ++yy) {
      for (int64_t xx = left; xx < right; ++xx) {
        merge_text_pixel(b.at(static_cast<uint32_t>(xx), static_cast<uint32_t>(yy)), 255, color);
      }
    }
  }

  FakeTextCounters* counters_;
  std::string family_{kDefaultFontFamily};
};

}  // namespace

TextSize fake_text_size(std::string_view text, float size) {
  const float px = pixel_size(size);
  float width = 0;
  for (const char32_t c : decode_utf8(text)) width += advance(c, px);
  return {width, px * 1.25f};
}

std::unique_ptr<TextBackend> make_fake_text_backend(FakeTextCounters* counters) {
  return std::make_unique<FakeBackend>(counters);
}

}  // namespace kavelune::ui::draw
