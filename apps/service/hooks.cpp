/*
 * Turns saved settings and scheme switches into events on the hub, and hands the core's
 * push-client callback to the registry. The two make functions build callbacks that share
 * ownership of the hub, so it lives as long as a slot holds them.
 */
#include "apps/service/hooks.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "kavelune/base/toml.h"
#include "kavelune/config/toml_json.h"
#include "kavelune/engine/engine_manager.h"

namespace kavelune::service {

config::ConfigChangedHook make_config_changed_hook(std::shared_ptr<EventsHub> events) {
  return [events = std::move(events)](const config::KeyPath& path, const config::TomlValue& value) {
    auto json = config::toml_to_json(value.node());
    // The path parts are joined with dots: {"ui", "theme", "name"} becomes "ui.theme.name".
    nlohmann::json data = {{"reason", "write"},
                           {"key", fmt::format("{}", fmt::join(path, "."))},
                           {"value", json ? std::move(*json) : nlohmann::json()}};
    events->publish("config.changed", data);
  };
}

std::function<void(const std::string&)> make_schema_changed_hook(std::shared_ptr<EventsHub> events) {
  return [events = std::move(events)](const std::string& id) {
    events->publish("schema.activeChanged", nlohmann::json{{"id", id}});
  };
}

void install_change_hooks(const std::shared_ptr<EventsHub>& events) {
  engine::set_schema_changed_hook(make_schema_changed_hook(events));
  config::install_config_changed_hook(make_config_changed_hook(events));
}

void install_connection_hook(bridge::PushRegistry& registry, const Core& core) {
  // Without a callback in the core, the registry's hook is left untouched rather than set to an
  // empty function.
  if (!core.on_push_client_registered) return;
  registry.set_connected_hook(core.on_push_client_registered);
}

}  // namespace kavelune::service
