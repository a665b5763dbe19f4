#include "kavelune/ui/draw/text_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kavelune/base/log_capture.h"
#include "kavelune/ui/draw/fake_text.h"

namespace kavelune::ui::draw {
namespace {

// Sizes that tell every part of the key apart, so a cache that mixed two keys shows it.
class KeyEcho final : public TextBackend {
 public:
  explicit KeyEcho(int* calls) : calls_(calls) {}
  std::optional<TextSize> measure(std::string_view text, const TextStyle& s) override {
    ++*calls_;
    if (text == "unmeasurable") return std::nullopt;
    return TextSize{static_cast<float>(text.size()) + 1000 * (s.family ? s.family->size() + 1 : 0),
                    s.size + static_cast<float>(s.weight)};
  }
  Result<void> draw(PixelBuffer&, float, float, std::string_view, const TextStyle&, Color) override {
    return {};
  }
  Result<void> load_private_font(const std::string&, const std::string& family) override {
    family_ = family;
    return {};
  }
  void set_font_family(const std::string& f) override { family_ = f; }
  std::string font_family() const override { return family_; }

 private:
  int* calls_;
  std::string family_;
};

TEST(TextEngine, MeasureCacheKeepsEveryPartOfTheKeyApart) {
  int calls = 0;
  TextEngine engine(std::make_unique<KeyEcho>(&calls), 18);
  const TextStyle plain{std::nullopt, 20, 0};
  EXPECT_EQ(engine.measure_text("", plain), (TextSize{0, 24}));
  EXPECT_EQ(calls, 0);

  struct Case {
    std::string text;
    TextStyle style;
    TextSize want;
  };
  const std::vector<Case> cases = {
      {"ab", plain, {2, 20}},
      {"ab", {std::nullopt, 20.5f, 0}, {2, 20.5f}},
      {"ab", {std::nullopt, 20, 700}, {2, 720}},
      {"ab", {"", 20, 0}, {1002, 20}},  // an empty family is not an absent one
      {"ab", {"KaiTi", 20, 0}, {6002, 20}},
      {"abc", plain, {3, 20}},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) EXPECT_EQ(engine.measure_text(c.text, c.style), c.want) << c.text;
  }
  EXPECT_EQ(calls, static_cast<int>(cases.size()));
  EXPECT_EQ(engine.measure_cache_size(), cases.size());

