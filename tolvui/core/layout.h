// tolvui/core/layout.h: sizes and places the nodes of an arena in two passes: measure
// (bottom-up, under per-axis constraints) and arrange (top-down). Whole logical pixels; every
// sum saturates and no size is negative.
#pragma once

#include <cstdint>
#include <vector>

#include "tolvui/core/node_tree.h"

namespace tolvui {

class TextSystem;

enum class AxisMode : uint8_t { Exact = 0, AtMost = 1, Unbounded = 2 };

struct AxisConstraint {
  int32_t size = 0;
  AxisMode mode = AxisMode::AtMost;
  friend bool operator==(const AxisConstraint&, const AxisConstraint&) = default;
};

AxisConstraint resolve_length(const Length& length, int32_t available, bool parent_unbounded);
int32_t align_offset(Align align, int32_t available, int32_t size);
std::vector<NodeId> layout_children(const NodeTree& tree, NodeId id);

TextExtent measure_node(NodeTree& tree, NodeId id, AxisConstraint w, AxisConstraint h, TextSystem& text);
void arrange_node(NodeTree& tree, NodeId id, const IntRect& rect);

// The window's layout: the root measured at exactly width x height, then arranged there.
void layout_window(NodeTree& tree, int32_t width, int32_t height, TextSystem& text);

}  // namespace tolvui
