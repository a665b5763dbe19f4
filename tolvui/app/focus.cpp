// The window's focus: moving it, Tab traversal, its upkeep after the tree changes, and the
// input method's calls that go to the focused node.
#include "tolvui/app/window_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kavelune/base/log.h"
#include "kavelune/base/thread_object.h"
#include "kavelune/platform/clipboard.h"
#include "tolvui/core/layout.h"
#include "tolvui/fatal.h"
#include "tolvui/frame.h"
#include "tolvui/render/prof.h"

namespace tolvui {

std::optional<IntRect> WindowState::ime_caret_rect() const {
  if (!focused_ || !tree_.is_live(*focused_)) return std::nullopt;
  const Node* n = tree_.node(*focused_);
  if (!n->widget) return std::nullopt;
  const std::optional<IntRect> c = n->widget->ime_caret();
  if (!c) return std::nullopt;
  const IntRect at = tree_.absolute_rect(*focused_);
  return IntRect{round_i32((double(at.x) + c->x) * scale_), round_i32((double(at.y) + c->y) * scale_), 0,
                 std::max(1, round_i32(double(c->h) * scale_))};
}

bool WindowState::ime_set_active(bool active) {
  if (!focused_ || !tree_.is_live(*focused_)) return false;
  Node* n = tree_.node(*focused_);
  if (n->widget) n->widget->ime_set_active(active);
  return true;
}

void WindowState::move_focus(std::optional<NodeId> id, bool from_key) {
  if (id && !tree_.is_live(*id)) id.reset();
  if (focused_ != id) {
    tree_.set_focus_flag(focused_, id);
    force_full_ = true;
  }
  focused_ = id;
  focus_visible_ = id && from_key;
}

void WindowState::focus_traverse(bool backwards) {
  const NodeId scope = tree_.modal_root().value_or(tree_.root.value_or(NodeId{}));
  const std::vector<NodeId> order = tree_.build_focus_order(scope);
  if (order.empty()) return;
  auto it = focused_ ? std::find(order.begin(), order.end(), *focused_) : order.end();
  size_t next;
  if (it == order.end()) {
    next = backwards ? order.size() - 1 : 0;
  } else {
    const size_t i = size_t(it - order.begin());
    next = backwards ? (i + order.size() - 1) % order.size() : (i + 1) % order.size();
  }
  move_focus(order[next], true);
  tree_.scroll_into_view(order[next]);
  force_full_ = true;
}

void WindowState::focus_upkeep() {
  const std::optional<NodeId> modal = tree_.modal_root();
  const NodeId scope = modal.value_or(tree_.root.value_or(NodeId{}));
  const std::vector<NodeId> order = tree_.root ? tree_.build_focus_order(scope) : std::vector<NodeId>{};
  const auto in_order = [&](std::optional<NodeId> id) {
    return id && std::find(order.begin(), order.end(), *id) != order.end();
  };
  // Entering a modal layer moves focus into it; leaving it gives the earlier focus back.
  if (modal != scope_memory_) {
    scope_memory_ = modal;
    if (modal) {
      if (!saved_focus_) saved_focus_ = focused_;
      move_focus(order.empty() ? std::nullopt : std::optional(order.front()), false);
    } else {
      move_focus(in_order(saved_focus_) ? saved_focus_ : std::nullopt, false);
      saved_focus_.reset();
    }
  }
  if (focused_ && !in_order(focused_)) move_focus(std::nullopt, false);
  if (const std::optional<NodeId> want = std::exchange(tree_.pending_focus, std::nullopt)) {
    if (in_order(want) && focused_ != want) move_focus(want, false);
  }
  if (!initial_focus_done_) {
    for (const NodeId id : order) {
      const Node* n = tree_.node(id);
      if (n == nullptr || n->autofocus == 2) continue;
      initial_focus_done_ = true;
      if (!focused_) {
        const bool select_all = n->autofocus == 1;
        move_focus(id, false);
        if (tree_.scroll_into_view(id)) {
          relayout_pending_ = true;
          force_full_ = true;
        }
        if (select_all) {
          Event e;
          e.kind = Event::Kind::Key;
          e.key.code = 0x41;
          e.key.ctrl = true;
          EventOutcome merged;
          bool consumed = false;
          merge_focus_.reset();
          deliver(id, e, merged, consumed);
          finish_merged(merged, true, std::nullopt);
        }
      }
      break;
    }
  }
}

Widget* WindowState::focused_widget() const {
  if (!focused_) return nullptr;
  const Node* n = tree_.node(*focused_);
  return n ? n->widget.get() : nullptr;
}

bool WindowState::ime_update(uint64_t a, uint64_t b, uint64_t c) {
  Widget* w = focused_widget();
  if (w == nullptr) return false;
  w->ime_update(a, b, c);
  force_full_ = true;
  return true;
}

std::optional<int64_t> WindowState::ime_query(uint64_t a, uint64_t b) const {
  const Widget* w = focused_widget();
  return w ? w->ime_query(a, b) : std::nullopt;
}

std::string WindowState::ime_selected_text(uint64_t a, uint64_t b) const {
  const Widget* w = focused_widget();
  return w ? w->ime_selected_text(a, b) : std::string();
}

}  // namespace tolvui
