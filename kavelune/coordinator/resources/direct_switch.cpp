#include "kavelune/coordinator/resources/direct_switch.h"

#include <fmt/format.h>
#include <set>

#include "kavelune/base/hex_number.h"
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/hotkey.h"
#include "kavelune/config/variant.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/resources/resources_log_target.h"
#include "kavelune/platform/os_error.h"
#include "kavelune/platform/registry.h"

namespace kavelune::coordinator::resources {

namespace {

constexpr uint32_t kFirstDirectSwitchSlot = 0x1000;

bool direct_switch_same_id(std::string_view a, std::string_view b) {
  if (a.size() != 38 || a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

using platform::RegistryRoot;

// A text value up to its terminating NUL; empty when missing or of another type.
std::string direct_switch_text(platform::Registry& registry, std::string_view key, std::string_view name) {
  auto value = registry.query_value(RegistryRoot::CurrentUser, key, name);
  if (!value || value->type != platform::kRegSz) return {};
  std::string text = platform::registry_bytes_text(value->bytes);
  if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

// A subkey name read as a slot: hexadecimal, an optional leading "+".
std::optional<uint32_t> direct_switch_slot(std::string_view name) { return parse_plus_hex(name); }

// The system's modifier bits: Alt 1, Control 2, Shift 4, Windows 8, over the 0xC000 base.
uint32_t direct_switch_modifiers(uint32_t ours) {
  uint32_t mask = 0xC000;
  if (ours & kModAlt) mask |= 1;
  if (ours & kModCtrl) mask |= 2;
  if (ours & kModShift) mask |= 4;
  if (ours & kModWin) mask |= 8;
  return mask;
}

void direct_switch_failed(uint32_t code) {
  log::warn(kLogTarget, "DirectSwitchHotkeys 同步失败: {}", platform::os_error_text(code));
}

}  // namespace

DirectSwitchIds direct_switch_ids(bool dev_variant) {
  if (dev_variant) {
    return {"{99C2DEB0-5C57-45A2-9C63-FB54B34FD90A}", "{99C2DEB1-5C57-45A2-9C63-FB54B34FD90A}",
            "{99C2DEB5-5C57-45A2-9C63-FB54B34FD90A}"};
  }
  return {"{99C2EE30-5C57-45A2-9C63-FB54B34FD90A}", "{99C2EE31-5C57-45A2-9C63-FB54B34FD90A}",
          "{99C2EE35-5C57-45A2-9C63-FB54B34FD90A}"};
}

void sync_direct_switch_hotkeys(platform::Registry& registry, std::string_view activate_ime, bool dev_variant) {
  const std::string_view text = trim(activate_ime);
  std::optional<config::Hotkey> combo;
  if (!text.empty() && to_lower(text) != "none") {
    combo = config::parse_hotkey(text);
    if (!combo) log::warn(kLogTarget, "activate_ime 热键 {} 解析失败，仅清理注册表旧条目", text);
  }

  const bool existed = registry.open_key(RegistryRoot::CurrentUser, kDirectSwitchKey, false) == 0;
  if (const uint32_t rc = registry.create_key(RegistryRoot::CurrentUser, kDirectSwitchKey); rc != 0) {
    return direct_switch_failed(rc);
  }
  // A key that was missing is the normal state of a fresh system: said, not warned about.
  if (!existed) {
    log::info(kLogTarget,
              "DirectSwitchHotkeys 注册表键此前不存在（已新建）；ctfmon 可能未监听此键，activate_ime "
              "热键若未即时生效，需注销重新登录后生效");
  }

  const DirectSwitchIds ids = direct_switch_ids(dev_variant);
  std::set<uint32_t> taken;
  auto names = registry.subkeys(RegistryRoot::CurrentUser, kDirectSwitchKey);
  if (!names) return direct_switch_failed(names.error());
  for (const std::string& name : *names) {
    const std::string key = fmt::format("{}\\{}", kDirectSwitchKey, name);
    if (registry.open_key(RegistryRoot::CurrentUser, key, false) != 0) continue;
    const bool own = direct_switch_same_id(direct_switch_text(registry, key, "CLSID"), ids.clsid) ||
                     direct_switch_same_id(direct_switch_text(registry, key, "Profile"), ids.profile) ||
                     direct_switch_same_id(direct_switch_text(registry, key, "PreservedKeyId"), ids.preserved_key);
    if (own) {
      if (const uint32_t rc = registry.delete_tree(RegistryRoot::CurrentUser, key); rc != 0) {
        log::warn(kLogTarget, "DirectSwitchHotkeys: 清理旧条目 {} 失败: {}", name, platform::os_error_text(rc));
      }
    } else if (auto slot = direct_switch_slot(name)) {
      taken.insert(*slot);
    }
  }

  if (!combo) {
    log::info(kLogTarget, "DirectSwitchHotkeys: activate_ime 未配置，已仅清理本输入法旧条目");
    return;
  }

  uint32_t slot = kFirstDirectSwitchSlot;
  while (taken.contains(slot)) ++slot;
  const std::string name = fmt::format("{:08X}", slot);
  const std::string key = fmt::format("{}\\{}", kDirectSwitchKey, name);
  const std::string modifiers = fmt::format("{:08x}", direct_switch_modifiers(combo->modifiers));
  const std::string vk = fmt::format("{:08x}", combo->vk);
  if (const uint32_t rc = registry.create_key(RegistryRoot::CurrentUser, key); rc != 0) return direct_switch_failed(rc);
  const std::pair<std::string_view, std::string_view> values[] = {
      {"CLSID", ids.clsid},   {"Profile", ids.profile}, {"PreservedKeyId", ids.preserved_key},
      {"LangId", "00000804"}, {"Modifiers", modifiers}, {"VirtualKey", vk},
  };
  for (const auto& [value_name, value] : values) {
    const uint32_t rc = registry.set_value(RegistryRoot::CurrentUser, key, value_name,
                                           {platform::kRegSz, platform::registry_string_bytes(value)});
    if (rc != 0) {
      // A half-written entry would name this input method without a usable combination.
      (void)registry.delete_tree(RegistryRoot::CurrentUser, key);
      return direct_switch_failed(rc);
    }
  }
  log::info(kLogTarget, "DirectSwitchHotkeys: activate_ime={} 已注册（slot={} modifiers={} vk={}）", text, name,
            modifiers, vk);
}

void sync_direct_switch_hotkeys(Coordinator& c) {
  const auto& given = CoreAccess::parts(c).registry;
  sync_direct_switch_hotkeys(given ? *given : platform::system_registry(), c.config_snapshot()->config.keys.activate_ime, config::is_dev_variant());
}

}  // namespace kavelune::coordinator::resources
