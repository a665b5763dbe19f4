#include "kavelune/coordinator/resources/key_actions.h"

#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/engine/engine_manager.h"

namespace kavelune::coordinator::resources {

namespace {

std::optional<uint32_t> key_vk(std::string_view key) {
  if (auto vk = config::key_name_to_vk(key)) return *vk;
  if (auto vk = config::parse_side_modifier(key)) return *vk;
  return std::nullopt;
}

}  // namespace

std::optional<LetterKeyBinding> letter_key_binding(const KeyActionTable& scheme, const KeyActionTable& user,
                                                   std::string_view z_key_action, uint32_t vk) {
  for (const auto& [key, action] : scheme) {
    if (key_vk(key) == vk) return LetterKeyBinding{config::parse_hotkey_action(action), true};
  }
  for (const auto& [key, action] : user) {
    // Only a key without modifiers is a lead key; "shift+a" belongs to the hotkeys.
    const auto hotkey = config::parse_hotkey(key);
    if (!hotkey || hotkey->modifiers != 0) continue;
    if (key_vk(key) == vk) return LetterKeyBinding{config::parse_hotkey_action(action), false};
  }
  if (vk == 0x5A) {
    config::HotkeyAction z = config::parse_hotkey_action(z_key_action);
    if (z.tag != config::HotkeyAction::Tag::None) return LetterKeyBinding{std::move(z), true};
  }
  return std::nullopt;
}

std::optional<LetterKeyBinding> letter_key_action(Coordinator& c, uint32_t vk) {
  engine::EngineManager& engines = c.engines();
  const KeyActionTable scheme = engines.key_actions(engines.current_schema_id());
  const auto cfg = CoreAccess::config(c);
  // Only the z key can need the scheme's z-key setting, and every letter passes here several
  // times per key: it comes from the facts the core keeps of the active scheme, not from reading
  // the scheme's file each time.
  const std::string z = vk == 0x5A ? CoreAccess::scheme_facts(c)->codetable.z_key_action : std::string();
  return letter_key_binding(scheme, cfg->config.keys.key_actions, z, vk);
}

}  // namespace kavelune::coordinator::resources
