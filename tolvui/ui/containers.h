// tolvui/ui/containers.h: the drag area, a stack that hosts an in-window dialog (its first
// child) and lets the user drag it by its top band. It is the modal host while the dialog is
// open, and Escape or an outside press closes the dialog through its open signal.
#pragma once

#include <optional>

#include "tolvui/ui/element.h"

namespace tolvui {

class DragArea final : public Widget {
 public:
  explicit DragArea(Signal<bool> open) : open_(open) {}
  // A stack holding the dialog, shown while `open` is true.
  static Element make(Signal<bool> open, Element dialog);

  TextExtent measure(int32_t, int32_t, const StyleBlock&, TextSystem&) override { return {}; }
  void paint(const PaintArgs&, Canvas&, const StyleBlock&) override {}
  bool event(EventContext& ctx, const Event& e) override;
  bool is_modal() const override { return true; }
  std::optional<Signal<bool>> closable_signal() const override { return open_; }
  void update(UpdateContext& ctx) override;
  bool caption_pass_through() const override { return true; }

 private:
  struct Drag {
    int32_t x = 0, y = 0, offset_x = 0, offset_y = 0;
  };
  std::optional<Drag> drag_;
  Signal<bool> open_;
  bool was_open_ = false;
};

}  // namespace tolvui
