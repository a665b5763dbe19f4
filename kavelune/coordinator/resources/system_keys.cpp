#include "kavelune/coordinator/resources/system_keys.h"

#include <chrono>

#include "kavelune/base/key_codes.h"
#include "kavelune/base/log.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/resources/resources_log_target.h"
#include "kavelune/keys/key_injector.h"

namespace kavelune::coordinator::resources {

namespace {

// A second press inside this window would switch the capital lock straight back on.
constexpr std::chrono::milliseconds kCapsDebounce{300};

}  // namespace

std::shared_ptr<const keys::KeyInjector> key_injector(Coordinator& c) {
  const auto& given = CoreAccess::parts(c).keys;
  return given ? given : keys::system_key_injector();
}

bool cancel_on_mode_switch(Coordinator& c, KeyTurn& key) {
  if (!key.cfg().config.input.capslock.cancel_on_mode_switch) return false;
  if (!CoreAccess::with_input(c, key, [](InputState& s) { return s.caps_lock; })) return false;
  CoreResources& res = CoreAccess::resources(c);
  {
    std::lock_guard lock(res.caps_injected_mutex);
    const auto now = CoreAccess::now(c);
    // A clock reading before the record counts as inside the window.
    if (res.caps_injected_at && !(now >= *res.caps_injected_at && now - *res.caps_injected_at >= kCapsDebounce)) {
      log::debug(kLogTarget, "cancel_on_mode_switch: 注入防抖期内，跳过");
      return false;
    }
    res.caps_injected_at = now;
  }
  if (auto sent = key_injector(c)->send_chord({}, vk::kCapsLock); !sent) {
    log::warn(kLogTarget, "cancel_on_mode_switch: 注入 CapsLock 失败: {}", sent.error().message);
    return false;
  }
  CoreAccess::with_input(c, key, [](InputState& s) { s.caps_lock = false; });
  return true;
}

}  // namespace kavelune::coordinator::resources
