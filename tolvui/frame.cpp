#include "tolvui/frame.h"

#include "kavelune/base/thread_object.h"

namespace tolvui {

FrameContext& frame_context() {
  return kavelune::thread_object<FrameContext>();
}

void request_frame() { request_frame(frame_context()); }
void request_update() { request_update(frame_context()); }

void request_frame(FrameContext& f) {
  f.frame_requested = true;
  f.frame_delay = 0;
  f.animating = true;
  if (f.paint_rect) {
    f.damage_rect = f.damage_rect ? f.damage_rect->unite(*f.paint_rect) : *f.paint_rect;
  } else {
    f.full_damage = true;
  }
}

void request_update(FrameContext& f) {
  f.update_requested = true;
  if (f.in_update_pass) {
    f.update_again = true;
  } else {
    request_frame(f);
  }
}

}  // namespace tolvui
