// kavelune/coordinator/resources/system_sync.h: installing the operations a configuration reload
// and an activation push re-apply of the service's reach into the system (the language-bar icon,
// the direct-switch entries and the Caps Lock hook). The core holds them (`SystemSync`,
// core_resources.h) and calls them; one not installed is skipped.
#pragma once

#include <functional>

#include "kavelune/coordinator/core_resources.h"

namespace kavelune::coordinator::resources {

// The installers name the operations' record from here.
using coordinator::SystemSync;

// Changes the installed operations; thread-safe, usually once at start-up.
void edit_system_sync(Coordinator& c, const std::function<void(SystemSync&)>& edit);

}  // namespace kavelune::coordinator::resources
