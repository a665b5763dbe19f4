// kavelune/coordinator/resources/system_sync.h: what a configuration reload and an activation
// push re-apply of the service's reach into the system: the language-bar icon, the
// direct-switch entries and the Caps Lock hook. The parts that build them install their
// operations here; one not installed is skipped, so a core without it reloads as before.
#pragma once

#include <functional>
#include <memory>

#include "kavelune/bridge/key_action.h"

namespace kavelune::coordinator {
class Coordinator;
}

namespace kavelune::coordinator::resources {

struct SystemSync {
  // Called by the reload, in this order (the global hotkeys between the first two).
  std::function<void(Coordinator&)> apply_langbar_icon_config;
  std::function<void(Coordinator&)> sync_direct_switch_hotkeys;
  std::function<void(Coordinator&)> sync_capslock_hook;
  // Draws and publishes the icon images for a status about to be pushed to a client.
  std::function<bool(Coordinator&, const bridge::StatusUpdateData&)> render_langbar_icons;
};

// Changes the installed operations; thread-safe, usually once at start-up.
void edit_system_sync(Coordinator& c, const std::function<void(SystemSync&)>& edit);
// The operations as installed now (a copy that stays valid while it is held).
std::shared_ptr<const SystemSync> system_sync(Coordinator& c);

}  // namespace kavelune::coordinator::resources
