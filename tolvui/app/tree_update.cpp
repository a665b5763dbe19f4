// The tree's own pass before a layout: update hooks in rounds, the root laid out to the window,
// and the anchored layers placed beside their anchors (closed when the anchor is out of sight).
#include <algorithm>

#include "tolvui/app/tree_update.h"
#include "tolvui/core/layout.h"
#include "tolvui/ui/element.h"

namespace tolvui {

namespace {

// A layer with no signal, or whose signal yields no value, counts as closed.
bool layer_open(const Node& n) { return n.open_signal && n.open_signal->try_get().value_or(false); }

// Writes the signal only when it is open, so a closed layer causes no further set.
void close_layer(const Node& n) {
  if (layer_open(n)) n.open_signal->set(false);
}

}  // namespace

void update_tree(NodeTree& tree, int32_t W, int32_t H, TextSystem& text) {
  tree.width = W;
  tree.height = H;
  // A copy, because hooks may append to update_nodes while the round runs.
  std::vector<NodeId> round = tree.update_nodes;
  for (int r = 0; r < kUpdateRounds && !round.empty(); ++r) {
    const size_t before = tree.update_nodes.size();
    for (const NodeId id : round) {
      Node* n = tree.node(id);
      if (n == nullptr || !n->widget || !tree.ancestors_enabled(id)) continue;
      // The widget is held outside the tree while its hook runs, so a hook that removes its own
      // node doesn't destroy the running widget. The node is then looked up again by id, since the
      // earlier pointer may be stale.
      std::unique_ptr<Widget> w = std::move(n->widget);
      n->widget = std::make_unique<EmptyWidget>();
      UpdateContext ctx{tree, id};
      w->update(ctx);
      if (Node* back = tree.node(id)) back->widget = std::move(w);
    }
    // The next round takes just the ids added during this one: with 3 before and 5 now, those at 3
    // and 4.
    round.assign(tree.update_nodes.begin() + long(std::min(before, tree.update_nodes.size())), tree.update_nodes.end());
  }
  // Pruned after the rounds, as pruning between them would shift the positions that `before`
  // relies on.
  std::erase_if(tree.update_nodes, [&](NodeId id) { return !tree.is_live(id); });
  layout_window(tree, W, H, text);
  std::erase_if(tree.layers, [&](NodeId id) { return !tree.is_live(id); });
  for (const NodeId l : tree.layers) {
    const Node* n = tree.node(l);
    if (n == nullptr) continue;
    if (tree.is_blocked(l)) {
      close_layer(*n);
      continue;
    }
    if (!layer_open(*n) || !n->parent || !tree.is_shown(*n->parent)) continue;
    const NodeId anchor = *n->parent;
    const IntRect a = tree.absolute_rect(anchor);
    // Starts as the part of the anchor inside the window, then shrinks to the padded inside of
    // each clipping ancestor. An anchor scrolled out of its container ends up empty and its layer
    // closes.
    IntRect seen = intersect_rect(a, {0, 0, W, H});
    for (const NodeId p : tree.path_to_root(anchor)) {
      if (p == anchor) continue;
      const Node* pn = tree.node(p);
      if (pn == nullptr || !pn->clip_children) continue;
      const IntRect pr = tree.absolute_rect(p);
      seen = intersect_rect(seen, {sat_add(pr.x, pn->padding.left), sat_add(pr.y, pn->padding.top),
                                   std::max(0, pr.w - pn->padding.left - pn->padding.right),
                                   std::max(0, pr.h - pn->padding.top - pn->padding.bottom)});
    }
    if (seen.w <= 0 || seen.h <= 0) {
      close_layer(*n);
      continue;
    }
    const TextExtent e = measure_node(tree, l, resolve_length(n->width, W, false), resolve_length(n->height, H, false), text);
    const int32_t w = e.width, h = e.height;
    // With H = 600, an anchor at y 500 of height 30 and a layer of height 80, below needs 614, so
    // it goes above at 500 - 80 - 4 = 416. The sum is 64-bit so that it can't overflow.
    int32_t y = int64_t{a.y} + a.h + h + 4 <= H ? sat_add(a.bottom(), 4) : sat_sub(sat_sub(a.y, h), 4);
    // Neither side fits, so the layer rests on the window's bottom edge, or at 0 if it is taller
    // than the window.
    if (y < 0) y = std::max(0, H - h);
    const int32_t x = std::clamp(a.x, 0, std::max(0, W - w));
    tree.origin_x = a.x;
    tree.origin_y = a.y;
    // The rectangle is relative to the anchor, whose window position is held in origin_x and
    // origin_y during the call; y 416 beside an anchor at 500 is passed as -84.
    arrange_node(tree, l, {sat_sub(x, a.x), sat_sub(y, a.y), w, h});
    tree.origin_x = tree.origin_y = 0;
  }
}

}  // namespace tolvui
