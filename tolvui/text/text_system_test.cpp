// Text measurement: the cache and its bounds, scale changes, empty texts, wrapping, and the
// real backend's family fallback.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kavelune/ui/draw/fake_text.h"
#include "tolvui/text/icon_font.h"
#include "tolvui/text/text_system.h"
#include "tolvui/tolvui_testing.h"

namespace tolvui {
namespace {

TEST(TextSystem, CachesByTheWholeKeyAndClearsWhole) {
  size_t layouts = 0;
  auto text = testing::fixed_text(&layouts);
  const TextStyle style;
  EXPECT_EQ(text->measure("abc", style, false, 0), (TextExtent{30, 20}));
  EXPECT_EQ(text->measure("abc", style, false, 0), (TextExtent{30, 20}));
  EXPECT_EQ(layouts, 1u);
  text->measure("abc", style, true, 500);  // a wrapped measure is another key
  TextStyle bold = style;
  bold.weight = 700;
  text->measure("abc", bold, false, 0);
  EXPECT_EQ(text->measure_cache_size(), 3u);

  text->set_scale(1.25f);
  const size_t before = layouts;
  EXPECT_EQ(text->measure("abc", style, false, 0), (TextExtent{30, 20}));
  EXPECT_EQ(layouts, before + 1);
  text->set_scale(0.05f);
  EXPECT_FLOAT_EQ(text->scale(), 0.1f);

  for (int i = 0; i < 4096; ++i) text->measure("t" + std::to_string(i), style, false, 0);
  EXPECT_EQ(text->measure_cache_size(), 4096u);
  text->measure("one more", style, false, 0);
  EXPECT_EQ(text->measure_cache_size(), 1u);
  const size_t now = layouts;
  text->measure("t0", style, false, 0);
  EXPECT_EQ(layouts, now + 1);  // measured again
}

TEST(TextSystem, EmptyTextAndLineHeight) {
  auto text = testing::fixed_text();
  TextStyle style;
  style.size = 13.5f;
  EXPECT_EQ(text->measure("", style, false, 0), (TextExtent{0, 14}));
  style.line_height = 1.5f;
  EXPECT_EQ(text->measure("", style, false, 0), (TextExtent{0, 21}));
  EXPECT_EQ(text->measure("a\nb", style, false, 0).height, 41);  // two lines of 20.25
  EXPECT_EQ(text->measure_cache_size(), 1u);
  EXPECT_FLOAT_EQ(text->baseline("", style).ascent, 0.8f * 13.5f * 1.5f);
}

TEST(TextSystem, WrapsAtSpacesAndAroundCjk) {
  auto text = testing::fixed_text();
  const TextStyle style;
  struct Case {
    std::string text;
    int32_t width;
    TextExtent want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"ab cd ef", 55, {60, 40}},   // "ab cd " keeps its hanging space; "ef"
           {"ab cd ef", 80, {80, 20}},
           {"中文字符", 25, {20, 40}},   // breaks between ideographs
           {"abcdefgh", 30, {30, 60}},   // a word wider than the line breaks inside
       }) {
    EXPECT_EQ(text->measure(c.text, style, true, c.width), c.want) << c.text << " at " << c.width;
  }
}

// The platform's engine: DirectWrite under Wine, FreeType natively. "Microsoft YaHei UI" is
// on neither, so both stand in the same CJK family for it.
TEST(TextSystem, RealBackendMeasuresAndFallsBack) {
  auto created = TextSystem::create();
  ASSERT_TRUE(created.has_value()) << created.error().message;
  TextSystem& text = **created;
  const TextStyle style;
  const TextExtent latin = text.measure("Uninstall", style, false, 0);
  const TextExtent cjk = text.measure("卸载程序", style, false, 0);
  EXPECT_GT(latin.width, 30);
  EXPECT_GE(cjk.width, 50);  // about one em per ideograph
  EXPECT_LE(cjk.width, 60);
  EXPECT_GE(cjk.height, 14);
  TextStyle named = style;
  named.family = "微软雅黑";  // a family known by no name here: resolved once, then reused
  const TextExtent a = text.measure("卸载程序", named, false, 0);
  named.size = 15;
  const TextExtent b = text.measure("卸载程序", named, false, 0);
  EXPECT_GT(a.width, 0);
  EXPECT_GE(b.width, a.width);
  const TextExtent wrapped = text.measure("将删除 Kavelune 输入法的程序文件与注册项", style, true, 100);
  EXPECT_LE(wrapped.width, 106);  // a trailing space may hang past the width
  EXPECT_GE(wrapped.height, 2 * cjk.height - 2);
  const TextBaseline base = text.baseline("Ay", style);
  EXPECT_GT(base.ascent, base.descent);
  std::printf("real text: Uninstall %dx%d, 卸载程序 %dx%d, wrapped %dx%d, baseline %.2f/%.2f\n", latin.width,
              latin.height, cjk.width, cjk.height, wrapped.width, wrapped.height, base.ascent, base.descent);
}

