// tolvui/paint/paint.h: the paint pass. A laid-out node tree becomes canvas calls, node by node
// in a fixed order (opacity group, shadow, background, border, widget, focus ring, children,
// scroll thumb), then the anchored layers above it. Nodes outside the canvas's dirty bounds
// skip their own drawing but not their children's.
#pragma once

#include <cstdint>
#include <optional>

#include "tolvui/canvas.h"
#include "tolvui/core/node_tree.h"
#include "tolvui/theme.h"

namespace tolvui {

struct PaintPass {
  const UiTheme& theme;
  bool focus_visible = false;
};

void paint_tree(NodeTree& tree, Canvas& canvas, const PaintPass& pass);
void paint_node(NodeTree& tree, Canvas& canvas, const PaintPass& pass, NodeId id, int32_t px, int32_t py,
                bool parent_enabled);

Paint resolve_paint(const StyleFill& fill, const UiTheme& theme);

// Damage widened by 2, cut to the window and aligned outwards to multiples of 4.
IntRect inflate_damage(const IntRect& d, int32_t width, int32_t height);

// What a layout produced, node by node: two layouts with equal inputs paint alike. The hash
// picks out a change quickly; equal hashes still compare the inputs, so a collision never
// passes a changed layout off as the same.
struct LayoutFingerprint {
  uint64_t hash = 0;
  std::vector<int32_t> inputs;
  friend bool operator==(const LayoutFingerprint& a, const LayoutFingerprint& b) {
    return a.hash == b.hash && a.inputs == b.inputs;
  }
};
LayoutFingerprint layout_fingerprint(const NodeTree& tree);

}  // namespace tolvui
