// Scheme toggling with its way back; the switch itself and what follows it are the core's
// (resources/hotkey_actions).
#include "kavelune/base/log.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/modes/modes_feature.h"
#include "kavelune/coordinator/resources/hotkey_actions.h"

namespace kavelune::coordinator::modes {

std::optional<bridge::StatusUpdateData> ModesFeature::toggle_schema(const std::string& target, uint32_t trigger_vk,
                                                                    KeyTurn& key) {
  auto& engines = core_.engines();
  const std::string before = engines.current_schema_id();
  if (before == target) {
    std::optional<ToggleSource> source;
    {
      std::lock_guard lock(toggle_mutex_);
      source = std::move(toggle_);
      toggle_.reset();
    }
    if (source && source->generation == engines.switch_count())
      return resources::switch_schema_to(core_, source->source, key);
    log::debug(kLogTarget, "toggle_schema: 已在 {} 且无有效来源，不动作", target);
    return std::nullopt;
  }
  auto shown = resources::switch_schema_to(core_, target, key);
  if (engines.current_schema_id() == target) {
    std::lock_guard lock(toggle_mutex_);
    toggle_ = ToggleSource{before, engines.switch_count(), trigger_vk};
  }
  return shown;
}

std::optional<ToggleSource> ModesFeature::toggle_source() {
  std::lock_guard lock(toggle_mutex_);
  return toggle_;
}

}  // namespace kavelune::coordinator::modes
