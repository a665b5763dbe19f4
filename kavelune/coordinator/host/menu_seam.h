// kavelune/coordinator/host/menu_seam.h: what host-drawn lists and menus reach of the popup
// menu and the candidate operations, which come with the menu's own part of the core. The
// methods here are the neutral forms: an empty menu, picks and operations that do nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "kavelune/coordinator/host/menu_ids.h"
#include "kavelune/coordinator/ui_sink.h"

namespace kavelune::coordinator::host {

class MenuSeam {
 public:
  virtual ~MenuSeam() = default;
  // The main popup menu's items.
  virtual std::vector<MenuItem> build_menu_model() { return {}; }
  // A picked menu item, as picks from the UI are handled.
  virtual void run_menu_action(const MenuAction& action) { (void)action; }
  // 0 pin to the top, 1 move up, 2 move down, 3 delete, 4 reset; `row` on the current page.
  virtual void candidate_op(uint8_t op, uint32_t row) {
    (void)op;
    (void)row;
  }
  // The diagnostics view, while it is on, shows the focus and host records again.
  virtual void refresh_diag_hud() {}
};

}  // namespace kavelune::coordinator::host