// A blank line between paragraphs: the platform's text measures no empty run, yet the lines
// around it are drawn.
TEST(TextSystem, RealBackendDrawsTextWithABlankLine) {
  auto created = TextSystem::create();
  ASSERT_TRUE(created.has_value()) << created.error().message;
  kavelune::ui::draw::PixelBuffer b(60, 80);
  (*created)->draw(b, "卸载\n\n完成", {0, 0, 60, 80}, rgba(0, 0, 0), TextAlign::Start, TextStyle{}, std::nullopt);
  const auto inked = [&](uint32_t y0, uint32_t y1) {
    for (uint32_t y = y0; y < y1; ++y) {
      for (uint32_t x = 0; x < b.width; ++x) {
        if (b.at(x, y)[3] != 0) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(inked(0, 40)) << "first line";
  EXPECT_TRUE(inked(40, 80)) << "last line";
}

// The run's icon font: each mark takes one em, and mixed with text only the icon run comes from
// it. "✕" is drawn as a cross (ink at its centre, none between its arms) even where the
// system's fonts lack the character, as Wine's do.
TEST(TextSystem, IconFontDrawsThePrivateUseMarks) {
  auto created = TextSystem::create();
  ASSERT_TRUE(created.has_value()) << created.error().message;
  TextSystem& text = **created;
  ASSERT_TRUE(text.has_icon_font());
  TextStyle s;
  s.size = 20;
  for (const std::string_view mark : {kIconInfo, kIconCheck, kIconCross}) {
    EXPECT_EQ(text.measure(mark, s, false, 0), (TextExtent{20, 20}));
  }
  const int32_t words = text.measure("删除", s, false, 0).width;
  EXPECT_NEAR(text.measure("删除" + std::string(kIconCross) + "删除", s, false, 0).width, 2 * words + 20, 1);

  kavelune::ui::draw::PixelBuffer b(24, 24);
  std::fill(b.pixels.begin(), b.pixels.end(), uint8_t{255});
  text.draw(b, kIconCross, {0, 0, 24, 24}, rgba(0, 0, 0), TextAlign::Center, s, std::nullopt);
  EXPECT_LT(b.at(12, 12)[1], 80) << "the arms cross at the centre";
  EXPECT_GT(b.at(12, 6)[1], 200) << "and leave the space between them";
  EXPECT_GT(b.at(1, 1)[1], 200);
}

// Fake glyphs: an ASCII cell is 0.5 x size wide and drawn one pixel in from each side.
TEST(TextSystem, DrawsAlignedClippedAndOverTransparency) {
  TextSystem text(kavelune::ui::draw::make_fake_text_backend());
  TextStyle style;
  style.size = 10;
  const auto row_of = [](const kavelune::ui::draw::PixelBuffer& b, uint32_t y) {
    std::string out;
    for (uint32_t x = 0; x < b.width; ++x) out += b.at(x, y)[3] == 0 ? '.' : b.at(x, y)[0] == 0 ? '#' : '-';
    return out;
  };
  kavelune::ui::draw::PixelBuffer white(20, 10);
  std::fill(white.pixels.begin(), white.pixels.end(), uint8_t{255});
  auto b = white;
  text.draw(b, "ab", {0, 0, 20, 10}, rgba(255, 255, 0), TextAlign::End, style, std::nullopt);
  EXPECT_EQ(row_of(b, 5), "-----------###--###-") << "ends at the box's right edge";
  b = white;
  text.draw(b, "ab", {0, 0, 20, 10}, rgba(255, 255, 0), TextAlign::Start, style, IntRect{0, 0, 5, 10});
  EXPECT_EQ(row_of(b, 5), "-###----------------") << "cut at the clip";
  kavelune::ui::draw::PixelBuffer clear(20, 10);
  text.draw(clear, "ab", {0, 0, 20, 10}, rgba(255, 255, 0), TextAlign::Start, style, std::nullopt);
  EXPECT_EQ(row_of(clear, 5), ".###..###...........") << "shows over transparent pixels";
  EXPECT_EQ(clear.at(1, 5)[3], 255);
  kavelune::ui::draw::PixelBuffer unchanged = white;
  text.draw(unchanged, "ab", {0, 0, 20, 10}, rgba(255, 255, 0, 0), TextAlign::Start, style, std::nullopt);
  EXPECT_TRUE(unchanged == white) << "alpha 0 draws nothing";
}

// A line drawn again over the pixels it was drawn over is copied, not drawn: the backend is not
// asked, and every picture equals what a text system without the cache draws.
TEST(TextSystem, DrawnLinesAreReusedOnlyOverTheSamePixels) {
  namespace draw = kavelune::ui::draw;
  draw::FakeTextCounters counters;
  TextSystem text(draw::make_fake_text_backend(&counters));
  TextStyle style;
  style.size = 10;
  const auto fresh = [&](draw::PixelBuffer b, std::string_view s, IntRect box, uint32_t colour) {
    TextSystem uncached(draw::make_fake_text_backend());
    uncached.draw(b, s, box, colour, TextAlign::Start, style, std::nullopt);
    return b;
  };
  const auto filled = [](uint8_t v) {
    draw::PixelBuffer b(40, 20);
    std::fill(b.pixels.begin(), b.pixels.end(), v);
    return b;
  };
  struct Case {
    const char* what;
    draw::PixelBuffer under;
    std::string text;
    IntRect box;
    uint32_t colour;
    bool drawn;  // reached the backend
  };
  const uint32_t black = rgba(0, 0, 0), red = rgba(200, 0, 0);
  for (Case& c : std::vector<Case>{
           {"first", filled(255), "ab", {4, 0, 36, 10}, black, true},
           {"again over the same pixels", filled(255), "ab", {4, 0, 36, 10}, black, false},
           {"elsewhere over the same pixels", filled(255), "ab", {16, 6, 24, 10}, black, false},
           {"over other pixels", filled(128), "ab", {4, 0, 36, 10}, black, true},
           {"over transparency", filled(0), "ab", {4, 0, 36, 10}, black, true},
           {"in another colour", filled(255), "ab", {4, 0, 36, 10}, red, true},
           {"another text", filled(255), "ba", {4, 0, 36, 10}, black, true},
           {"the first again", filled(255), "ab", {4, 0, 36, 10}, black, false},
       }) {
    const size_t before = counters.draws;
    draw::PixelBuffer b = c.under;
    text.draw(b, c.text, c.box, c.colour, TextAlign::Start, style, std::nullopt);
    EXPECT_EQ(counters.draws > before, c.drawn) << c.what;
    EXPECT_TRUE(b == fresh(c.under, c.text, c.box, c.colour)) << c.what;
  }
  const size_t before = counters.draws;
  draw::PixelBuffer b = filled(255);
  text.set_scale(2);
  text.draw(b, "ab", {0, 0, 20, 10}, black, TextAlign::Start, style, std::nullopt);
  EXPECT_GT(counters.draws, before) << "a new scale draws again";
}

TEST(TextSystem, DrawnLinesStayWithinTheirBudget) {
  namespace draw = kavelune::ui::draw;
  draw::FakeTextCounters counters;
  TextSystem text(draw::make_fake_text_backend(&counters));
  TextStyle style;
  style.size = 40;  // a 40-character line is 800 x 50 pixels, 320 KB kept with its background
  draw::PixelBuffer white(820, 50);
  std::fill(white.pixels.begin(), white.pixels.end(), uint8_t{255});
  const auto line = [](int i) { return fmt::format("{:040}", i); };
  for (int i = 0; i < 40; ++i) {
    draw::PixelBuffer b = white;
    text.draw(b, line(i), {0, 0, 820, 50}, rgba(0, 0, 0), TextAlign::Start, style, std::nullopt);
    EXPECT_LE(text.raster_cache_bytes(), TextSystem::kRasterCacheBytes);
  }
  const auto reaches_backend = [&](int i) {
    const size_t before = counters.draws;
    draw::PixelBuffer b = white;
    text.draw(b, line(i), {0, 0, 820, 50}, rgba(0, 0, 0), TextAlign::Start, style, std::nullopt);
    return counters.draws > before;
  };
  EXPECT_FALSE(reaches_backend(39)) << "the latest lines are kept";
  EXPECT_TRUE(reaches_backend(0)) << "the oldest went first";
}

}  // namespace
}  // namespace tolvui
