// Node tree queries: dead ids, edges, on-top children, modal blocking, hidden ancestors,
// scrolling into view and device snapping.
#include <gtest/gtest.h>

#include "tolvui/core/layout.h"
#include "tolvui/core/node_tree.h"
#include "tolvui/tolvui_testing.h"
#include "tolvui/ui/button.h"
#include "tolvui/ui/containers.h"
#include "tolvui/ui/element.h"

namespace tolvui {
namespace {

// Builds small element trees, lays them out with a fixed text system and compares the tree's
// answers with numbers worked out by hand. The boxes made here carry a fill, so a hit test can
// find them. Window turns an element into nodes and runs the layout, which must come before any
// question about rectangles. Tests then reach nodes by child index and change signals or node
// fields directly. Some lay out again after such a change; others query at once, to show that the
// signal is read live.
Element sized(int32_t w, int32_t h) { return plain().with_width(Length::Px(w)).with_height(Length::Px(h)).background(hex(0xFF0000)); }

struct Window {
  NodeTree tree;
  std::unique_ptr<TextSystem> text = testing::fixed_text();
  explicit Window(Element root, int32_t w = 200, int32_t h = 200) {
    tree.root = std::move(root).into_node(tree);
    layout_window(tree, w, h, *text);
  }
  // Follows child indices down from the root: {1, 0} is the first child of the second child, and
  // {} is the root itself. Indices are not checked, so the path must exist.
  NodeId child(std::initializer_list<size_t> path) {
    NodeId id = *tree.root;
    for (size_t i : path) id = tree.node(id)->children[i];
    return id;
  }
};

TEST(NodeTree, DeadIdsAnswerNoNode) {
  Element s = stack();
  s.push(sized(10, 10));
  Window w(std::move(s));
  const NodeId leaf = w.child({0});
  w.tree.remove(leaf);
  // Leaves the root without children, so the old id is reachable only through `leaf`.
  w.tree.node(*w.tree.root)->children.clear();
  const NodeId newer = w.tree.insert(Node{});
  // The slot is reused, so the two ids differ by generation alone.
  EXPECT_EQ(newer.index, leaf.index);
  EXPECT_FALSE(w.tree.is_live(leaf));
  EXPECT_EQ(w.tree.node(leaf), nullptr);
  // The path of a dead id still holds the id itself; it is not empty.
  EXPECT_EQ(w.tree.path_to_root(leaf), std::vector<NodeId>{leaf});
  EXPECT_EQ(w.tree.absolute_rect(leaf), IntRect{});
  EXPECT_FALSE(w.tree.is_shown(leaf));
  EXPECT_FALSE(w.tree.scroll_into_view(leaf));
}

TEST(NodeTree, HitTestEdgesOnTopAndEmpty) {
  Element s = stack();
  Element under = sized(50, 50);
  under.visible = true;
  s.push(std::move(under));
  s.push(sized(50, 50));
  s.push(plain().with_width(Length::Px(200)).with_height(Length::Px(200)));  // Empty widget, no fill
  Window w(std::move(s).with_width(Length::fill()).with_height(Length::fill()));
  const NodeId first = w.child({0}), second = w.child({1});
  EXPECT_EQ(w.tree.hit_test(10, 10), second);  // the later sibling
  // Raises the first child above its later sibling while the order of the children stays as it
  // was.
  w.tree.node(first)->on_top = true;
  EXPECT_EQ(w.tree.hit_test(10, 10), first);
  EXPECT_EQ(w.tree.hit_test(49, 49), first);
  EXPECT_EQ(w.tree.hit_test(50, 10), std::nullopt);  // right edge is outside; the Empty box never hits
  // The point lies inside both the root and the third child, but neither has a fill to hit.
  EXPECT_EQ(w.tree.hit_test(150, 150), std::nullopt);
}

TEST(NodeTree, ModalOverlayBlocksOutsideButtons) {
  auto open = Signal<bool>::make(false);
  Element dialog = column().with_width(Length::Px(100)).with_height(Length::Px(60));
  dialog.push(Button::make("OK"));
  Element s = stack().with_width(Length::fill()).with_height(Length::fill());
  s.push(Button::make("Behind"));
  s.push(DragArea::make(open, std::move(dialog)));
  Window w(std::move(s));
  const NodeId behind = w.child({0}), ok = w.child({1, 0, 0});
  // The overlay is registered while it is still closed.
  ASSERT_EQ(w.tree.closables.size(), 1u);
  EXPECT_FALSE(w.tree.is_blocked(behind));
  open.set(true);
  layout_window(w.tree, 200, 200, *w.text);
  EXPECT_TRUE(w.tree.is_blocked(behind));
  // A visible node behind the open overlay also counts as not shown.
  EXPECT_FALSE(w.tree.is_shown(behind));
  EXPECT_FALSE(w.tree.is_blocked(ok));
  EXPECT_TRUE(w.tree.is_shown(ok));
}

TEST(NodeTree, HiddenAncestorHidesItsChildren) {
  auto visible = Signal<bool>::make(false);
  Element outer = column().visible_if(visible);
  outer.push(sized(10, 10));
  Element root = column();
  root.push(std::move(outer));
  Window w(std::move(root));
  EXPECT_FALSE(w.tree.is_shown(w.child({0, 0})));
  // No layout follows, so the next check passes only if the predicate is evaluated at query time.
  visible.set(true);
  EXPECT_TRUE(w.tree.is_shown(w.child({0, 0})));
}

TEST(NodeTree, ScrollIntoViewMovesByTheOverhang) {
  Element sc = scroll_column().with_width(Length::Px(100)).with_height(Length::Px(100)).with_padding({0, 5, 0, 5});
  for (int i = 0; i < 20; ++i) sc.push(sized(50, 40));
  Element root = column().with_padding(Edges::all(10));
  // The root's padding moves the container away from the window's origin, so window and content
  // coordinates differ.
  root.push(std::move(sc));
  Window w(std::move(root));
  // Row 3 spans 120..160 inside the container's content; the viewport shows 0..90.
  const NodeId row3 = w.child({0, 3});
  EXPECT_TRUE(w.tree.scroll_into_view(row3));
  // The row ends at 160 and the viewport is 100 - 5 - 5 = 90 high, so 160 - 90 = 70 just uncovers
  // its lower edge.
  EXPECT_EQ(w.tree.node(w.child({0}))->scroll_offset, 70);
  EXPECT_FALSE(w.tree.scroll_into_view(row3));  // already in view
  const NodeId last = w.child({0, 19});
  w.tree.scroll_into_view(last);
  EXPECT_EQ(w.tree.node(w.child({0}))->scroll_offset, 800 - 90);  // clamped to the content
}

TEST(NodeTree, CaptionAndScrollTarget) {
  Element bar = row().caption().with_width(Length::fill()).with_height(Length::Px(30));
  bar.push(Button::make("x"));
  Element root = column();
  root.push(std::move(bar));
  Element sc = scroll_column().with_width(Length::Px(100)).with_height(Length::Px(50));
  for (int i = 0; i < 3; ++i) sc.push(sized(50, 40));
  root.push(std::move(sc));
  Window w(std::move(root));
  EXPECT_TRUE(w.tree.caption_hit(150, 10));
  EXPECT_FALSE(w.tree.caption_hit(5, 10));  // the button is focusable
  const NodeId scroll = w.child({1});
  // The content is 3 * 40 = 120 high in a box of 50, so there is room to scroll down but none
  // upwards at offset 0.
  EXPECT_EQ(w.tree.scroll_target(10, 40, true), scroll);
  EXPECT_EQ(w.tree.scroll_target(10, 40, false), std::nullopt);
}

TEST(Geometry, SnapToDevice) {
  // 10 * 1.5 is 15, and the size 5 * 1.5 = 7.5 comes out as 8.
  EXPECT_EQ(snap_to_device({10, 10, 5, 5}, 1.5f), (IntRect{15, 15, 8, 8}));
  // Doubling the largest value saturates instead of wrapping round.
  EXPECT_EQ(snap_to_device({kI32Max, 0, 10, 1}, 2.0f).x, kI32Max);
  EXPECT_EQ(snap_to_device({1, 1, 1, 1}, std::nanf("")), IntRect{});
  // Disjoint rectangles give size 0, not the negative 10 - 20.
  EXPECT_EQ(intersect_rect({0, 0, 10, 10}, {20, 20, 5, 5}), (IntRect{20, 20, 0, 0}));
}

}  // namespace
}  // namespace tolvui

