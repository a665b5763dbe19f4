// The diagnostics window's switches and snapshots, password-field English, and where the
// toolbar goes when the focus moves to another monitor.
#include <fmt/format.h>

#include "kavelune/base/log.h"
#include "kavelune/bridge/host_render.h"
#include "kavelune/bridge/push.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/config/runtime_state.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/menu/menu_feature.h"

namespace kavelune::coordinator::menu {

namespace {

constexpr std::array<std::string_view, 4> kPasswordKinds{"无", "compartment", "密码", "数字密码"};

}  // namespace

void MenuFeature::refresh_diag_hud(bool force) {
  if (!diag_on_.load() || (!force && diag_frozen_.load())) return;
  const auto [ime, edit] =
      CoreAccess::with_input(core_, [](const InputState& s) { return std::pair{s.ime_active, s.has_edit_ctx}; });
  send_diag_snapshot(CoreAccess::ui(core_), ime, edit);
}

void MenuFeature::refresh_diag_hud_with(const InputState& s) {
  if (!diag_on_.load() || diag_frozen_.load()) return;
  send_diag_snapshot(CoreAccess::ui(core_, s), s.ime_active, s.has_edit_ctx);
}

// Each record is copied under its own lock, one after another (the caller may hold the input
// mutex, never another of these).
void MenuFeature::send_diag_snapshot(UiSink& ui, bool ime_active, bool has_edit_ctx) {
  DiagSnapshot snap;
  snap.ime_active = ime_active;
  snap.has_edit_ctx = has_edit_ctx;
  host::HostState& h = CoreAccess::host(core_);
  {
    std::lock_guard lock(h.focus_window_mutex);
    snap.process_name = h.focus_window.process;
    snap.pid = h.focus_window.pid;
    snap.scope = h.focus_window.scope;
    snap.disabled = h.focus_window.disabled;
    snap.password_kind = kPasswordKinds[std::min<size_t>(h.focus_window.field_kind, 3)];
  }
  {
    std::lock_guard lock(h.window_processes_mutex);
    snap.collected = h.window_processes.valid;
    snap.host_pid = h.window_processes.record.pid_a;
    snap.host_name_a = h.window_processes.name_a;
    snap.host_name_b = h.window_processes.name_b;
  }
  const auto& registry = CoreAccess::parts(core_).host_render;
  if (snap.host_pid != 0 && registry) {
    snap.whitelisted = registry->is_process_whitelisted(snap.host_pid);
    const auto active = registry->active_host_render_target();
    snap.host_render_active = active && active->first == snap.host_pid;
  }
  {
    std::lock_guard lock(sections_mutex_);
    snap.sections = sections_;
  }
  snap.frozen = diag_frozen_.load();
  snap.topmost = diag_topmost_.load();
  ui.update_diag_hud(std::move(snap));
}

void MenuFeature::push_config_item(uint64_t token, std::string_view name, bool on) {
  const auto& push = CoreAccess::parts(core_).push;
  if (!push) return;
  const bridge::Bytes message = bridge::encode_config_item(name, std::string(1, on ? '\x01' : '\x00'));
  if (token == 0) {
    push->broadcast(message);
  } else {
    (void)push->send_to(token, message);
  }
}

void MenuFeature::toggle_diag_hud() {
  const bool on = !diag_on_.load();
  diag_on_.store(on);
  push_config_item(0, "diag_snapshot", on);
  if (on) {
    diag_topmost_.store(true);
    diag_frozen_.store(false);
    refresh_diag_hud(false);
  } else {
    CoreAccess::ui(core_).hide_diag_hud();
  }
}

void MenuFeature::toggle_password_suppress() {
  std::atomic<bool>& flag = CoreAccess::password_suppress(core_);
  const bool on = !flag.load();
  flag.store(on);
  // Off at once in the focused field: its next key is handled normally.
  if (!on) CoreAccess::password_field_english(core_).store(false);
  push_config_item(0, "password_suppress", on);
}

void MenuFeature::place_toolbar(const InputState& s) { place_toolbar_on(CoreAccess::ui(core_, s)); }

void MenuFeature::place_toolbar() { place_toolbar_on(CoreAccess::ui(core_)); }

void MenuFeature::place_toolbar_on(UiSink& ui) {
  host::HostState& h = CoreAccess::host(core_);
  platform::ForegroundQueries& desktop = *h.desktop;
  const platform::WindowId fg = desktop.foreground_window();
  std::optional<platform::ScreenRect> area;
  if (fg != 0 && fg != desktop.desktop_window() && fg != desktop.shell_window()) {
    area = desktop.work_area_of(fg);
  } else if (const auto cursor = desktop.cursor_position()) {
    area = desktop.work_area_at(cursor->x, cursor->y);
  }
  if (!area) return;
  const std::string key = fmt::format("{},{}", area->right, area->bottom);
  std::optional<std::pair<int32_t, int32_t>> saved;
  {
    std::lock_guard lock(toolbar_key_mutex_);
    if (toolbar_key_ && *toolbar_key_ == key) return;
    {
      std::lock_guard positions(toolbar_positions_mutex_);
      if (auto it = toolbar_positions_.find(key); it != toolbar_positions_.end()) saved = it->second;
    }
    toolbar_key_ = key;
  }
  log::debug(kLogTarget, "工具栏跟随焦点显示器 key={} saved={}", key,
             saved ? fmt::format("({},{})", saved->first, saved->second) : std::string("none"));
  if (saved) {
    ui.set_toolbar_pos(saved->first, saved->second);
  } else {
    ui.set_toolbar_corner(area->right, area->bottom);
  }
}

void MenuFeature::toolbar_moved(int32_t x, int32_t y) {
  const auto area = CoreAccess::host(core_).desktop->work_area_at(x, y);
  if (!area) {
    log::warn(kLogTarget, "工具栏位置未保存：查不到 ({},{}) 所在显示器", x, y);
    return;
  }
  const std::string key = fmt::format("{},{}", area->right, area->bottom);
  std::unordered_map<std::string, config::ScreenPosition> all;
  {
    std::lock_guard lock(toolbar_key_mutex_);
    toolbar_key_ = key;
  }
  {
    std::lock_guard lock(toolbar_positions_mutex_);
    toolbar_positions_[key] = {x, y};
    for (const auto& [k, at] : toolbar_positions_) all[k] = {at.first, at.second};
  }
  if (const auto& local = CoreAccess::parts(core_).local_data_dir) {
    // A failed save is dropped: the position holds for this run.
    (void)config::RuntimeState::update(*local, [&](config::RuntimeState& state) { state.toolbar_positions = all; });
  }
}

}  // namespace kavelune::coordinator::menu
