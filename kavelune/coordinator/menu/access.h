// kavelune/coordinator/menu/access.h: the core's own steps and fields that the popup menu, its
// actions, the candidate operations and the UI events use. Internal to the coordinator
// library; the lock rules of coordinator.h hold: `with_input` takes the input mutex, the
// functions taking an `InputState&` run with it held, the others must be called without it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/host/host_state.h"

namespace kavelune::coordinator::menu {

struct Access {
  static const CoordinatorParts& parts(Coordinator& c) { return c.parts_; }
  static UiSink& ui(Coordinator& c) { return *c.ui_; }
  static Seams& seams(Coordinator& c) { return c.seams_; }
  static host::HostState& host(Coordinator& c) { return *c.host_; }
  static std::weak_ptr<Coordinator> weak(Coordinator& c) { return c.self_weak_; }

  template <typename F>
  static decltype(auto) with_input(Coordinator& c, F&& f) {
    Coordinator::InputLock lock(c.input_mutex_);
    return std::forward<F>(f)(c.input_);
  }

  // With the input mutex held.
  static std::pair<size_t, size_t> page_range(Coordinator& c, const InputState& s) { return c.page_range(s); }
  static void refresh_and_show(Coordinator& c, InputState& s) {
    (void)c.refresh_candidates(s);
    c.notify_ui_update(s);
  }
  static void notify_ui_update(Coordinator& c, const InputState& s) { c.notify_ui_update(s); }
  static void reset_normal_state(Coordinator& c, InputState& s) { c.reset_normal_state(s); }
  static void close_menu_if_open(Coordinator& c, InputState& s) { c.close_menu_if_open(s); }

  // Without the input mutex.
  static void notify_toolbar(Coordinator& c) {
    Coordinator::InputLock lock(c.input_mutex_);
    c.notify_toolbar(c.input_);
  }
  static void hide_candidates(Coordinator& c) { c.hide_candidates_now(); }
  static void clear_mode_tip(Coordinator& c) {
    std::lock_guard lock(c.mode_tip_mutex_);
    c.mode_tip_text_.clear();
  }
  static void show_mode_indicator(Coordinator& c, const std::string& text) {
    CaretState caret;
    {
      Coordinator::InputLock lock(c.input_mutex_);
      caret = c.input_.caret;
    }
    c.show_mode_indicator(text, caret, *c.config_snapshot());
  }
  static void persist_modes(Coordinator& c) {
    std::array<bool, 3> modes{};
    {
      Coordinator::InputLock lock(c.input_mutex_);
      modes = {c.input_.chinese_mode, c.input_.full_width, c.input_.chinese_punct};
    }
    c.persist_mode_state(modes);
  }
  static void sync_host_render_whitelist(Coordinator& c) { c.sync_host_render_whitelist(); }
  static void show_status_if_always(Coordinator& c) { c.show_status_if_always(); }
  // Records the open menu (the UI reports picks and dismissals of it).
  static void mark_menu_open(Coordinator& c) {
    Coordinator::InputLock lock(c.input_mutex_);
    c.input_.menu_open = true;
    c.input_.menu_opened_at = c.now();
  }
  static std::atomic<bool>& password_suppress(Coordinator& c) { return c.password_suppress_; }
  static std::atomic<bool>& password_field_english(Coordinator& c) { return c.password_field_english_; }
  static std::atomic<bool>& list_flipped(Coordinator& c) { return c.list_flipped_; }
  static void persist_window_position(Coordinator& c, bool candidate_window, int32_t x, int32_t y) {
    c.persist_window_position(candidate_window, x, y);
  }
  static std::optional<bridge::KeyAction> mouse_select(Coordinator& c, int32_t row) { return c.mouse_select(row); }
  static void page_candidates_from_ui(Coordinator& c, int direction) { c.page_candidates_from_ui(direction); }
  static void hover_candidate(Coordinator& c, int32_t region) { c.hover_candidate(region); }
};

}  // namespace kavelune::coordinator::menu
