#include "tolvui/frame.h"

namespace tolvui {

FrameContext& frame_context() {
  thread_local FrameContext context;
  return context;
}

void request_frame() {
  FrameContext& f = frame_context();
  f.frame_requested = true;
  f.frame_delay = 0;
  f.animating = true;
  if (f.paint_rect) {
    f.damage_rect = f.damage_rect ? f.damage_rect->unite(*f.paint_rect) : *f.paint_rect;
  } else {
    f.full_damage = true;
  }
}

void request_update() {
  FrameContext& f = frame_context();
  f.update_requested = true;
  if (f.in_update_pass) {
    f.update_again = true;
  } else {
    request_frame();
  }
}

}  // namespace tolvui
