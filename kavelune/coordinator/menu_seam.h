// kavelune/coordinator/menu_seam.h: what the rest of the core reaches of the popup menu,
// the candidate operations, the toolbar's placement, the diagnostics window and the
// language-bar icon, which come with the menu's own part of the core (menu/). The methods here
// are the neutral forms: an empty menu, picks and operations that do nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelune/bridge/key_action.h"
#include "kavelune/coordinator/host/menu_ids.h"
#include "kavelune/coordinator/input_state.h"
#include "kavelune/view/ui_sink.h"

namespace kavelune::coordinator {
struct ConfigBundle;
}  // namespace kavelune::coordinator

namespace kavelune::coordinator::host {

// The settings program's arguments, "--key=value" for each pair with a value, in order.
inline std::vector<std::string> setting_arguments(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<std::string> out;
  for (const auto& [key, value] : pairs) {
    if (!value.empty()) out.push_back("--" + key + "=" + value);
  }
  return out;
}

class MenuSeam {
 public:
  virtual ~MenuSeam() = default;
  // The main popup menu's items.
  virtual std::vector<view::MenuItem> build_menu_model() { return {}; }
  // A picked menu item, as picks from the UI are handled. Called without the input mutex.
  virtual void run_menu_action(const MenuAction& action) { (void)action; }
  // 0 pin to the top, 1 move up, 2 move down, 3 delete, 4 reset; `row` on the current page.
  // Takes the input mutex itself.
  virtual void candidate_op(uint8_t op, uint32_t row) {
    (void)op;
    (void)row;
  }
  // The same on the locked state (the key road's Ctrl+digit operations).
  virtual void candidate_op_locked(InputState& s, const ConfigBundle& cfg, uint8_t op, size_t row) {
    (void)s;
    (void)cfg;
    (void)op;
    (void)row;
  }
  // The diagnostics view, while it is on, shows the focus and host records again. The first
  // takes the input mutex for the input flags; the second reads them from the state its holder
  // hands over.
  virtual void refresh_diag_hud() {}
  virtual void refresh_diag_hud_with(const InputState& s) { (void)s; }
  // Before the toolbar is shown, by the holder of `s`: move it to the monitor of the focused window.
  virtual void place_toolbar(const InputState& s) { (void)s; }
  // The language-bar icon is drawn again from the current status, or from `status` where the
  // caller has just built it (it need not read the input again for it).
  virtual void publish_langbar_icon() {}
  virtual void publish_langbar_icon(const bridge::StatusUpdateData& status) { (void)status; }
  // Whether the diagnostics view wants host snapshots (pushed to clients as "diag_snapshot").
  virtual bool diag_snapshot_on() { return false; }
  // Starts the settings program on `page` (none: its first page) with `extra` arguments; false
  // when this core has no settings program to start.
  virtual bool open_settings_page(std::optional<std::string_view> page, const std::vector<std::string>& extra) {
    (void)page;
    (void)extra;
    return false;
  }
};

}  // namespace kavelune::coordinator::host
