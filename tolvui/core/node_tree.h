// tolvui/core/node_tree.h: a window's arena of element nodes, and the queries the window asks
// of it: liveness, visibility and enabled state through the ancestors, modal blocking,
// absolute rectangles, hit testing, the wheel target and scrolling into view. Every query
// treats a dead id as no node.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tolvui/event.h"
#include "tolvui/geometry.h"
#include "tolvui/node_id.h"
#include "tolvui/signal.h"
#include "tolvui/style.h"
#include "tolvui/widget.h"

namespace tolvui {

using Predicate = std::shared_ptr<const std::function<uint8_t()>>;  // 0 false, 1 or 2 true
using WeightFn = std::shared_ptr<const std::function<float()>>;
using EventHandler = std::function<bool(EventContext&, const Event&)>;
using ContextMenuFn = std::shared_ptr<const std::function<void(EventContext&)>>;
// Files dropped on the node: their paths.
using DropFn = std::function<void(EventContext&, const std::vector<std::string>& paths)>;

// The layout settings of an element, copied whole.
struct LayoutWord {
  ElementKind kind = ElementKind::Plain;
  Align cross_align = Align::Start;
  Axis axis = Axis::Horizontal;
  uint32_t gap = 0;
};

struct Node {
  std::vector<NodeId> children;
  StyleBlock style;
  std::optional<std::string> tooltip;
  Length width, height;
  LayoutWord layout;
  std::unique_ptr<Widget> widget;
  IntRect rect;  // relative to the parent's absolute position
  Edges padding, margin;
  Predicate visible_predicate;
  WeightFn flex_fn;
  Predicate enabled_predicate;
  EventHandler on_event;
  ContextMenuFn context_menu;
  DropFn on_drop;
  int32_t offset_x = 0, offset_y = 0;
  std::optional<NodeId> parent;
  std::optional<Signal<bool>> visible_when, enabled_when, open_signal;
  uint32_t min_width = 0, max_width = 0, max_height = 0;
  int32_t scroll_offset = 0, content_height = 0, overscroll = 0;
  int32_t measured_w = 0, measured_h = 0;
  bool visible = true, enabled = true, caption_area = false, clip_children = false;
  bool focused = false, on_top = false, accepts_drops = false;
  uint8_t autofocus = 2, focusable = 2;
  Align align_self = Align::Unset, align_self_y = Align::Unset;
  bool effective = true;  // visible and enabled with every ancestor, as last propagated
};

class NodeTree {
 public:
  struct Slot {
    std::optional<Node> node;
    uint32_t generation = 0;
  };

  // A new node in the most recently freed slot, else a new slot.
  NodeId insert(Node node);
  // Frees the node and its subtree; their ids die.
  void remove(NodeId id);

  bool is_live(NodeId id) const;
  Node* node(NodeId id);
  const Node* node(NodeId id) const;

  static bool is_visible(const Node& n);
  static bool is_enabled(const Node& n);
  bool ancestors_enabled(NodeId id) const;
  bool is_shown(NodeId id) const;
  std::vector<NodeId> path_to_root(NodeId id) const;
  IntRect absolute_rect(NodeId id) const;
  std::optional<IntRect> parent_absolute_rect(NodeId id) const;
  // The innermost modal host while an overlay is open; none otherwise.
  std::optional<NodeId> modal_root() const;
  bool is_blocked(NodeId id) const;

  std::optional<NodeId> hit_test(int32_t x, int32_t y) const;
  bool caption_hit(int32_t x, int32_t y) const;
  std::optional<NodeId> scroll_target(int32_t x, int32_t y, bool downwards) const;
  bool scroll_into_view(NodeId id);
  bool node_has_tooltip(NodeId id) const;
  void set_focus_flag(std::optional<NodeId> old_id, std::optional<NodeId> new_id);

  // From the node up: the widget's own tooltip, else the node's where the widget allows it.
  std::optional<std::string> tooltip_text_at(NodeId id) const;
  // Pre-order from `scope`, entering only visible and enabled nodes: the nodes that take focus.
  std::vector<NodeId> build_focus_order(NodeId scope) const;
  // Stores each node's effective flag (visible and enabled with its ancestors); a node that
  // stops being effective forgets its hover and press.
  void propagate_effective_flags(NodeId id, bool parent_effective);

  std::vector<Slot> slots;
  std::vector<uint32_t> free;
  std::vector<NodeId> update_nodes;
  std::vector<Signal<bool>> closables;
  std::vector<NodeId> layers;
  int32_t origin_x = 0, origin_y = 0;  // absolute origin while positioning
  int32_t width = 0, height = 0;        // the window's logical size as last laid out
  std::optional<NodeId> root;
  std::optional<NodeId> pending_focus;

 private:
  std::optional<NodeId> try_node(NodeId id, int32_t ox, int32_t oy, int32_t x, int32_t y, bool caption) const;
};

}  // namespace tolvui
