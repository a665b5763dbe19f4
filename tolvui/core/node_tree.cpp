/*
 * Keeps UI nodes in a slot arena addressed by index and generation, and answers questions about
 * them by walking parent and child links. Removing a node raises its slot's generation, so node()
 * returns null for ids kept from before and the walks step over them or stop there. Rects are
 * relative to the parent, as the layout leaves them, and absolute positions are summed up the path
 * on demand. Hit testing searches the layers before the root, and the same search feeds the
 * caption and scroll lookups. Visibility and enablement are evaluated from flags, signals and
 * predicates at the time of the query.
 */
#include "tolvui/core/node_tree.h"

#include <algorithm>

namespace tolvui {
namespace {

bool tri(const Predicate& p) { return !p || (*p)() != 0; }
// A missing signal counts as true, but one whose value cannot be read counts as false.
bool sig(const std::optional<Signal<bool>>& s) { return !s || s->try_get().value_or(false); }

int32_t viewport(const Node& n) {
  return std::max(0, sat_sub(sat_sub(n.rect.h, n.padding.top), n.padding.bottom));
}

}  // namespace

// Reuses the slot freed last before growing. Links between parent and child are stored as given,
// not made here.
NodeId NodeTree::insert(Node n) {
  if (!free.empty()) {
    const uint32_t index = free.back();
    free.pop_back();
    Slot& s = slots[index];
    s.node.reset();
    s.node.emplace(std::move(n));
    return {index, s.generation};
  }
  slots.push_back(Slot{std::move(n), 0});
  return {static_cast<uint32_t>(slots.size() - 1), 0};
}

// Frees the subtree from the leaves up. The parent's child list keeps the dead id; readers skip it
// because node() returns null.
void NodeTree::remove(NodeId id) {
  Node* n = node(id);
  if (n == nullptr) return;
  const std::vector<NodeId> children = n->children;
  for (const NodeId c : children) remove(c);
  Slot& s = slots[id.index];
  s.node.reset();
  // After this a kept id {3, 0} no longer matches, and insert hands out {3, 1} for the same slot.
  ++s.generation;
  free.push_back(id.index);
  std::erase(layers, id);
  std::erase(update_nodes, id);
}

bool NodeTree::is_live(NodeId id) const {
  return id.index < slots.size() && slots[id.index].node && slots[id.index].generation == id.generation;
}
Node* NodeTree::node(NodeId id) { return is_live(id) ? &*slots[id.index].node : nullptr; }
const Node* NodeTree::node(NodeId id) const { return is_live(id) ? &*slots[id.index].node : nullptr; }

bool NodeTree::is_visible(const Node& n) { return n.visible && sig(n.visible_when) && tri(n.visible_predicate); }
bool NodeTree::is_enabled(const Node& n) { return n.enabled && sig(n.enabled_when) && tri(n.enabled_predicate); }

// A dead id ends the walk as enabled, whereas is_shown treats it as not shown.
bool NodeTree::ancestors_enabled(NodeId id) const {
  for (std::optional<NodeId> cur = id; cur;) {
    const Node* n = node(*cur);
    if (n == nullptr) return true;
    if (!is_enabled(*n)) return false;
    cur = n->parent;
  }
  return true;
}

bool NodeTree::is_shown(NodeId id) const {
  for (std::optional<NodeId> cur = id; cur;) {
    const Node* n = node(*cur);
    if (n == nullptr || !is_visible(*n)) return false;
    cur = n->parent;
  }
  return !is_blocked(id);
}

std::vector<NodeId> NodeTree::path_to_root(NodeId id) const {
  std::vector<NodeId> path{id};
  const Node* n = node(id);
  while (n != nullptr && n->parent) {
    const Node* p = node(*n->parent);
    if (p == nullptr) break;
    path.push_back(*n->parent);
    n = p;
  }
  return path;
}

IntRect NodeTree::absolute_rect(NodeId id) const {
  const Node* n = node(id);
  if (n == nullptr) return {};
  IntRect r{0, 0, n->rect.w, n->rect.h};
  for (const Node* cur = n; cur != nullptr; cur = cur->parent ? node(*cur->parent) : nullptr) {
    r.x = sat_add(r.x, sat_add(cur->rect.x, cur->offset_x));
    r.y = sat_add(r.y, sat_add(cur->rect.y, cur->offset_y));
  }
  return r;
}

std::optional<IntRect> NodeTree::parent_absolute_rect(NodeId id) const {
  const Node* n = node(id);
  if (n == nullptr || !n->parent || !is_live(*n->parent)) return std::nullopt;
  return absolute_rect(*n->parent);
}

std::optional<NodeId> NodeTree::modal_root() const {
  // The tree is walked just while a signal in closables is true; otherwise there is no modal,
  // whatever the widgets say.
  const bool open = std::any_of(closables.begin(), closables.end(),
                                [](const Signal<bool>& s) { return s.try_get().value_or(false); });
  if (!open || !root) return std::nullopt;
  std::optional<NodeId> found;
  std::vector<NodeId> stack{*root};
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    const Node* n = node(id);
    if (n == nullptr || !is_visible(*n) || !is_enabled(*n)) continue;
    // Later finds overwrite earlier ones, so the last modal in document order wins, a nested one
    // over its container.
    if (n->widget && n->widget->is_modal()) found = id;
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(*it);
  }
  return found;
}

