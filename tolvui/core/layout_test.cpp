// The layout core's numbers: padding and gaps, flex shares, Fill in a row, limits, alignment,
// scroll clamping and the saturating sums.
#include <gtest/gtest.h>

#include "tolvui/core/layout.h"
#include "tolvui/tolvui_testing.h"
#include "tolvui/ui/element.h"

namespace tolvui {
namespace {

// A leaf of a fixed content size.
class Box final : public Widget {
 public:
  Box(int32_t w, int32_t h) : w_(w), h_(h) {}
  // The offered extents are ignored, so differences in the results come from the layout code
  // alone.
  TextExtent measure(int32_t, int32_t, const StyleBlock&, TextSystem&) override { return {w_, h_}; }
  void paint(const PaintArgs&, Canvas&, const StyleBlock&) override {}

 private:
  int32_t w_, h_;
};

Element box(int32_t w, int32_t h) { return plain().set_widget(std::make_unique<Box>(w, h)); }

// Owns a tree with its root and text system. tree is declared before root because the constructor
// inserts into it while initialising root.
struct Laid {
  NodeTree tree;
  NodeId root;
  std::unique_ptr<TextSystem> text = testing::fixed_text();
  explicit Laid(Element e) : root(std::move(e).into_node(tree)) { tree.root = root; }
  TextExtent measure(AxisConstraint w, AxisConstraint h) { return measure_node(tree, root, w, h, *text); }
  void layout(int32_t w, int32_t h) { layout_window(tree, w, h, *text); }
  // i counts the children as pushed, hidden ones included, unlike layout_children.
  const Node& child(size_t i) { return *tree.node(tree.node(root)->children[i]); }
};

constexpr AxisConstraint at_most(int32_t v) { return {v, AxisMode::AtMost}; }

// Width is the wider child plus padding, 70 + 20 = 90; height is 30 + 8 + 30 + 20 = 88. The second
// child starts at 10 + 30 + 8 = 48.
TEST(Layout, ColumnWithPaddingAndGap) {
  Element col = column().with_gap(8).with_padding(Edges::all(10));
  col.push(plain().with_width(Length::Px(50)).with_height(Length::Px(30)));
  col.push(plain().with_width(Length::Px(70)).with_height(Length::Px(30)));
  Laid l(std::move(col));
  EXPECT_EQ(l.measure(at_most(200), at_most(200)), (TextExtent{90, 88}));
  arrange_node(l.tree, l.root, {0, 0, 90, 88});
  EXPECT_EQ(l.child(1).rect, (IntRect{10, 48, 70, 30}));
}

// The total weight is 4, so a weight of 1 earns 101 / 4 cut to 25, and the last child takes 101 -
// 25 - 25 = 51 where its own share would be cut to 50.
TEST(Layout, FlexSharesGiveTheRemainderToTheLast) {
  Element r = row();
  r.push(box(0, 10).with_flex(1));
  r.push(box(0, 10).with_flex(1));
  r.push(box(0, 10).with_flex(2));
  Laid l(std::move(r));
  l.measure({101, AxisMode::Exact}, at_most(50));
  EXPECT_EQ(l.child(0).measured_w, 25);
  EXPECT_EQ(l.child(1).measured_w, 25);
  EXPECT_EQ(l.child(2).measured_w, 51);
}

TEST(Layout, FlexOnAnUnboundedAxisTakesItsContent) {
  Element col = column();
  col.push(box(40, 30).with_flex(1));
  col.push(box(40, 20));
  Laid l(std::move(col));
  // With no height to share, the weighted child keeps its 30 and the column is 30 + 20 = 50.
  const TextExtent e = l.measure(at_most(100), {0, AxisMode::Unbounded});
  EXPECT_EQ(l.child(0).measured_h, 30);
  EXPECT_EQ(e.height, 50);

  // Weights that sum to nothing share nothing: content size too, not a size left from before.
  Element r = row();
  r.push(box(40, 10).with_flex(0));
  Laid z(std::move(r));
  z.measure({300, AxisMode::Exact}, at_most(50));
  EXPECT_EQ(z.child(0).measured_w, 40);
}

// An exact fill would give 300 here; the row lets the child keep its content width of 40.
TEST(Layout, FillInARowIsMeasuredLikeAuto) {
  Element r = row();
  r.push(box(40, 10).with_width(Length::fill()));
  Laid l(std::move(r));
  l.measure({300, AxisMode::Exact}, at_most(50));
  EXPECT_EQ(l.child(0).measured_w, 40);
}

TEST(Layout, Limits) {
  struct Case {
    std::optional<uint32_t> min_w, max_w;
    int32_t want;
  };
  // In turn: the minimum lifts 80 to 120, a maximum of 0 sets no limit, 60 cuts, and 90 beats a
  // minimum of 100.
  for (const Case& c : {Case{120, {}, 120}, Case{{}, 0, 80}, Case{{}, 60, 60}, Case{100, 90, 90}}) {
    Laid l(box(80, 10).limits(c.min_w, c.max_w, std::nullopt));
    EXPECT_EQ(l.measure(at_most(500), at_most(500)).width, c.want);
  }
}

TEST(Layout, StackAlignment) {
  Element s = stack();
  s.push(box(40, 20).self_align(Align::Center));
  s.push(box(300, 20).self_align(Align::Center));  // wider than the stack: offset 0
  Element end = box(10, 10);
  end.align_self = Align::End;
  // Without this the vertical alignment would follow End and put the box at y = 50.
  end.align_self_y = Align::Start;
  s.push(std::move(end));
  Laid l(std::move(s).with_width(Length::Px(100)).with_height(Length::Px(60)));
  l.layout(100, 60);
  // (100 - 40) / 2 = 30 across and (60 - 20) / 2 = 20 down.
  EXPECT_EQ(l.child(0).rect, (IntRect{30, 20, 40, 20}));
  EXPECT_EQ(l.child(1).rect.x, 0);
  EXPECT_EQ(l.child(2).rect, (IntRect{90, 0, 10, 10}));
  EXPECT_EQ(align_offset(Align::Center, 10, 30), 0);
  EXPECT_EQ(align_offset(Align::End, 10, 30), 0);
}

TEST(Layout, ScrollClampsAndLeavesRoomForTheThumb) {
  for (const auto& [window_w, want_w] : {std::pair{400, 190}, std::pair{200, 182}}) {
    Element sc = scroll_column().with_width(Length::Px(200)).with_height(Length::Px(300));
    for (int i = 0; i < 10; ++i) sc.push(box(50, 100));
    Element r = row();
    // Inside a row the scroll column keeps its own 200 pixels; as the root it would be given the
    // window's width.
    r.push(std::move(sc));
    Laid l(std::move(r));
    Node& scroll = *l.tree.node(l.tree.node(l.root)->children[0]);
    // Past the end: ten boxes of 100 in a height of 300 allow at most 1000 - 300 = 700.
    scroll.scroll_offset = 900;
    l.layout(window_w, 300);
    EXPECT_EQ(scroll.content_height, 1000);
    EXPECT_EQ(scroll.scroll_offset, 700);
    const Node& first = *l.tree.node(scroll.children[0]);
    EXPECT_EQ(first.rect.w, want_w) << window_w;  // 10 narrower, 18 at the window's edge
    EXPECT_EQ(first.rect.y, -700);
  }
}

TEST(Layout, HiddenNodesTakeNoSpaceButGetARect) {
  auto shown = Signal<bool>::make(false);
  Element col = column();
  col.push(box(10, 40).visible_if(shown));
  col.push(box(10, 40));
  Laid l(std::move(col));
  l.layout(100, 100);
  EXPECT_EQ(l.child(0).measured_h, 0);
  // The hidden child does not advance the cursor, so its sibling starts at the top.
  EXPECT_EQ(l.child(1).rect.y, 0);
  // Invisible children are not laid out, so the parent's arrange does not reach it; its own
  // arrange stores the rectangle.
  arrange_node(l.tree, l.tree.node(l.root)->children[0], {1, 2, 3, 4});
  EXPECT_EQ(l.child(0).rect, (IntRect{1, 2, 3, 4}));
}

TEST(Layout, HugeNumbersSaturate) {
  Element col = column().with_gap(UINT32_MAX).with_padding(Edges::all(kI32Max));
  col.push(plain().with_height(Length::Px(UINT32_MAX)).with_margin(Edges::all(kI32Max)));
  col.push(plain().with_height(Length::Px(UINT32_MAX)));
  Laid l(std::move(col));
  // Sums that wrapped could turn negative; they stop at kI32Max instead, in the measure and again
  // in the arrange below.
  const TextExtent e = l.measure({0, AxisMode::Unbounded}, {0, AxisMode::Unbounded});
  EXPECT_GE(e.width, 0);
  EXPECT_EQ(e.height, kI32Max);
  l.layout(kI32Max, kI32Max);
  EXPECT_GE(l.child(1).rect.y, 0);
}

}  // namespace
}  // namespace tolvui
