// The window's kinetic scrolling and touch panning.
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

bool WindowState::touch_down() {
  const bool running = fling_.phase != FlingState::Phase::Idle;
  if (running) {
    if (Node* n = tree_.node(fling_.node)) n->overscroll = 0;
    fling_.phase = FlingState::Phase::Idle;
  }
  return running;
}

bool WindowState::touch_pan(int32_t x, int32_t y, float dy) {
  force_full_ = true;
  if (menus_.open()) {
    touch_carry_ = 0;
    return false;
  }
  const float a = dy / scale_ + touch_carry_;
  const float n = std::trunc(a);
  touch_carry_ = a - n;
  if (n == 0) return false;
  touch_down();
  const IntPoint p = to_logical(x, y);
  const auto target = tree_.scroll_target(p.x, p.y, n < 0);
  if (!target) return false;
  Node* node = tree_.node(*target);
  const int32_t view = std::max(0, node->rect.h - node->padding.top - node->padding.bottom);
  node->scroll_offset = std::clamp(sat_sub(node->scroll_offset, int32_t(n)), 0, std::max(0, node->content_height - view));
  relayout_pending_ = true;
  return true;
}

bool WindowState::touch_fling(int32_t x, int32_t y, float velocity) {
  touch_down();
  if (!(std::fabs(velocity) >= 0.25f) || menus_.open()) return false;
  const IntPoint p = to_logical(x, y);
  const float v = -velocity / scale_;
  const auto target = tree_.scroll_target(p.x, p.y, v > 0);
  if (!target) return false;
  fling_ = FlingState{FlingState::Phase::Starting, now_ms(), *target, v};
  request_frame();
  return true;
}

bool fling_step(FlingState& f, NodeTree& tree, uint64_t now) {
  if (f.phase == FlingState::Phase::Idle) return false;
  uint64_t dt = 16;
  if (f.phase == FlingState::Phase::Running) {
    dt = now >= f.last_ms ? now - f.last_ms : 0;
    if (dt > 100) {
      if (Node* n = tree.node(f.node)) n->overscroll = 0;
      f.phase = FlingState::Phase::Idle;
      return false;
    }
    dt = std::min<uint64_t>(dt, 64);
  }
  f.phase = FlingState::Phase::Running;
  f.last_ms = now;
  Node* n = tree.node(f.node);
  if (f.spring_back) {
    f.overscroll *= std::pow(0.98f, float(dt));
    if (std::fabs(f.overscroll) < 0.5f) {
      if (n) n->overscroll = 0;
      f.phase = FlingState::Phase::Idle;
      return false;
    }
    if (n) n->overscroll = round_i32(f.overscroll);
    return true;
  }
  f.velocity *= std::pow(0.996f, float(dt));
  const float d = float(dt) * f.velocity + f.carry;
  const float whole = std::trunc(d);
  f.carry = d - whole;
  if (n == nullptr || n->layout.kind != ElementKind::Scroll) {
    f.phase = FlingState::Phase::Idle;
    return false;
  }
  const int32_t view = std::max(0, n->rect.h - n->padding.top - n->padding.bottom);
  const int32_t max_off = std::max(0, n->content_height - view);
  const int64_t want = int64_t{n->scroll_offset} + int64_t(whole);
  const int32_t off = int32_t(std::clamp<int64_t>(want, 0, max_off));
  n->scroll_offset = off;
  if (off == want) {
    if (std::fabs(f.velocity) < 0.02f) {
      f.phase = FlingState::Phase::Idle;
      return false;
    }
    return true;
  }
  const float b = std::clamp(f.velocity * -22.0f, -26.0f, 26.0f);
  if (std::fabs(b) < 1) {
    n->overscroll = 0;
    f.phase = FlingState::Phase::Idle;
    return false;
  }
  n->overscroll = round_i32(b);
  f.spring_back = true;
  f.overscroll = b;
  return true;
}

}  // namespace tolvui
