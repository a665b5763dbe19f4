// The core's small services behind host interaction: the fullscreen probe, the popup menu's
// closing on focus changes, activation status pushes, remembered per-application modes, and
// the client-triggered saves, which are coalesced.
#include <thread>

#include "kavelune/base/log.h"
#include "kavelune/base/detached_thread.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bridge/host_render.h"
#include "kavelune/bridge/push.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/config/config_save.h"
#include "kavelune/config/runtime_state.h"
#include "kavelune/config/toml_value.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/host/fullscreen.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/engine/engine_manager.h"

namespace kavelune::coordinator {


std::chrono::steady_clock::time_point Coordinator::now() const {
  return parts_.clock ? parts_.clock() : std::chrono::steady_clock::now();
}

void Coordinator::run_due_timers() {
  host_->timer.fire_due(now());
  host_->saves.write_due(now());
}

size_t Coordinator::flush_client_saves() { return host_->saves.flush(); }

bool Coordinator::foreground_fullscreen() const { return host_->fullscreen.load(); }

void Coordinator::notify_toolbar(const InputState& s) {
  const auto& toolbar = config_snapshot()->config.ui.toolbar;
  const bool fullscreen = toolbar.hide_in_fullscreen && host_->fullscreen.load();
  // Before the first focus message the input method counts as active with an edit context.
  const bool seen = host_->focus_seen.load();
  const bool ime_active = !seen || s.ime_active;
  const bool has_edit_ctx = !seen || s.has_edit_ctx;
  if (!ime_active || !has_edit_ctx || !s.toolbar_visible || fullscreen) {
    log::debug(kLogTarget, "notify_toolbar: 隐藏 ime_active={} has_edit_ctx={} toolbar_visible={} fullscreen={}",
               ime_active, has_edit_ctx, s.toolbar_visible, fullscreen);
    ui(s).set_toolbar_shown(false);
  } else {
    ToolbarState state;
    if (s.caps_lock) {
      state.icon_label = "A";
    } else if (s.chinese_mode) {
      state.icon_label = engines_->schema_icon_label(engines_->current_schema_id());
      if (state.icon_label.empty()) state.icon_label = "中";
    } else {
      state.icon_label = "英";
    }
    state.chinese_mode = s.chinese_mode;
    state.caps_lock = s.caps_lock;
    state.full_width = s.full_width;
    state.chinese_punct = s.chinese_punct;
    state.s2t_enabled = s.s2t;
    state.s2t_shown = s.s2t;
    state.password_suppress = password_field_english_.load();
    seams_.menu->place_toolbar(s);
    ui(s).update_toolbar(std::move(state));
  }
  seams_.menu->refresh_diag_hud_with(s);
}

void Coordinator::start_fullscreen_probe() {
  {
    KeyTurn section = off_road();
    lock_input(section);
    notify_toolbar(input_);
  }
  if (!config_snapshot()->config.ui.toolbar.hide_in_fullscreen) return;
  if (self_weak_.expired()) return;
  if (host_->fullscreen_probe_running.exchange(true)) return;
  auto probe = [weak = self_weak_, desktop = host_->desktop] {
    const bool fullscreen = host::is_foreground_fullscreen(*desktop);
    auto self = weak.lock();
    if (!self) return;
    const bool was = self->host_->fullscreen.exchange(fullscreen);
    self->host_->fullscreen_probe_running.store(false);
    if (was != fullscreen) {
      KeyTurn section = self->off_road();
      self->lock_input(section);
      self->notify_toolbar(self->input_);
    }
  };
  if (parts_.clock) {
    probe();  // a caller's clock: everything runs when asked, on the caller's thread
    return;
  }
  try {
    start_detached_thread(std::move(probe));
  } catch (const std::system_error& e) {
    host_->fullscreen_probe_running.store(false);
    log::warn(kLogTarget, "fullscreen-probe 线程启动失败: {}", e.what());
  }
}

void Coordinator::menu_close_on_focus_change(std::string_view reason) {
  {
    KeyTurn section = off_road();
    lock_input(section);
    InputState& s = input_;
    if (!s.menu_open) return;
    if (const auto at = s.menu_opened_at) {
      const auto t = now();
      const auto elapsed = t > *at ? t - *at : std::chrono::steady_clock::duration::zero();
      if (elapsed < std::chrono::milliseconds(250)) {
        log::debug(kLogTarget, "menu_close_on_focus_change({}): 距菜单打开 {}ms < 守卫期，忽略", reason,
                   std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
        return;
      }
    }
    log::debug(kLogTarget, "menu_close_on_focus_change({}): 关闭菜单", reason);
    close_menu_if_open(s);
  }
  ui().set_tooltip_menu_hold(false);
  ui().set_status_tip_menu_hold(false);
}

void Coordinator::hide_popup_ui() {
  host_->focus_tip_pending.store(false);
  ui().hide_popup();
}

void Coordinator::show_status_if_always() {
  if (!equals_ignoring_ascii_case(config_snapshot()->config.ui.status.display_mode, "always")) return;
  show_focus_mode_tip();
}

void Coordinator::save_app_state(bool chinese) {
  if (!equals_ignoring_ascii_case(config_snapshot()->config.input.default_.state_scope, "app")) return;
  std::string name = parts_.push ? cached_process_name(parts_.push->active_token()) : std::string();
  if (name.empty()) {
    std::lock_guard lock(host_->focus_window_mutex);
    name = host_->focus_window.process;
  }
  if (name.empty()) return;
  std::lock_guard lock(host_->app_state_mutex);
  host_->app_state[name] = chinese;
}

void Coordinator::persist_modes_coalesced(std::array<bool, 3> modes) {
  {
    std::lock_guard lock(persisted_mutex_);
    persisted_modes_ = modes;
  }
  if (!config_snapshot()->config.input.default_.remember_last_state || !parts_.local_data_dir) return;
  host_->saves.submit(
      "state.modes",
      [dir = *parts_.local_data_dir, modes] {
        // A failed save is dropped: the running state keeps the new modes.
        (void)config::RuntimeState::update(dir, [&](config::RuntimeState& state) {
          state.last_chinese_mode = modes[0];
          state.last_full_width = modes[1];
          state.last_chinese_punct = modes[2];
        });
      },
      now());
}

void Coordinator::persist_window_position(bool candidate_window, int32_t x, int32_t y) {
  const auto cfg = config_snapshot();
  const auto& ui = cfg->config.ui;
  if (!equals_ignoring_ascii_case(candidate_window ? ui.candidate.position_mode : ui.status.position_mode, "fixed")) return;
  if (x == 0 && y == 0) y = 1;  // a stored (0, 0) means no custom position
  const int32_t old_x = candidate_window ? ui.candidate.custom_x : ui.status.custom_x;
  const int32_t old_y = candidate_window ? ui.candidate.custom_y : ui.status.custom_y;
  if (old_x == x && old_y == y) return;  // nothing changes: nothing is written

  // Edited under the write lock: a reload swapped in since the check above stays.
  update_config([&](config::Config& next) {
    if (candidate_window) {
      next.ui.candidate.custom_x = x;
      next.ui.candidate.custom_y = y;
    } else {
      next.ui.status.custom_x = x;
      next.ui.status.custom_y = y;
    }
  });
  {
    std::lock_guard lock(mode_tip_mutex_);
    mode_tip_text_.clear();
  }
  if (!parts_.user_data_dir) return;
  const std::string section = candidate_window ? "candidate" : "status";
  host_->saves.submit(
      "pos." + section,
      [folders = config::ConfigFolders{parts_.system_data_dir, parts_.user_data_dir}, section, x, y] {
        // Failures are dropped; the running configuration has the position already.
        (void)config::set_user_value(folders, {"ui", section, "custom_x"},
                                     config::TomlValue::of_integer(x));
        (void)config::set_user_value(folders, {"ui", section, "custom_y"},
                                     config::TomlValue::of_integer(y));
      },
      now());
}

void Coordinator::sync_host_render_whitelist() {
  if (!parts_.host_render) return;
  std::vector<std::string> names;
  {
    std::lock_guard lock(host_->app_rules_mutex);
    names = config::host_render_processes(host_->app_rules.rules());
  }
  parts_.host_render->set_whitelist(std::move(names));
}

}  // namespace kavelune::coordinator
