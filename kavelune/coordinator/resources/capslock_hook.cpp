#include "kavelune/coordinator/resources/capslock_hook.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bridge/push.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/resources/resources_log_target.h"
#include "kavelune/keys/capslock_hook.h"
#include "kavelune/platform/keyboard_hook.h"
#include "kavelune/platform/window_system.h"

namespace kavelune::coordinator::resources {

using bridge::KeyAction;

// How long `install` waits for the hook thread; the system answers in milliseconds, so a longer
// wait means the thread is stuck, and start-up or a reload must not hang on it.
constexpr std::chrono::milliseconds kCapsHookInstallWait{5000};

struct CapslockHookSlot {
  std::mutex mutex;  // the hook slot: taken before the input mutex
  std::unique_ptr<platform::KeyboardHook> hook;
  // Shared with the action thread, which may outlive the slot by one event.
  std::shared_ptr<keys::CapsSignal> events = std::make_shared<keys::CapsSignal>();
  std::thread action;
  // The client whose inline composition a Caps Lock action changed without reaching it; 0: none.
  std::atomic<uint64_t> stale_client{0};
  std::atomic<bool> stale{false};
  // Whether the core is composing (`CoreResources::hook_composing`), for the filter.
  const std::atomic<bool>* composing = nullptr;

  ~CapslockHookSlot();
};

namespace {

// The filter of the slot's hook, on the hook's thread: the slot outlives its hook (it stops the
// hook before it goes), so the filter reads the core's composing flag and raises its signal
// through the slot it was made for.
platform::LowLevelKeyFilter capslock_filter(CapslockHookSlot& slot) {
  return [&slot](const platform::LowLevelKey& key) {
    switch (keys::capslock_verdict(key, slot.composing->load(std::memory_order_relaxed))) {
      case keys::CapsVerdict::pass: return false;
      case keys::CapsVerdict::signal: slot.events->send(); return true;
      case keys::CapsVerdict::swallow: return true;
    }
    return false;
  };
}

bool caps_session_rule(const InputState& s) { return s.exclusive_mode != ExclusiveMode::None || has_pending_input(s); }

// A reply that leaves the application's inline composition as it was.
bool leaves_composition(const KeyAction& action) {
  return std::holds_alternative<bridge::Consumed>(action) || std::holds_alternative<bridge::NotHandled>(action) ||
         std::holds_alternative<bridge::PassThrough>(action) || std::holds_alternative<bridge::StatusUpdate>(action);
}

void run_capslock_action(Coordinator& c, CapslockHookSlot& slot) {
  const bridge::KeyEvent ev{.vk = vk::kCapsLock};
  const std::optional<KeyAction> action = CoreAccess::with_input(
      c, [&](InputState& s, const ConfigBundle& cfg) { return CoreAccess::nav_key(c, s, ev, true, cfg); });
  if (!action || std::holds_alternative<bridge::Consumed>(*action)) return;
  // The change reaches the application's inline composition over the focused client's push
  // connection; without one, that client's next reply carries the whole composition.
  const auto& push = CoreAccess::parts(c).push;
  if (push && bridge::push_commit(*push, bridge::encode_key_action(*action))) return;
  slot.stale_client.store(push ? push->active_token() : 0);
  slot.stale.store(true);
}

void start_capslock_action_thread(Coordinator& c, CapslockHookSlot& slot) {
  if (slot.action.joinable()) return;
  std::weak_ptr<Coordinator> weak = CoreAccess::weak(c);
  slot.action = std::thread([weak, events = slot.events, &slot] {
    platform::set_thread_name("capslock-action");
    uint64_t taken = 0;
    while (events->receive(taken)) {
      auto core = weak.lock();
      if (!core) break;
      run_capslock_action(*core, slot);
    }
    log::debug(kLogTarget, "CapsLock 钩子事件通道已关闭");
  });
}

void stop_capslock_hook(CapslockHookSlot& slot) {
  if (auto stopped = slot.hook->stop(); !stopped) {
    log::error(kLogTarget, "CapsLock 钩子卸载失败: {}", stopped.error().message);
  } else {
    log::debug(kLogTarget, "CapsLock 钩子已卸载");
  }
  slot.hook.reset();
}

}  // namespace

CapslockHookSlot::~CapslockHookSlot() {
  if (hook) stop_capslock_hook(*this);
  events->close();
  if (!action.joinable()) return;
  // The action thread may hold the last reference to the core for the length of one action.
  if (action.get_id() == std::this_thread::get_id()) {
    // Detached while it runs, from inside itself (see kavelune/base/detached_thread.h).
    action.detach();
  } else {
    action.join();
  }
}

std::shared_ptr<CapslockHookSlot> make_capslock_hook_slot() { return std::make_shared<CapslockHookSlot>(); }

bool capslock_hook_needed(const ConfigBundle& cfg) {
  for (const KeyBinding& b : cfg.key_table) {
    if (b.vk == vk::kCapsLock && b.shift == 0) return true;
  }
  return false;
}

bool capslock_hook_installed(Coordinator& c) {
  CapslockHookSlot& slot = *CoreAccess::resources(c).capslock;
  std::lock_guard lock(slot.mutex);
  return slot.hook != nullptr;
}

void sync_capslock_hook(Coordinator& c) {
  const bool needed = capslock_hook_needed(*c.config_snapshot());
  CapslockHookSlot& slot = *CoreAccess::resources(c).capslock;
  std::lock_guard lock(slot.mutex);
  if (needed == (slot.hook != nullptr)) return;
  if (!needed) {
    stop_capslock_hook(slot);
    log::info(kLogTarget, "CapsLock 未配置会话态绑定 → 全局钩子已卸载");
    return;
  }
  start_capslock_action_thread(c, slot);
  slot.composing = &CoreAccess::resources(c).hook_composing;
  const auto& starter = CoreAccess::parts(c).keyboard_hook;
  auto hook = starter ? starter("capslock-hook", capslock_filter(slot), kCapsHookInstallWait)
                      : platform::start_keyboard_hook("capslock-hook", capslock_filter(slot), kCapsHookInstallWait);
  if (!hook) {
    log::error(kLogTarget, "CapsLock 全局钩子安装失败，该绑定将不生效: {}", hook.error().message);
    return;
  }
  log::info(kLogTarget, "CapsLock 全局钩子已安装 (tid={})", (*hook)->thread_id());
  slot.hook = std::move(*hook);
  std::atomic<bool>& composing = CoreAccess::resources(c).hook_composing;
  CoreAccess::with_input(c, [&](InputState& s) { composing.store(caps_session_rule(s), std::memory_order_relaxed); });
}

const std::atomic<bool>& capslock_composition_owed(const CapslockHookSlot& slot) { return slot.stale; }

KeyAction with_hook_composition(Coordinator& c, KeyTurn& key, KeyAction reply) {
  CapslockHookSlot& slot = *CoreAccess::resources(c).capslock;
  if (!slot.stale.load()) return reply;
  const auto& push = CoreAccess::parts(c).push;
  const uint64_t active = push ? push->active_token() : 0;
  if (slot.stale_client.load() != active) return reply;
  if (!leaves_composition(reply)) {
    slot.stale.store(false);  // this reply sets the composition itself
    return reply;
  }
  if (!std::holds_alternative<bridge::Consumed>(reply)) return reply;
  slot.stale.store(false);
  return CoreAccess::with_input(c, key, [](InputState& s) -> KeyAction {
    if (s.preedit.empty()) return bridge::ClearComposition{};
    return bridge::UpdateComposition{s.preedit, static_cast<uint32_t>(decode_utf8(s.preedit).size())};
  });
}

}  // namespace kavelune::coordinator::resources