namespace tolvui {
namespace {

TEST(NodeTree, FocusOrderTooltipsAndEffectiveFlags) {
  auto enabled = Signal<bool>::make(true);
  Element root = column().with_tooltip("window");
  root.push(Button::make("a"));
  Element group = column().enabled_if(enabled);
  group.push(Button::make("b"));
  root.push(std::move(group));
  Element never = Button::make("c");
  // Keeps this button out of the focus order although it is visible and enabled.
  never.focusable = 0;
  root.push(std::move(never));
  root.push(plain().with_tooltip("plain"));
  Window w(std::move(root));
  const NodeId a = w.child({0}), b = w.child({1, 0});
  EXPECT_EQ(w.tree.build_focus_order(*w.tree.root), (std::vector<NodeId>{a, b}));
  enabled.set(false);
  EXPECT_EQ(w.tree.build_focus_order(*w.tree.root), (std::vector<NodeId>{a}));
  EXPECT_EQ(w.tree.tooltip_text_at(w.child({3})), "plain");
  // The button has no tooltip of its own, so the search climbs to the root's.
  EXPECT_EQ(w.tree.tooltip_text_at(a), "window");

  // A hovered button that becomes disabled through its group forgets its hover.
  enabled.set(true);
  auto* button = dynamic_cast<Button*>(w.tree.node(b)->widget.get());
  EventContext ctx{w.tree, b, w.tree.absolute_rect(b), {}};
  button->event(ctx, Event::pointer(Event::Kind::Enter, 1, 1));
  ASSERT_EQ(button->pointer_state(), Button::kHover);
  enabled.set(false);
  // The stored flags change when they are propagated, so this call has to follow the signal; the
  // root has no parent, hence true.
  w.tree.propagate_effective_flags(*w.tree.root, true);
  EXPECT_EQ(button->pointer_state(), Button::kIdle);
  EXPECT_FALSE(w.tree.node(b)->effective);
}

}  // namespace
}  // namespace tolvui
