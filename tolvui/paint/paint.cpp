#include "tolvui/paint/paint.h"

#include <algorithm>
#include <cmath>

#include "kavelune/base/siphash.h"
#include "tolvui/frame.h"

namespace tolvui {
namespace {

CanvasGradient to_canvas_gradient(const LinearGradient& g) {
  return {CanvasGradient::Kind::Linear, g.x0, g.y0, g.x1, g.y1, g.stops};
}
CanvasGradient to_canvas_gradient(const RadialGradient& g) {
  return {CanvasGradient::Kind::Radial, g.radius, g.cx, g.cy, 0, g.stops};
}

bool is_layer(const NodeTree& tree, NodeId id) {
  return std::find(tree.layers.begin(), tree.layers.end(), id) != tree.layers.end();
}

void paint_children(NodeTree& tree, Canvas& canvas, const PaintPass& pass, NodeId id, int32_t x, int32_t y,
                    bool enabled) {
  const Node* n = tree.node(id);
  if (n == nullptr) return;
  const std::vector<NodeId> children = n->children;  // a widget's paint may not change them, but be safe
  for (const int round : {0, 1}) {
    for (const NodeId c : children) {
      const Node* cn = tree.node(c);
      if (cn == nullptr || cn->open_signal || is_layer(tree, c) || cn->on_top != (round == 1)) continue;
      paint_node(tree, canvas, pass, c, x, y, enabled);
    }
  }
}

}  // namespace

Paint resolve_paint(const StyleFill& fill, const UiTheme& theme) {
  Paint p;
  p.anti_alias = true;
  if (const auto* g = std::get_if<LinearGradient>(&fill)) p.gradient = to_canvas_gradient(*g);
  if (const auto* g = std::get_if<RadialGradient>(&fill)) p.gradient = to_canvas_gradient(*g);
  p.colour = fill_colour(fill, theme).value_or(0);
  return p;
}

void paint_tree(NodeTree& tree, Canvas& canvas, const PaintPass& pass) {
  if (tree.root) paint_node(tree, canvas, pass, *tree.root, 0, 0, true);
  const std::vector<NodeId> layers = tree.layers;
  for (const NodeId l : layers) {
    const Node* n = tree.node(l);
    if (n == nullptr || !n->parent || !tree.is_shown(l)) continue;
    if (n->open_signal && !n->open_signal->try_get().value_or(false)) continue;
    const IntRect origin = tree.absolute_rect(*n->parent);
    paint_node(tree, canvas, pass, l, origin.x, origin.y, tree.ancestors_enabled(*n->parent));
  }
}

void paint_node(NodeTree& tree, Canvas& canvas, const PaintPass& pass, NodeId id, int32_t px, int32_t py,
                bool parent_enabled) {
  Node* n = tree.node(id);
  if (n == nullptr || !NodeTree::is_visible(*n)) return;
  const bool enabled = parent_enabled && NodeTree::is_enabled(*n);
  const int32_t w = n->rect.w, h = n->rect.h;
  if (w <= 0 || h <= 0) return;
  const int32_t x = sat_add(sat_add(px, n->rect.x), n->offset_x);
  const int32_t y = sat_add(sat_add(py, n->rect.y), n->offset_y);
  const StyleBlock& st = n->style;
  const float r = st.corner_radius;

  bool draws = true;
  if (const std::optional<IntRect> d = canvas.dirty_bounds()) {
    const int32_t m = std::max(n->focused ? 3 : 2, shadow_margin(st.shadow, n->focused));
    const IntRect grown{sat_sub(x, m), sat_sub(y, m), sat_add(w, sat_mul(2, m)), sat_add(h, sat_mul(2, m))};
    const IntRect cut = intersect_rect(grown, *d);
    draws = cut.w > 0 && cut.h > 0;
  }
  const bool layered = st.opacity < 1.0f;
  if (layered) canvas.push_opacity(st.opacity);
  const IntRect content{sat_add(x, n->padding.left), sat_add(y, n->padding.top),
                        std::max(0, sat_sub(sat_sub(w, n->padding.left), n->padding.right)),
                        std::max(0, sat_sub(sat_sub(h, n->padding.top), n->padding.bottom))};
  if (draws) {
    if (st.shadow && alpha_of(st.shadow->colour) != 0) {
      const Shadow& s = *st.shadow;
      canvas.draw_shadow({float(x) - s.spread + s.offset_x, float(y) - s.spread, float(w) + 2 * s.spread,
                          float(h) + 2 * s.spread},
                         s.offset_y, s.blur, s.colour, std::max(r + s.spread, 0.0f));
    }
    if (st.background) canvas.fill_rounded_rect(RectF::of({x, y, w, h}), r, resolve_paint(*st.background, pass.theme));
    if (st.border && st.border_width > 0) {
      const Paint bp = Paint::solid(fill_colour(*st.border, pass.theme).value_or(0));
      const float b = float(st.border_width);
      const auto& sides = st.border_sides;
      if (sides[0] && sides[1] && sides[2] && sides[3]) {
        canvas.stroke_rounded_rect(RectF::of({x, y, w, h}), r, b, bp);
      } else {
        if (sides[0]) canvas.fill_rect({float(x), float(y), float(w), b}, bp);
        if (sides[2]) canvas.fill_rect({float(x), float(y + h) - b, float(w), b}, bp);
        if (sides[3]) canvas.fill_rect({float(x), float(y), b, float(h)}, bp);
        if (sides[1]) canvas.fill_rect({float(x + w) - b, float(y), b, float(h)}, bp);
      }
    }
    FrameContext& f = frame_context();
    f.paint_rect = IntRect{x, y, w, h};
    if (n->widget) n->widget->paint(PaintArgs{{x, y, w, h}, content, n->focused, enabled}, canvas, st);
    f.paint_rect.reset();
    n = tree.node(id);
    if (n == nullptr) return;
    if (n->focused && pass.focus_visible) {
      canvas.stroke_rounded_rect({float(x) - 1, float(y) - 1, float(w) + 2, float(h) + 2}, r + 1, 2.0f,
                                 Paint::solid(resolve_role(role::kAccent, pass.theme)));
    }
  }
  if (!n->clip_children) {
    paint_children(tree, canvas, pass, id, x, y, enabled);
  } else {
    canvas.save_clip();
    canvas.push_clip(RectF::of(content));
    paint_children(tree, canvas, pass, id, x, y, enabled);
    canvas.restore_clip();
  }
  n = tree.node(id);
  if (n != nullptr && n->layout.kind == ElementKind::Scroll && n->content_height > content.h && content.h > 0) {
    const int32_t root_w = tree.root && tree.node(*tree.root) ? tree.node(*tree.root)->rect.w : tree.width;
    const float inset = int64_t{x} + w >= int64_t{root_w} - 8 ? 8.0f : 0.0f;
    const float C = float(n->content_height), V = float(content.h);
    const float ratio = std::min(V / C, 1.0f);
    const float T = std::max(ratio * V, 24.0f);
    const float at = float(n->scroll_offset) / (C - V) * (V - T) + float(content.y);
    canvas.fill_rounded_rect({float(x + w) - 7 - 3 - inset, at, 7.0f, T}, 3.5f,
                             Paint::solid(resolve_role(role::kBorder, pass.theme)));
  }
  if (layered) canvas.pop_opacity();
}

IntRect inflate_damage(const IntRect& d, int32_t width, int32_t height) {
  const IntRect win{0, 0, width, height};
  const IntRect r = intersect_rect({sat_sub(d.x, 2), sat_sub(d.y, 2), sat_add(d.w, 4), sat_add(d.h, 4)}, win);
  const int64_t x0 = r.x & ~int64_t{3}, y0 = r.y & ~int64_t{3};
  const int64_t x1 = (int64_t{r.x} + r.w + 3) & ~int64_t{3}, y1 = (int64_t{r.y} + r.h + 3) & ~int64_t{3};
  return intersect_rect({sat_i32(x0), sat_i32(y0), sat_i32(x1 - x0), sat_i32(y1 - y0)}, win);
}

LayoutFingerprint layout_fingerprint(const NodeTree& tree) {
  LayoutFingerprint out;
  auto& in = out.inputs;
  for (uint32_t i = 0; i < tree.slots.size(); ++i) {
    const auto& slot = tree.slots[i];
    if (!slot.node) continue;
    const Node& n = *slot.node;
    in.push_back(int32_t(i));
    in.push_back(int32_t(slot.generation));
    in.push_back(NodeTree::is_visible(n));
    in.push_back(NodeTree::is_enabled(n));
    std::optional<uint8_t> role;
    if (n.style.text_colour_signal) {
      const auto v = n.style.text_colour_signal->try_get();
      if (v && *v != 255) role = *v;
    }
    if (!role && n.style.text_colour_role != kNoRole) role = n.style.text_colour_role;
    in.push_back(role ? 1 + *role : 0);
    in.insert(in.end(), {n.rect.x, n.rect.y, n.rect.w, n.rect.h, n.offset_x, n.offset_y, n.on_top});
  }
  kavelune::SipHasher h(0, 0);
  h.write(in.data(), in.size() * sizeof(int32_t));
  out.hash = h.finish();
  return out;
}

}  // namespace tolvui
