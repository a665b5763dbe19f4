#include "apps/service/hooks.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "kavelune/base/toml.h"
#include "kavelune/engine/engine_manager.h"

namespace kavelune::service {

Result<nlohmann::json> toml_to_json(const toml::node& value) {
  if (const auto* t = value.as_table()) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, child] : *t) {
      auto converted = toml_to_json(child);
      if (!converted) return converted;
      object[std::string(key.str())] = std::move(*converted);
    }
    return object;
  }
  if (const auto* a = value.as_array()) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& child : *a) {
      auto converted = toml_to_json(child);
      if (!converted) return converted;
      array.push_back(std::move(*converted));
    }
    return array;
  }
  if (const auto* s = value.as_string()) return nlohmann::json(s->get());
  if (const auto* i = value.as_integer()) return nlohmann::json(i->get());
  if (const auto* f = value.as_floating_point()) return nlohmann::json(f->get());
  if (const auto* b = value.as_boolean()) return nlohmann::json(b->get());
  return fail("a TOML date or time has no JSON form");
}

config::ConfigChangedHook make_config_changed_hook(std::shared_ptr<EventsHub> events) {
  return [events = std::move(events)](const config::KeyPath& path, const config::TomlValue& value) {
    auto json = toml_to_json(value.node());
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
  if (!core.on_push_client_registered) return;
  registry.set_connected_hook(core.on_push_client_registered);
}

}  // namespace kavelune::service
