// tolvui/frame.h: the UI thread's per-frame requests: the frame clock, frame and update
// requests and the damage they add. The update pass resets them at the start of each frame.
#pragma once

#include <cstdint>
#include <optional>

#include "tolvui/geometry.h"

namespace tolvui {

struct FrameContext {
  std::optional<uint64_t> now_ms;  // present only while a frame is produced
  bool frame_requested = false;
  uint64_t frame_delay = 0;
  std::optional<IntRect> paint_rect;  // the node being painted
  std::optional<IntRect> damage_rect;
  bool full_damage = false;
  bool animating = false;
  bool relayout = false;
  bool update_requested = false;
  bool in_update_pass = false;
  bool update_again = false;
  bool repaint_all = false;  // a signal changed: every window repaints after the event
};

// The calling thread's frame state.
FrameContext& frame_context();

// Another frame at once; damage is the painting node's rectangle, else the whole window.
void request_frame();
// An update pass: a frame outside one, another round inside one.
void request_update();
// The same on a context already at hand: thread-local lookups are slow calls on Windows.
void request_frame(FrameContext& f);
void request_update(FrameContext& f);

}  // namespace tolvui
