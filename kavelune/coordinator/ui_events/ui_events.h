// kavelune/coordinator/ui_events/ui_events.h: what the core does with the events of its own
// windows (candidate clicks, paging and hover, toolbar buttons and moves, context menus, menu
// picks, global hotkeys, window moves, the system's light or dark switch), and the thread that
// carries them from the UI thread's channel into the core one at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "kavelune/base/channel.h"
#include "kavelune/coordinator/host/menu_ids.h"
#include "kavelune/view/ui_event.h"

namespace kavelune::coordinator {
class Coordinator;
}

namespace kavelune::coordinator::ui_events {

// Handles one event; every effect goes through the core's operations and its UI sink. Called
// without any of the core's locks held.
void handle_ui_event(Coordinator& core, const view::UiEvent& event);

// Receives until every sender is gone ("UI event channel closed"), handling each event in
// order; holds the core for its whole life.
void run_ui_event_loop(std::shared_ptr<Coordinator> core, Receiver<view::UiEvent> events);

// A menu item's action as the UI carries it back unchanged in `MenuPicked`: the action id, the
// sub-index, then a value flag and the 64-bit value, little-endian.
std::array<uint8_t, 16> encode_menu_command(const host::MenuAction& action);
std::optional<host::MenuAction> decode_menu_command(const std::array<uint8_t, 16>& bytes);

}  // namespace kavelune::coordinator::ui_events