bool NodeTree::is_blocked(NodeId id) const {
  const std::optional<NodeId> modal = modal_root();
  if (!modal) return false;
  for (const NodeId p : path_to_root(id)) {
    if (p == *modal) return false;
  }
  return true;
}

// ox and oy are the parent's absolute position. Children are tried before the node itself, so a
// child that reacts wins over its parent.
std::optional<NodeId> NodeTree::try_node(NodeId id, int32_t ox, int32_t oy, int32_t x, int32_t y,
                                         bool caption) const {
  const Node* n = node(id);
  if (n == nullptr || !is_visible(*n)) return std::nullopt;
  const IntRect box{sat_add(ox, sat_add(n->rect.x, n->offset_x)), sat_add(oy, sat_add(n->rect.y, n->offset_y)),
                    n->rect.w, n->rect.h};
  // A point outside the box also rules out children that stick out of it, whatever clip_children
  // says.
  if (!box.contains(x, y)) return std::nullopt;
  const bool scroll = n->layout.kind == ElementKind::Scroll;
  if (scroll && n->content_height > viewport(*n)) {
    const int32_t root_w = root && node(*root) ? node(*root)->rect.w : 0;
    const int32_t right = box.right() >= sat_sub(root_w, 8) ? sat_sub(box.right(), 8) : box.right();
    // The 16 pixels at the right belong to the scroll node ahead of its children. With the box
    // ending at 200 in a root 400 wide they are 184 to 199; in a root 200 wide they are 176 to
    // 191.
    if (x >= sat_sub(right, 16) && x < right) return id;
  }
  const IntRect inner{sat_add(box.x, n->padding.left), sat_add(box.y, n->padding.top),
                      std::max(0, sat_sub(sat_sub(box.w, n->padding.left), n->padding.right)),
                      std::max(0, sat_sub(sat_sub(box.h, n->padding.top), n->padding.bottom))};
  if (!n->clip_children || inner.contains(x, y)) {
    for (const bool top_group : {true, false}) {
      for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) {
        const Node* c = node(*it);
        if (c == nullptr || c->on_top != top_group || c->open_signal) continue;
        if (auto hit = try_node(*it, box.x, box.y, x, y, caption)) return hit;
      }
    }
  }
  // Giving no hit lets the search go on with what lies behind this widget.
  if (caption && n->widget && n->widget->caption_pass_through()) return std::nullopt;
  if ((n->widget && n->widget->hit_testable()) || n->style.background || scroll || n->caption_area || n->on_event ||
      n->context_menu || n->tooltip || n->accepts_drops) {
    return id;
  }
  return std::nullopt;
}

namespace {
// Layers are tried from last to first and come before the root. Their rects are relative to their
// parents, so one without a live parent has no position and is skipped.
std::optional<NodeId> hit_any(const NodeTree& t, int32_t x, int32_t y, bool caption,
                              const std::function<std::optional<NodeId>(NodeId, int32_t, int32_t)>& try_fn) {
  for (auto it = t.layers.rbegin(); it != t.layers.rend(); ++it) {
    if (!t.is_shown(*it)) continue;
    const std::optional<IntRect> origin = t.parent_absolute_rect(*it);
    if (!origin) continue;
    if (auto hit = try_fn(*it, origin->x, origin->y)) return hit;
  }
  (void)x, (void)y, (void)caption;
  if (t.root) return try_fn(*t.root, 0, 0);
  return std::nullopt;
}
}  // namespace

std::optional<NodeId> NodeTree::hit_test(int32_t x, int32_t y) const {
  return hit_any(*this, x, y, false, [&](NodeId id, int32_t ox, int32_t oy) { return try_node(id, ox, oy, x, y, false); });
}

bool NodeTree::caption_hit(int32_t x, int32_t y) const {
  const auto hit =
      hit_any(*this, x, y, true, [&](NodeId id, int32_t ox, int32_t oy) { return try_node(id, ox, oy, x, y, true); });
  if (!hit) return false;
  // Going outwards, a focusable widget met before a caption area, or on the same node, keeps the
  // point out of the caption.
  for (const NodeId id : path_to_root(*hit)) {
    const Node* n = node(id);
    if (n == nullptr) break;
    if (n->widget && n->widget->focusable()) return false;
    if (n->caption_area) return true;
  }
  return false;
}

