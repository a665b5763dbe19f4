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

std::optional<LetterKeyBinding> z_binding(const config::HotkeyAction& z) {
  if (z.tag == config::HotkeyAction::Tag::None) return std::nullopt;
  return LetterKeyBinding{z, true};
}

}  // namespace

LeadKeyTable::LeadKeyTable(const KeyActionTable& scheme, const KeyActionTable& user) {
  // The first entry naming a key wins, the scheme's before the user's.
  const auto add = [&](uint32_t vk, const std::string& action, bool from_schema) {
    if (!find(vk)) bound_.emplace_back(vk, LetterKeyBinding{config::parse_hotkey_action(action), from_schema});
  };
  for (const auto& [key, action] : scheme) {
    if (const auto vk = key_vk(key)) add(*vk, action, true);
  }
  for (const auto& [key, action] : user) {
    // Only a key without modifiers is a lead key; "shift+a" belongs to the hotkeys.
    const auto hotkey = config::parse_hotkey(key);
    if (!hotkey || hotkey->modifiers != 0) continue;
    if (const auto vk = key_vk(key)) add(*vk, action, false);
  }
}

const LetterKeyBinding* LeadKeyTable::find(uint32_t vk) const {
  for (const auto& [key, binding] : bound_) {
    if (key == vk) return &binding;
  }
  return nullptr;
}

std::optional<LetterKeyBinding> letter_key_binding(const KeyActionTable& scheme, const KeyActionTable& user,
                                                   std::string_view z_key_action, uint32_t vk) {
  const LeadKeyTable table(scheme, user);
  if (const LetterKeyBinding* b = table.find(vk)) return *b;
  if (vk == 'Z') return z_binding(config::parse_hotkey_action(z_key_action));
  return std::nullopt;
}

std::optional<LetterKeyBinding> letter_key_action(Coordinator& c, const ConfigBundle& cfg, uint32_t vk) {
  const auto scheme = c.engines().current_key_actions();
  // Only the z key can need the scheme's z-key setting: it comes from the facts the core keeps
  // of the active scheme, not from reading the scheme's file.
  const std::string z = vk == 'Z' ? CoreAccess::scheme_facts(c)->codetable.z_key_action : std::string();
  return letter_key_binding(*scheme, cfg.config.keys.key_actions, z, vk);
}

std::optional<LetterKeyBinding> LeadKeys::binding(Coordinator& c, const ConfigBundle& cfg, uint32_t vk) {
  auto scheme = c.engines().current_key_actions();
  // A snapshot that is not shared (one of a test's own) has nothing to key a kept table by.
  std::weak_ptr<const ConfigBundle> shared = cfg.weak_from_this();
  if (shared.expired()) return letter_key_action(c, cfg, vk);
  std::lock_guard lock(mutex_);
  const bool same_config = !config_.owner_before(shared) && !shared.owner_before(config_);
  if (!same_config || scheme != scheme_) {
    table_ = LeadKeyTable(*scheme, cfg.config.keys.key_actions);
    config_ = std::move(shared);
    scheme_ = std::move(scheme);
  }
  if (const LetterKeyBinding* b = table_.find(vk)) return *b;
  if (vk != 'Z') return std::nullopt;
  // Z alone reads the scheme's z-key setting, from facts renewed with the active engine.
  const auto facts = CoreAccess::scheme_facts(c);
  if (facts != facts_) {
    z_ = config::parse_hotkey_action(facts->codetable.z_key_action);
    facts_ = facts;
  }
  return z_binding(z_);
}

}  // namespace kavelune::coordinator::resources
