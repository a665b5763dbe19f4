/*
 * Works out sizes and positions for a node tree in two passes that share state through the nodes.
 * measure_node recurses down with a constraint per axis, lets flex_content divide a row or column,
 * and leaves the resulting size in measured_w and measured_h. arrange_node then reads those sizes
 * and writes the children's rects relative to their parent, so it must run after a measure of the
 * same tree. layout_window runs both in that order from the root. Both passes take their children
 * from layout_children, which keeps them agreed on who takes part.
 */
#include "tolvui/core/layout.h"

#include <algorithm>
#include <cmath>

#include "tolvui/text/text_system.h"

namespace tolvui {
namespace {

int32_t px_of(const Length& l) { return sat_u32(l.px); }
int32_t nonneg(int32_t v) { return std::max(v, 0); }

struct ChildLengths {
  Length width, height;
  Edges margin;
};

// A child with flex_fn gets its weight from that call at every measure, and the weight replaces
// its length on the parent's main axis; the cross length stays as set.
ChildLengths child_lengths(const Node& c, bool horizontal_parent) {
  ChildLengths out{c.width, c.height, c.margin};
  if (c.flex_fn) {
    // NaN is tested first because std::max(NaN, 0.0f) would return the NaN and carry it into the
    // sum of weights.
    const float w = (*c.flex_fn)();
    (horizontal_parent ? out.width : out.height) = Length::flex(std::isnan(w) ? 0.0f : std::max(w, 0.0f));
  }
  return out;
}

TextExtent measure_with(NodeTree& tree, NodeId id, bool horizontal, AxisConstraint main, AxisConstraint cross,
                        TextSystem& text) {
  const TextExtent e = horizontal ? measure_node(tree, id, main, cross, text) : measure_node(tree, id, cross, main, text);
  return e;
}

// Main and cross sizes of a measured extent.
int32_t main_of(const TextExtent& e, bool horizontal) { return horizontal ? e.width : e.height; }
int32_t cross_of(const TextExtent& e, bool horizontal) { return horizontal ? e.height : e.width; }

// Sizes the children in two rounds. Those with a length of their own are measured first and add up
// in U; the flexible ones then divide what is left of the main extent A. X keeps the largest cross
// size, margins included.
TextExtent flex_content(NodeTree& tree, NodeId id, const Node& n, int32_t cw, AxisMode mw, int32_t ch, AxisMode mh,
                        TextSystem& text) {
  const bool horizontal = n.layout.axis == Axis::Horizontal;
  const int32_t A = horizontal ? cw : ch, C = horizontal ? ch : cw;
  const AxisMode main_mode = horizontal ? mw : mh, cross_mode = horizontal ? mh : mw;
  const bool main_unbounded = main_mode == AxisMode::Unbounded;
  const bool cross_unbounded = cross_mode == AxisMode::Unbounded;
  const std::vector<NodeId> kids = layout_children(tree, id);
  double S = 0;
  int32_t U = 0, X = 0;
  struct Flexible {
    NodeId id;
    float weight;
    Length cross;
    int32_t cross_margins;
  };
  std::vector<Flexible> flexible;
  std::vector<Flexible> as_auto;
  for (const NodeId k : kids) {
    const Node& c = *tree.node(k);
    const ChildLengths l = child_lengths(c, horizontal);
    const Length main_len = horizontal ? l.width : l.height, cross_len = horizontal ? l.height : l.width;
    const int32_t main_margins = horizontal ? sat_add(l.margin.left, l.margin.right) : sat_add(l.margin.top, l.margin.bottom);
    const int32_t cross_margins = horizontal ? sat_add(l.margin.top, l.margin.bottom) : sat_add(l.margin.left, l.margin.right);
    // Margins count before the branch for flexible children, so the space shared out later is
    // already net of their margins too.
    U = sat_add(U, main_margins);
    Length main_for_measure = main_len;
    if (main_len.kind == Length::Kind::Flex) {
      if (!main_unbounded) {
        S += main_len.weight;
        flexible.push_back({k, main_len.weight, cross_len, cross_margins});
        continue;
      }
      // On an unbounded main axis a weight has nothing to share: the child takes its content.
      main_for_measure = Length::automatic();
    }
    // An exact fill would claim the whole main extent for one child and leave nothing for its
    // siblings, so here it takes its content size.
    if (main_for_measure.kind == Length::Kind::Fill) main_for_measure = Length::automatic();
    const AxisConstraint mc = resolve_length(main_for_measure, A, main_unbounded);
    const AxisConstraint cc = resolve_length(cross_len, C, cross_unbounded);
    const TextExtent e = measure_with(tree, k, horizontal, mc, cc, text);
    U = sat_add(U, main_of(e, horizontal));
    X = std::max(X, sat_add(cross_of(e, horizontal), cross_margins));
  }
  if (kids.size() >= 2) U = sat_add(U, sat_mul(int32_t(std::min<size_t>(kids.size() - 1, kI32Max)), sat_u32(n.layout.gap)));
  if (!flexible.empty()) {
    const int32_t R = std::max(sat_sub(A, U), 0);
    int64_t given = 0;
    for (size_t i = 0; i < flexible.size(); ++i) {
      const Flexible& f = flexible[i];
      AxisConstraint mc;
      // Written as a negation so that a NaN sum takes this branch as well.
      if (!(S > 0)) {
        // Weights that sum to nothing share nothing either: content size, like Auto.
        mc = resolve_length(Length::automatic(), A, false);
      } else if (i + 1 < flexible.size()) {
        // Weights 1, 1, 2 over R = 101 give 25.25 cut to 25 twice, and the last child receives 101
        // - 50 = 51.
        const double share = std::trunc(double(f.weight) * R / S);
        // Infinite weights can make the quotient NaN, and casting NaN or an out-of-range double to
        // an integer is undefined, hence the test and the clamp before the cast.
        const int32_t s = std::isnan(share) ? 0 : sat_i32(int64_t(std::clamp(share, 0.0, double(kI32Max))));
        given += s;
        mc = {s, AxisMode::Exact};
      } else {
        mc = {sat_i32(std::max<int64_t>(R - given, 0)), AxisMode::Exact};
      }
      const AxisConstraint cc = resolve_length(f.cross, C, cross_unbounded);
      const TextExtent e = measure_with(tree, f.id, horizontal, mc, cc, text);
      U = sat_add(U, main_of(e, horizontal));
      X = std::max(X, sat_add(cross_of(e, horizontal), f.cross_margins));
    }
  }
  return horizontal ? TextExtent{U, X} : TextExtent{X, U};
}

}  // namespace

// Turns a length into a constraint. Pixels stay exact even under an unbounded parent; the others
// need a real extent, and without one they become Unbounded with a size of 0 that measure_node
// ignores.
AxisConstraint resolve_length(const Length& l, int32_t available, bool parent_unbounded) {
  switch (l.kind) {
    case Length::Kind::Px: return {px_of(l), AxisMode::Exact};
    case Length::Kind::Fill:
      return parent_unbounded ? AxisConstraint{0, AxisMode::Unbounded} : AxisConstraint{nonneg(available), AxisMode::Exact};
    case Length::Kind::Auto:
    case Length::Kind::Flex:
      return parent_unbounded ? AxisConstraint{0, AxisMode::Unbounded} : AxisConstraint{nonneg(available), AxisMode::AtMost};
  }
  return {nonneg(available), AxisMode::AtMost};
}

// Centring 40 in 100 gives 30. A child larger than the space gives 0, so it overflows at the far
// end and not before the start; the remaining alignments also give 0.
int32_t align_offset(Align a, int32_t available, int32_t size) {
  switch (a) {
    case Align::Center: return std::max<int32_t>(sat_sub(available, size) / 2, 0);
    case Align::End: return std::max(sat_sub(available, size), 0);
    default: return 0;
  }
}

// Nodes with an open_signal are left out along with dead and hidden ones. Visibility is evaluated
// afresh per call, so a change between measure and arrange would place a child with an old
// measured size.
std::vector<NodeId> layout_children(const NodeTree& tree, NodeId id) {
  std::vector<NodeId> out;
  const Node* n = tree.node(id);
  if (n == nullptr) return out;
  for (const NodeId c : n->children) {
    const Node* k = tree.node(c);
    if (k != nullptr && NodeTree::is_visible(*k) && !k->open_signal) out.push_back(c);
  }
  return out;
}

TextExtent measure_node(NodeTree& tree, NodeId id, AxisConstraint w, AxisConstraint h, TextSystem& text) {
  Node* n = tree.node(id);
  if (n == nullptr) return {};
  if (!NodeTree::is_visible(*n)) {
    n->measured_w = n->measured_h = 0;
    return {};
  }
  const int32_t P = sat_add(n->padding.left, n->padding.right), Q = sat_add(n->padding.top, n->padding.bottom);
  const int32_t aw = w.mode == AxisMode::Unbounded ? kUnboundedExtent : w.size;
  const int32_t ah = h.mode == AxisMode::Unbounded ? kUnboundedExtent : h.size;
  const int32_t max_w = sat_u32(n->max_width), min_w = sat_u32(n->min_width), max_h = sat_u32(n->max_height);
  int32_t cw = std::max(sat_sub(aw, P), 0);
  // The width limit narrows the offer itself, so content is measured within it; a maximum of 0
  // means no limit. The height limit acts on the result alone.
  if (max_w >= 1) cw = std::min(cw, std::max(sat_sub(max_w, P), 0));
  const int32_t ch = std::max(sat_sub(ah, Q), 0);

  TextExtent content;
  switch (n->layout.kind) {
    case ElementKind::Plain:
      content = n->widget ? n->widget->measure(cw, ch, n->style, text) : TextExtent{};
      break;
    case ElementKind::Stack: {
      for (const NodeId k : layout_children(tree, id)) {
        const Node& c = *tree.node(k);
        const AxisConstraint kw = resolve_length(c.width, cw, w.mode == AxisMode::Unbounded);
        const AxisConstraint kh = resolve_length(c.height, ch, h.mode == AxisMode::Unbounded);
        const Edges m = c.margin;
        const TextExtent e = measure_node(tree, k, kw, kh, text);
        content.width = std::max(content.width, sat_add(e.width, sat_add(m.left, m.right)));
        content.height = std::max(content.height, sat_add(e.height, sat_add(m.top, m.bottom)));
      }
      break;
    }
    case ElementKind::Scroll: {
      for (const NodeId k : layout_children(tree, id)) {
        const Node& c = *tree.node(k);
        const Edges m = c.margin;
        const AxisConstraint kw = resolve_length(c.width, cw, false);
        // Height is unbounded so children report their full length; a Fill height falls back to
        // content as well.
        const AxisConstraint kh = resolve_length(c.height, 0, true);
        const TextExtent e = measure_node(tree, k, kw, kh, text);
        content.width = std::max(content.width, sat_add(e.width, sat_add(m.left, m.right)));
        content.height = sat_add(content.height, sat_add(e.height, sat_add(m.top, m.bottom)));
      }
      // Kept without padding, to match the viewport height it is compared with when the offset is
      // clamped.
      tree.node(id)->content_height = content.height;
      break;
    }
    case ElementKind::Flex:
      content = flex_content(tree, id, *n, cw, w.mode, ch, h.mode, text);
      break;
  }
  n = tree.node(id);  // measuring children never moves the arena, but stay safe
  int32_t width = w.mode == AxisMode::Exact ? w.size : sat_add(content.width, P);
  if (w.mode == AxisMode::AtMost) width = std::min(width, w.size);
  width = std::max(width, 0);
  // The minimum comes after the AtMost cap and may exceed the offer; the maximum comes last and
  // wins a conflict: minimum 100 with maximum 90 gives 90.
  width = std::max(width, min_w);
  if (max_w >= 1) width = std::min(width, max_w);
  int32_t height = h.mode == AxisMode::Exact ? h.size : sat_add(content.height, Q);
  if (h.mode == AxisMode::AtMost) height = std::min(height, h.size);
  height = std::max(height, 0);
  if (max_h >= 1) height = std::min(height, max_h);
  width = std::max(width, 0);
  height = std::max(height, 0);
  n->measured_w = width;
  n->measured_h = height;
  return {width, height};
}

// rect is relative to the parent. The tree's origin holds the absolute position of the node being
// arranged while its children are placed.
void arrange_node(NodeTree& tree, NodeId id, const IntRect& rect) {
  Node* n = tree.node(id);
  if (n == nullptr) return;
  n->rect = rect;
  if (!NodeTree::is_visible(*n)) return;
  const int32_t saved_x = tree.origin_x, saved_y = tree.origin_y;
  tree.origin_x = sat_add(tree.origin_x, rect.x);
  tree.origin_y = sat_add(tree.origin_y, rect.y);
  const Edges pad = n->padding;
  const int32_t W = std::max(sat_sub(sat_sub(rect.w, pad.left), pad.right), 0);
  const int32_t H = std::max(sat_sub(sat_sub(rect.h, pad.top), pad.bottom), 0);
  const int32_t left = pad.left, top = pad.top;
  const std::vector<NodeId> kids = layout_children(tree, id);
  switch (n->layout.kind) {
    case ElementKind::Plain: break;
    case ElementKind::Stack:
      for (const NodeId k : kids) {
        const Node& c = *tree.node(k);
        const Edges m = c.margin;
        const Align ah = c.align_self == Align::Unset ? Align::Start : c.align_self;
        // An unset vertical alignment follows the horizontal one, so a single Center centres on
        // both axes.
        const Align av = c.align_self_y == Align::Unset ? ah : c.align_self_y;
        const int32_t aw = std::max(sat_sub(sat_sub(W, m.left), m.right), 0);
        const int32_t avh = std::max(sat_sub(sat_sub(H, m.top), m.bottom), 0);
        const int32_t cw = ah == Align::Stretch ? aw : c.measured_w;
        const int32_t ch = av == Align::Stretch ? avh : c.measured_h;
        arrange_node(tree, k,
                     {sat_add(sat_add(left, m.left), align_offset(ah, aw, cw)),
                      sat_add(sat_add(top, m.top), align_offset(av, avh, ch)), cw, ch});
      }
      break;
    case ElementKind::Flex: {
      const bool horizontal = n->layout.axis == Axis::Horizontal;
      const Align cross_align = n->layout.cross_align;
      const int32_t gap = sat_u32(n->layout.gap);
      int32_t cursor = horizontal ? left : top;
      const int32_t cross_start = horizontal ? top : left;
      const int32_t cross_avail = horizontal ? H : W;
      for (const NodeId k : kids) {
        const Node& c = *tree.node(k);
        const Edges m = c.margin;
        const Align a = c.align_self == Align::Unset ? cross_align : c.align_self;
        const int32_t cm0 = horizontal ? m.top : m.left, cm1 = horizontal ? m.bottom : m.right;
        const int32_t mm0 = horizontal ? m.left : m.top, mm1 = horizontal ? m.right : m.bottom;
        const int32_t b = std::max(sat_sub(sat_sub(cross_avail, cm0), cm1), 0);
        const int32_t sm = horizontal ? c.measured_w : c.measured_h;
        const int32_t sc = horizontal ? c.measured_h : c.measured_w;
        const int32_t cross_size = a == Align::Stretch ? b : sc;
        const int32_t cross_pos = sat_add(sat_add(cross_start, cm0), align_offset(a, b, cross_size));
        const int32_t main_pos = sat_add(cursor, mm0);
        arrange_node(tree, k, horizontal ? IntRect{main_pos, cross_pos, sm, cross_size} : IntRect{cross_pos, main_pos, cross_size, sm});
        cursor = sat_add(sat_add(sat_add(main_pos, sm), mm1), gap);
      }
      break;
    }
    case ElementKind::Scroll: {
      // Content or viewport may have changed since the offset was set: content 1000 in a viewport
      // of 300 brings 900 down to 700.
      n->scroll_offset = std::clamp(n->scroll_offset, 0, std::max(sat_sub(n->content_height, H), 0));
      int32_t reduction = 0;
      if (n->content_height > H) {
        const Node* r = tree.root ? tree.node(*tree.root) : nullptr;
        // The root's rect is already set because parents are arranged first. A right edge of 200
        // in a root 400 wide costs 10; in a root 200 wide it is within 8 of the edge and costs 18.
        const int32_t right_edge = sat_add(sat_add(tree.origin_x, left), W);
        const int32_t inset = r != nullptr && right_edge >= sat_sub(r->rect.w, 8) ? 8 : 0;
        reduction = 10 + inset;
      }
      // overscroll shifts the children past the clamped range without touching scroll_offset.
      int32_t y = sat_add(sat_sub(top, n->scroll_offset), n->overscroll);
      for (const NodeId k : kids) {
        const Node& c = *tree.node(k);
        const Edges m = c.margin;
        const int32_t h = c.measured_h;
        arrange_node(tree, k,
                     {sat_add(left, m.left), sat_add(y, m.top),
                      std::max(sat_sub(sat_sub(sat_sub(W, reduction), m.left), m.right), 0), h});
        y = sat_add(y, sat_add(h, sat_add(m.top, m.bottom)));
      }
      break;
    }
  }
  // Restored so the next sibling starts from the parent's origin again.
  tree.origin_x = saved_x;
  tree.origin_y = saved_y;
}

void layout_window(NodeTree& tree, int32_t width, int32_t height, TextSystem& text) {
  tree.width = width;
  tree.height = height;
  if (!tree.root) return;
  // The root's own width and height lengths play no part, since the window size is passed as
  // exact.
  measure_node(tree, *tree.root, {width, AxisMode::Exact}, {height, AxisMode::Exact}, text);
  tree.origin_x = tree.origin_y = 0;
  arrange_node(tree, *tree.root, {0, 0, width, height});
}

}  // namespace tolvui
