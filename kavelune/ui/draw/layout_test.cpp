/*
 * Checks the box tree's arithmetic and painting with a fake text backend whose glyph sizes are
 * simple enough to work out by hand. Layout tests build a small tree, measure it, arrange it and
 * compare exact rectangles. Painting tests go on to draw into a small buffer and read single
 * pixels, whose bytes run blue, green, red, alpha.
 */
#include "kavelune/ui/draw/layout.h"

#include <gtest/gtest.h>

#include "kavelune/ui/draw/canvas.h"
#include "kavelune/ui/draw/fake_text.h"

namespace kavelune::ui::draw {
namespace {

TextEngine fake_engine(FakeTextCounters* counters = nullptr) {
  return TextEngine(make_fake_text_backend(counters), 20);
}

// A box with no content whose size is given, so tests of placement do not depend on text.
LayoutBox fixed(float w, float h) {
  LayoutBox b;
  b.width = w;
  b.height = h;
  return b;
}

TEST(Layout, ColumnMeasuresChildrenGapsAndGrowth) {
  TextEngine engine = fake_engine();
  LayoutBox column;
  column.vertical = true;
  column.gap = 4;
  column.children = {fixed(5, 10), fixed(7, 10), fixed(3, 10)};
  // As wide as the widest child, 7, and 3 * 10 + 2 * 4 = 38 high.
  EXPECT_EQ(measure(column, engine), (TextSize{7, 38}));

  // Fixing the height at 50 leaves 12 spare, all of which goes to the one growing child.
  column.height = 50;
  column.children[1].grow = true;
  measure(column, engine);
  arrange(column, 0, 0);
  // The middle child starts after 10 + 4 and grows to 22, which pushes the last one to 14 + 22 + 4
  // = 40. Widths stay as measured, since no child stretches.
  EXPECT_EQ(column.children[1].rect, (Rect{0, 14, 7, 22}));
  EXPECT_EQ(column.children[2].rect, (Rect{0, 40, 3, 10}));
}

TEST(Layout, RowOfTextPlacesChildrenWithMarginsPaddingAndAlignment) {
  TextEngine engine = fake_engine();
  LayoutBox row;
  row.padding = {2, 3, 4, 5};  // left, top, right, bottom
  row.gap = 6;
  row.align = 1;
  LayoutBox index;
  index.text = "1.";  // two ASCII characters at 20 px: 20 wide, 25 high
  LayoutBox word;
  word.text = "你好";  // 40 wide
  word.font_size = 16;  // 32 wide, 20 high
  word.margin = {1, 0, 1, 0};
  row.children = {index, word};
  EXPECT_EQ(measure(row, engine), (TextSize{2 + 20 + 6 + 1 + 32 + 1 + 4, 3 + 25 + 5}));
  arrange(row, 10, 100);
  EXPECT_EQ(row.children[0].rect, (Rect{12, 103, 20, 25}));
  // The word is 20 high in a content height of 25, so centring moves it down by 2.5. Arranging
  // does not round to whole pixels.
  EXPECT_EQ(row.children[1].rect, (Rect{12 + 20 + 6 + 1, 103 + 2.5f, 32, 20}));

  // A minimum width and a fixed size win over the content.
  LayoutBox small = fixed(3, 4);
  // The minimum replaces the fixed width of 3, while the height keeps its fixed 4.
  small.min_width = 9;
  EXPECT_EQ(measure(small, engine), (TextSize{9, 4}));
}

TEST(Layout, StretchWidensToTheColumnAndEndAlignmentRightAligns) {
  TextEngine engine = fake_engine();
  LayoutBox column;
  column.vertical = true;
  column.width = 40;
  column.padding = {5, 0, 5, 0};
  column.align = 2;
  LayoutBox stretched = fixed(4, 4);
  // Without a width the box would be 0 wide, so its final width comes from stretching alone.
  stretched.width.reset();
  stretched.stretch = true;
  stretched.margin = {1, 0, 2, 0};
  column.children = {stretched, fixed(4, 4)};
  measure(column, engine);
  arrange(column, 0, 0);
  // The content box is 40 - 5 - 5 = 30 wide. Margins of 1 and 2 leave 27, and the child fills the
  // width, so it starts at 5 + 1 = 6.
  EXPECT_EQ(column.children[0].rect, (Rect{6, 0, 27, 4}));
  // End alignment: 5 + 30 - 4 = 31.
  EXPECT_EQ(column.children[1].rect, (Rect{31, 4, 4, 4}));
}

TEST(Layout, HitRegionsComeDepthFirstAndTheInnermostWins) {
  TextEngine engine = fake_engine();
  LayoutBox root = fixed(100, 50);
  root.id = 0;
  LayoutBox row = fixed(40, 20);
  row.id = 7;
  LayoutBox anonymous = fixed(10, 10);
  root.children = {row, anonymous};
  // The list above copied `row` into the root, so the grandchild must be added to the copy; a
  // change to `row` itself would not reach the tree.
  root.children[0].children = {fixed(5, 5)};
  root.children[0].children[0].id = 9;
  measure(root, engine);
  arrange(root, 0, 0);
  std::vector<HitRegion> regions;
  collect_hit_regions(root, regions);
  // Three regions from four boxes: the anonymous one keeps its id of -1 and adds none.
  EXPECT_EQ(regions, (std::vector<HitRegion>{{0, 0, 0, 100, 50}, {7, 0, 0, 40, 20}, {9, 0, 0, 5, 5}}));
  EXPECT_EQ(hit_test(regions, 2, 2), 9);
  EXPECT_EQ(hit_test(regions, 30, 2), 7);
  EXPECT_EQ(hit_test(regions, 60, 30), 0);
  EXPECT_EQ(hit_test(regions, 100, 30), std::nullopt);  // right edge is outside
}

// Where the fake engine's glyph cells landed: the first and last column with text colour.
std::pair<int, int> ink_columns(const PixelBuffer& b, uint32_t row) {
  int first = -1, last = -1;
  for (uint32_t x = 0; x < b.width; ++x) {
    // Byte 0 is blue, the text colour of the callers. Only fully covered pixels count, and a row
    // without one gives {-1, -1}.
    if (b.at(x, row)[0] == 255) {
      if (first < 0) first = static_cast<int>(x);
      last = static_cast<int>(x);
    }
  }
  return {first, last};
}

TEST(Layout, PaintPlacesTextByAlignmentAndDrawsTheCaret) {
  struct Case {
    uint8_t align;
    std::pair<int, int> ink;
  };
  // "ab" at 20 px is 20 wide in a 60-wide box with 4 px padding on each side; each glyph cell
  // leaves one pixel free at both sides.
  for (const Case& c : std::initializer_list<Case>{{0, {5, 22}}, {1, {21, 38}}, {2, {37, 54}}}) {
    TextEngine engine = fake_engine();
    LayoutBox box = fixed(60, 30);
    box.padding = {4, 0, 4, 0};
    box.background = rgba(0, 0, 0);
    box.text = "ab";
    box.text_color = rgba(0, 0, 255);
    box.text_align = c.align;
    measure(box, engine);
    arrange(box, 0, 0);
    PixelBuffer b(60, 30);
    paint_box(box, b, engine);
    EXPECT_EQ(ink_columns(b, 15), c.ink) << int(c.align);
  }

  TextEngine engine = fake_engine();
  LayoutBox box = fixed(60, 30);
  box.background = rgba(0, 0, 0);
  box.text = "ab";
  box.text_color = rgba(0, 255, 0);
  box.caret = 0;
  box.caret_width = 2;
  measure(box, engine);
  arrange(box, 0, 0);
  PixelBuffer b(60, 30);
  paint_box(box, b, engine);
  // The caret is x 0..2, y round(2.5)..+25 at the text's left edge; the first glyph cell
  // starts at x 1.
  EXPECT_EQ(b.at(0, 15)[1], 255);
  EXPECT_EQ(b.at(0, 3)[1], 255);
  EXPECT_EQ(b.at(0, 2)[1], 0);

  // Offset 1 puts the caret at x 10, the free column before the second glyph, so green there could
  // only come from a caret. The caret does not affect layout, so the box is painted again without
  // measuring.
  box.caret = 1;
  box.caret_width = 0.4f;  // rounds to nothing
  PixelBuffer thin(60, 30);
  paint_box(box, thin, engine);
  EXPECT_EQ(thin.at(10, 15)[1], 0);
}

TEST(Layout, PaintStacksDecorationsInOrder) {
  TextEngine engine = fake_engine();
  LayoutBox box = fixed(10, 10);
  box.background = rgba(255, 0, 0);
  box.border = BoxBorder{rgba(0, 0, 255), 1};
  // The bar is 10 * 0.6 = 6 high and centred, which puts it at y 2 to 8.
  box.accent_bar = AccentBar{rgba(0, 255, 0), 2, 0.6f, 2};
  LayoutBox child = fixed(2, 2);
  child.background = rgba(255, 255, 255);
  box.children = {child};
  // Padding places the child at (4, 4) to (6, 6), clear of the border and the bar.
  box.padding = {4, 4, 0, 0};
  measure(box, engine);
  arrange(box, 0, 0);
  PixelBuffer b(10, 10);
  paint_box(box, b, engine);
  const auto px = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = b.at(x, y);
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(px(0, 0), (std::vector<int>{255, 0, 0, 255}));  // border over background
  EXPECT_EQ(px(8, 8), (std::vector<int>{0, 0, 255, 255}));  // background
  EXPECT_EQ(px(2, 5), (std::vector<int>{0, 255, 0, 255}));  // accent bar: x 2..4, y 2..8
  EXPECT_EQ(px(2, 1), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(px(5, 5), (std::vector<int>{255, 255, 255, 255}));  // the child covers its parent
}

TEST(Layout, GradientStopsAreClampedAndMadeNonDecreasing) {
  TextEngine engine = fake_engine();
  const auto paint = [&](std::vector<BoxGradient::Stop> stops, float angle) {
    LayoutBox box = fixed(16, 4);
    box.gradient = BoxGradient{std::move(stops), angle, false};
    measure(box, engine);
    arrange(box, 0, 0);
    PixelBuffer b(16, 4);
    paint_box(box, b, engine);
    return b;
  };
  const Color red = rgba(255, 0, 0), blue = rgba(0, 0, 255);
  // The second stop, at 0.2, lies before the first and is raised to 0.8, so both lists must paint
  // the same pixels.
  EXPECT_EQ(paint({{red, 0.8f}, {blue, 0.2f}, {blue, 1.0f}}, 0),
            paint({{red, 0.8f}, {blue, 0.8f}, {blue, 1.0f}}, 0));
  EXPECT_EQ(paint({{red, -3}, {blue, 7}}, 0), paint({{red, 0}, {blue, 1}}, 0));
  const PixelBuffer across = paint({{red, 0}, {blue, 1}}, 0);
  // Byte 2 is red, which fades from left to right.
  EXPECT_GT(across.at(0, 2)[2], across.at(15, 2)[2]);
  const PixelBuffer down = paint({{red, 0}, {blue, 1}}, 90);
  EXPECT_EQ(std::vector<uint8_t>(down.at(0, 0), down.at(0, 0) + 4),
            std::vector<uint8_t>(down.at(15, 0), down.at(15, 0) + 4));  // rows are even
  // One stop is a plain fill.
  const PixelBuffer one = paint({{red, 0.5f}}, 0);
  EXPECT_EQ(one.at(7, 2)[2], 255);
}

}  // namespace
}  // namespace kavelune::ui::draw