std::optional<NodeId> NodeTree::scroll_target(int32_t x, int32_t y, bool downwards) const {
  const auto hit = hit_test(x, y);
  if (!hit) return std::nullopt;
  for (const NodeId id : path_to_root(*hit)) {
    const Node* n = node(id);
    if (n == nullptr || n->layout.kind != ElementKind::Scroll) continue;
    const int32_t max = std::max(0, sat_sub(n->content_height, viewport(*n)));
    // A container already at its end is passed over, so the next one out gets the scroll.
    if (downwards ? n->scroll_offset < max : n->scroll_offset > 0) return id;
  }
  return std::nullopt;
}

// Works from the innermost container outwards. A node at 350 with height 100, in a viewport from 0
// to 300, moves the offset by 450 - 300 = 150, as far as the content allows.
bool NodeTree::scroll_into_view(NodeId id) {
  if (!is_live(id)) return false;
  bool changed = false;
  const std::vector<NodeId> path = path_to_root(id);
  for (size_t i = 1; i < path.size(); ++i) {
    Node* c = node(path[i]);
    if (c == nullptr || c->layout.kind != ElementKind::Scroll) continue;
    const IntRect r = absolute_rect(id);
    const IntRect cr = absolute_rect(path[i]);
    const int64_t v = int64_t{cr.y} + c->padding.top;
    const int64_t f = viewport(*c);
    int64_t offset = c->scroll_offset;
    if (r.y < v) {
      offset += r.y - v;
    } else if (int64_t{r.y} + r.h > v + f) {
      offset += int64_t{r.y} + r.h - (v + f);
    }
    offset = std::clamp<int64_t>(offset, 0, std::max<int64_t>(0, int64_t{c->content_height} - f));
    if (offset != c->scroll_offset) {
      // The children move as the next layout would place them, so the next container up sees
      // the node where it now is.
      const int32_t delta = sat_i32(offset - c->scroll_offset);
      c->scroll_offset = sat_i32(offset);
      for (const NodeId child : std::vector<NodeId>(c->children)) {
        if (Node* k = node(child)) k->rect.y = sat_sub(k->rect.y, delta);
      }
      changed = true;
    }
  }
  return changed;
}

bool NodeTree::node_has_tooltip(NodeId id) const {
  const Node* n = node(id);
  return n != nullptr && n->tooltip.has_value();
}

// Clearing before setting keeps the flag on when both ids are the same.
void NodeTree::set_focus_flag(std::optional<NodeId> old_id, std::optional<NodeId> new_id) {
  if (old_id) {
    if (Node* n = node(*old_id)) n->focused = false;
  }
  if (new_id) {
    if (Node* n = node(*new_id)) n->focused = true;
  }
}

// The nearest text wins, a widget's own before the node's; a widget that disallows its node's
// tooltip leaves the search to the ancestors.
std::optional<std::string> NodeTree::tooltip_text_at(NodeId id) const {
  for (const NodeId p : path_to_root(id)) {
    const Node* n = node(p);
    if (n == nullptr) break;
    if (n->widget) {
      if (auto own = n->widget->tooltip_text()) return own;
      if (n->tooltip && n->widget->tooltip_allowed() != 0) return n->tooltip;
    } else if (n->tooltip) {
      return n->tooltip;
    }
  }
  return std::nullopt;
}

std::vector<NodeId> NodeTree::build_focus_order(NodeId scope) const {
  std::vector<NodeId> out;
  std::vector<NodeId> stack{scope};
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    const Node* n = node(id);
    if (n == nullptr || !is_visible(*n) || !is_enabled(*n)) continue;
    // 1 makes a node focusable outright and 2 asks its widget; with other values it is left out,
    // though its children are still visited.
    if (n->focusable == 1 || (n->focusable == 2 && n->widget && n->widget->focusable())) out.push_back(id);
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

void NodeTree::propagate_effective_flags(NodeId id, bool parent_effective) {
  Node* n = node(id);
  if (n == nullptr) return;
  const bool effective = parent_effective && is_visible(*n) && is_enabled(*n);
  // Must precede the assignment below: the old flag tells which nodes have just lost their
  // effective state and need the reset.
  if (n->effective && !effective && n->widget) n->widget->reset_pointer_state();
  n->effective = effective;
  for (const NodeId c : std::vector<NodeId>(n->children)) propagate_effective_flags(c, effective);
}

}  // namespace tolvui
