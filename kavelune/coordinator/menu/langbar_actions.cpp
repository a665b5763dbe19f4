// The language-bar icon: drawing it again for the current status and telling the focused
// client, the badge choices of the development menu, and the demo animation on its own thread.
#include <chrono>
#include <system_error>
#include <thread>

#include "kavelune/base/log.h"
#include "kavelune/base/detached_thread.h"
#include "kavelune/bridge/push.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/config/runtime_state.h"
#include "kavelune/config/toml_value.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/menu/menu_feature.h"
#include "kavelune/coordinator/resources/hot_reload.h"

namespace kavelune::coordinator::menu {

// One lock covers reading the settings, drawing and setting the cache flag, so a setting changed
// on another thread lands wholly before or after a render. The renderer sees the flag as it stood
// before this call.
bool MenuFeature::render_langbar_icons(const bridge::StatusUpdateData& status) {
  if (!icon_) return false;
  std::lock_guard lock(icon_->mutex);
  const bool written = icon_->renderer->render(status, icon_->settings, icon_->cache_valid);
  icon_->cache_valid = true;
  return written;
}

void MenuFeature::publish_langbar_icon() {
  if (icon_) publish_langbar_icon(core_.build_status_update());
}

// Draws first and tells the client only when something was written. Token 0 means no focused
// connection, and a core without a push channel ends the same way. The icon's lock is already
// released when the message goes out.
void MenuFeature::publish_langbar_icon(const bridge::StatusUpdateData& status) {
  if (!render_langbar_icons(status)) return;
  const auto& push = CoreAccess::parts(core_).push;
  const uint64_t token = push ? push->active_token() : 0;
  if (token == 0) return;
  (void)push->send_to(token, bridge::encode_bare(bridge::reply::kIconUpdated));
}

void MenuFeature::set_badge_style(uint8_t style) { persist_langbar_text("punct_badge", badge_style_name(style)); }

void MenuFeature::persist_langbar(std::string_view key, bool value) {
  persist_langbar_icon_config(key, config::TomlValue::of_bool(value));
}

void MenuFeature::persist_langbar_text(std::string_view key, std::string_view value) {
  persist_langbar_icon_config(key, config::TomlValue::of_text(value));
}

// The file is written first, then read back through the reload, and last taken over by the icon.
// When the save fails the function stops there, so the running configuration and the icon keep the
// old value. Without an icon the choice is still saved.
void MenuFeature::persist_langbar_icon_config(std::string_view key, const config::TomlValue& value) {
  if (auto saved = resources::save_user_setting(core_, {"ui", "langbar", std::string(key)}, value); !saved) {
    log::warn(kLogTarget, "语言栏图标配置落盘失败 error={} key={}", saved.error().message, key);
    return;
  }
  (void)resources::reload_user_config(core_);
  // The reload brought the configuration in; the icon takes its settings from there (a reload
  // that applies them itself leaves nothing changed for this call).
  apply_langbar_icon_config();
}

// The reference binds to the `IconStyle` part of the settings, so `size_marks`, `demo` and `frame`
// survive the assignment.
bool MenuFeature::apply_langbar_icon_config() {
  if (!icon_) return false;
  const IconStyle next = icon_style_of(core_.config_snapshot()->config.ui.langbar);
  bool changed = false;
  {
    std::lock_guard lock(icon_->mutex);
    IconStyle& style = icon_->settings;
    changed = !(style == next);
    if (changed) {
      style = next;
      icon_->cache_valid = false;
    }
  }
  // Outside the block above because publishing takes the same mutex again, and `std::mutex` cannot
  // be locked twice by one thread.
  if (changed) publish_langbar_icon();
  return changed;
}

void apply_langbar_icon_config(Coordinator& core) {
  if (MenuFeature* feature = feature_of(core)) (void)feature->apply_langbar_icon_config();
}

// This mark is kept in the runtime state of the local data folder, unlike the badge choices, which
// go to config.toml.
void MenuFeature::toggle_size_tier_mark() {
  const auto st = icon_badge_settings();
  const bool next = st ? !st->size_marks : true;
  if (icon_) {
    std::lock_guard lock(icon_->mutex);
    set_icon_render_flag(*icon_, next);
    if (const auto& local = CoreAccess::parts(core_).local_data_dir) {
      auto saved = config::RuntimeState::update(*local, [&](config::RuntimeState& s) { s.langbar_icon_size_marks = next; });
      if (!saved) log::warn(kLogTarget, "语言栏图标偏好落盘失败: {}", saved.error().message);
    }
  }
  publish_langbar_icon();
}

void MenuFeature::toggle_icon_demo() {
  if (!icon_) return;
  bool was = false;
  {
    std::lock_guard lock(icon_->mutex);
    was = icon_->settings.demo;
    set_icon_global_flag(*icon_, !was);
  }
  // Each toggle makes a new generation. From 4, switching on gives 5 and a thread bound to 5; off
  // gives 6, and on again gives 7 with its own thread. The thread of 5 ends even when both toggles
  // fall between two ticks.
  const uint64_t generation = demo_generation_->fetch_add(1) + 1;
  publish_langbar_icon();
  if (was) return;  // the running thread sees the new generation at its next tick
  std::weak_ptr<Coordinator> weak = CoreAccess::weak(core_);
  if (weak.expired()) {
    log::warn(kLogTarget, "演示动画：拿不到 Coordinator 弱引用，动画不启动");
    return;
  }
  // The counter and the icon state are captured by value, as the feature may be gone at the next
  // tick. The core is held weakly, and locked just for one tick.
  auto tick = [weak, generation, counter = demo_generation_, icon = icon_] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(80));
      if (counter->load() != generation) return;
      auto core = weak.lock();
      if (!core) return;
      {
        std::lock_guard lock(icon->mutex);
        // Frames run 0 to 39 and wrap, about 3.2 seconds a round at 80 ms a step. The new frame
        // number alone makes the next render differ.
        icon->settings.frame = (icon->settings.frame + 1) % 40;
      }
      if (MenuFeature* f = feature_of(*core)) f->publish_langbar_icon();
    }
  };
  try {
    start_detached_thread(std::move(tick));
  } catch (const std::system_error& e) {
    log::warn(kLogTarget, "演示动画驱动线程启动失败: {}", e.what());
  }
}

}  // namespace kavelune::coordinator::menu
