/*
 * Moves a dialog by changing its node's offset, never its layout. A press on the top band starts a
 * drag, moves set the offset within limits, and release ends it; update puts the dialog back in
 * its place whenever it opens again.
 */
#include "tolvui/ui/containers.h"

#include <algorithm>

namespace tolvui {

Element DragArea::make(Signal<bool> open, Element dialog) {
  Element area = stack().set_widget(std::make_unique<DragArea>(open)).visible_if(open);
  // Without this flag into_node would not list the node for updates, and the offset would outlast
  // a closing.
  area.wants_update = true;
  area.width = Length::fill();
  area.height = Length::fill();
  return std::move(area).push_child(std::move(dialog));
}

bool DragArea::event(EventContext& ctx, const Event& e) {
  // Keys are passed on. Every other event is consumed, even without a child, so nothing beneath
  // the modal area reacts.
  if (e.kind == Event::Kind::Key) return false;
  const Node* self = ctx.tree.node(ctx.node);
  if (self == nullptr || self->children.empty()) return true;
  const NodeId child_id = self->children.front();
  Node* child = ctx.tree.node(child_id);
  if (child == nullptr) return true;
  const IntRect c = ctx.tree.absolute_rect(child_id);
  switch (e.kind) {
    case Event::Kind::Press: {
      const IntRect band{c.x, c.y, c.w, std::min(52, c.h)};
      if (band.contains(e.x, e.y)) {
        // Moves are reckoned from the press point and the offset at that time, so limited moves
        // add up no error.
        drag_ = Drag{e.x, e.y, child->offset_x, child->offset_y};
        ctx.capture();
      }
      return true;
    }
    case Event::Kind::Move: {
      if (!drag_) return true;
      const IntRect area = ctx.box;
      // The child's place without its offset, so the limits hold for any offset.
      const int64_t base_x = int64_t{c.x} - child->offset_x, base_y = int64_t{c.y} - child->offset_y;
      // At least 96 by 32 of the dialog stays inside, and its top never rises above the area. For
      // an area of 800 by 600 and a dialog of 400 by 300 placed at (200, 150), x runs from -504 to
      // 504 and y from -150 to 418.
      const int64_t keep_x = std::min(96, c.w), keep_y = std::min(32, c.h);
      int64_t nx = int64_t{drag_->offset_x} + (int64_t{e.x} - drag_->x);
      int64_t ny = int64_t{drag_->offset_y} + (int64_t{e.y} - drag_->y);
      const int64_t min_x = area.x + keep_x - c.w - base_x, max_x = int64_t{area.x} + area.w - keep_x - base_x;
      const int64_t min_y = area.y - base_y, max_y = int64_t{area.y} + area.h - keep_y - base_y;
      // In a very small area the limits can swap, and std::clamp is undefined when the lower one
      // exceeds the upper.
      nx = std::clamp(nx, std::min(min_x, max_x), std::max(min_x, max_x));
      ny = std::clamp(ny, std::min(min_y, max_y), std::max(min_y, max_y));
      if (nx != child->offset_x || ny != child->offset_y) {
        child->offset_x = sat_i32(nx);
        child->offset_y = sat_i32(ny);
        ctx.outcome.repaint_all = true;
      }
      return true;
    }
    case Event::Kind::Release:
      if (drag_) ctx.release();
      drag_.reset();
      return true;
    default: return true;
  }
}

void DragArea::update(UpdateContext& ctx) {
  const bool open = open_.try_get().value_or(false);
  // Only the change from closed to open resets the offset; an open dialog stays where it was
  // dragged.
  if (open && !was_open_) {
    const Node* self = ctx.tree.node(ctx.node);
    if (self != nullptr && !self->children.empty()) {
      if (Node* child = ctx.tree.node(self->children.front())) {
        child->offset_x = 0;
        child->offset_y = 0;
      }
    }
  }
  was_open_ = open;
}

}  // namespace tolvui
