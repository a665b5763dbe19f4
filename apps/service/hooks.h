// apps/service/hooks.h: the callbacks that connect parts of the service which do not know each
// other: saved settings and scheme switches announced on the events pipe, and push clients
// served by the core once it exists.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "apps/service/control_servers.h"
#include "apps/service/core.h"
#include "kavelune/base/result.h"
#include "kavelune/base/toml_fwd.h"
#include "kavelune/config/config_save.h"

namespace kavelune::service {

// Publish "config.changed" {reason "write", key, value (null when it has no JSON form)} and
// "schema.activeChanged" {id}.
config::ConfigChangedHook make_config_changed_hook(std::shared_ptr<EventsHub> events);
std::function<void(const std::string&)> make_schema_changed_hook(std::shared_ptr<EventsHub> events);

// Installs both into their process-wide slots, the scheme hook first; a slot already set keeps
// its callback.
void install_change_hooks(const std::shared_ptr<EventsHub>& events);

// Hands every push client, those that connected before the core existed included, to the core
// exactly once.
void install_connection_hook(bridge::PushRegistry& registry, const Core& core);

}  // namespace kavelune::service