  // No layout: an estimate, never cached.
  EXPECT_EQ(engine.measure_text("unmeasurable", plain), (TextSize{12 * 20 * 0.6f, 24}));
  EXPECT_EQ(engine.measure_cache_size(), cases.size());
}

TEST(TextEngine, FullCacheIsEmptiedBeforeTheNextEntryAndFamilyChangesEmptyIt) {
  int calls = 0;
  TextEngine engine(std::make_unique<KeyEcho>(&calls), 18);
  const TextStyle s{std::nullopt, 12, 0};
  for (size_t i = 0; i < TextEngine::kMeasureCacheLimit; ++i) engine.measure_text(std::to_string(i), s);
  EXPECT_EQ(engine.measure_cache_size(), 4096u);
  engine.measure_text("one more", s);
  EXPECT_EQ(engine.measure_cache_size(), 1u);

  engine.set_font_family("   ");
  EXPECT_EQ(engine.font_family(), kDefaultFontFamily);
  EXPECT_EQ(engine.measure_cache_size(), 0u);
  engine.set_font_family("KaiTi");
  EXPECT_EQ(engine.font_family(), "KaiTi");
  ASSERT_TRUE(engine.load_private_font("radicals.ttf", ""));
  EXPECT_EQ(engine.font_family(), kDefaultPrivateFamily);
}

std::vector<uint8_t> pixel(const PixelBuffer& b, uint32_t x, uint32_t y) {
  return {b.at(x, y), b.at(x, y) + 4};
}

TEST(TextEngine, TextShowsOnlyOverCoveredPixels) {
  TextEngine engine(make_fake_text_backend(), 20);
  const TextStyle s{std::nullopt, 20, 0};

  PixelBuffer clear(40, 30);
  ASSERT_TRUE(engine.draw_text(clear, 0, 0, "ab", s, rgba(255, 255, 255)));
  EXPECT_EQ(clear, PixelBuffer(40, 30));

  PixelBuffer black(40, 30);
  for (size_t i = 3; i < black.pixels.size(); i += 4) black.pixels[i] = 255;
  ASSERT_TRUE(engine.draw_text(black, 0, 0, "ab", s, rgba(255, 255, 255)));
  EXPECT_EQ(pixel(black, 5, 12), (std::vector<uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(pixel(black, 0, 12), (std::vector<uint8_t>{0, 0, 0, 255}));  // between the cells

  // Half-transparent black on opaque white: half-way, truncated.
  PixelBuffer white(40, 30);
  std::fill(white.pixels.begin(), white.pixels.end(), 255);
  ASSERT_TRUE(engine.draw_text(white, 0, 0, "ab", s, rgba(0, 0, 0, 128)));
  EXPECT_EQ(pixel(white, 5, 12), (std::vector<uint8_t>{127, 127, 127, 255}));

  // Over a half-covered pixel the glyph keeps the pixel's own coverage.
  PixelBuffer half(40, 30);
  for (size_t i = 0; i < half.pixels.size(); i += 4) {
    half.pixels[i] = half.pixels[i + 1] = half.pixels[i + 2] = 64;
    half.pixels[i + 3] = 128;
  }
  ASSERT_TRUE(engine.draw_text(half, 0, 0, "ab", s, rgba(255, 255, 255)));
  EXPECT_EQ(pixel(half, 5, 12), (std::vector<uint8_t>{128, 128, 128, 128}));
  EXPECT_EQ(pixel(half, 0, 12), (std::vector<uint8_t>{64, 64, 64, 128}));

  // A colour with alpha 0 leaves the buffer as it was.
  PixelBuffer untouched = black;
  ASSERT_TRUE(engine.draw_text(untouched, 0, 0, "xy", s, rgba(255, 0, 0, 0)));
  EXPECT_EQ(untouched, black);
}

TEST(TextEngine, DrawingChecksTheBuffer) {
  TextEngine engine(make_fake_text_backend(), 20);
  PixelBuffer short_buffer(10, 10);
  short_buffer.pixels.resize(399);
  EXPECT_EQ(engine.draw_text(short_buffer, 0, 0, "a", {}, rgba(0, 0, 0)), fail("buffer too small"));
  PixelBuffer empty;
  EXPECT_TRUE(engine.draw_text(empty, 0, 0, "a", {}, rgba(0, 0, 0)));
  EXPECT_TRUE(engine.draw_text(short_buffer, 0, 0, "", {}, rgba(0, 0, 0)));
}

// The platform's own engine (FreeType natively, DirectWrite under Wine): loose checks only,
// since glyphs differ between engines and fonts.
TEST(TextEngine, PlatformEngineMeasuresAndDrawsRealText) {
  kavelune::testing::LogCapture log("info");
  auto created = TextEngine::create(20);
  ASSERT_TRUE(created) << created.error().message;
  TextEngine& engine = *created;
  const TextStyle s{std::nullopt, 24, 0};
  const TextSize hello = engine.measure_text("你好", s);
  EXPECT_GT(hello.width, 40);
  EXPECT_LT(hello.width, 56);
  EXPECT_GT(hello.height, 24);
  EXPECT_LT(hello.height, 48);
  EXPECT_GT(engine.measure_text("ab ", s).width, engine.measure_text("ab", s).width);
  // A blank family on a box is no family.
  EXPECT_EQ(engine.measure_text("Kavelune 你好", {"   ", 24, 0}), engine.measure_text("Kavelune 你好", s));
  // 700 is bold (wider here); 0 and 400 are the regular weight.
  const float regular = engine.measure_text("Kavelune", s).width;
  EXPECT_EQ(engine.measure_text("Kavelune", {std::nullopt, 24, 400}).width, regular);
  EXPECT_GT(engine.measure_text("Kavelune", {std::nullopt, 24, 700}).width, regular);

  PixelBuffer white(80, 40);
  std::fill(white.pixels.begin(), white.pixels.end(), 255);
  ASSERT_TRUE(engine.draw_text(white, 4, 4, "你好", s, rgba(0, 0, 0)));
  size_t dark = 0, grey = 0;
  for (size_t i = 0; i < white.pixels.size(); i += 4) {
    EXPECT_EQ(white.pixels[i + 3], 255);
    if (white.pixels[i] < 64) ++dark;
    if (white.pixels[i] >= 64 && white.pixels[i] < 192) ++grey;
  }
  EXPECT_GT(dark, 40u);
  EXPECT_GT(grey, 10u);  // anti-aliased edges

  // The same text in a wider buffer lands on the same pixels (layouts are reused across sizes).
  PixelBuffer wider(160, 40);
  std::fill(wider.pixels.begin(), wider.pixels.end(), 255);
  ASSERT_TRUE(engine.draw_text(wider, 4, 4, "你好", s, rgba(0, 0, 0)));
  for (uint32_t y = 0; y < 40; ++y) {
    ASSERT_TRUE(std::equal(white.at(0, y), white.at(0, y) + 80 * 4, wider.at(0, y))) << y;
  }

  PixelBuffer clear(80, 40);
  ASSERT_TRUE(engine.draw_text(clear, 4, 4, "你好", s, rgba(255, 255, 255)));
  EXPECT_EQ(clear, PixelBuffer(80, 40));

  // A font file that is not there fails and leaves the engine as it was.
  EXPECT_FALSE(engine.load_private_font("Z:/no/such/radicals.ttf", ""));
  EXPECT_EQ(engine.measure_text("你好", s), hello);

  // The default family is missing here; the stand-in is named once.
  if (engine.font_family() != kDefaultFontFamily) {
    EXPECT_TRUE(log.has("Noto Sans CJK SC"));
  }
}

}  // namespace
}  // namespace kavelune::ui::draw
