// kavelune/coordinator/resources/access.h: the core's own steps that the resource operations
// call (the toolbar, the mode indicator, the candidate view, the persisted modes). Internal to
// the coordinator library; the same lock rules hold as for the core's private steps.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/resources/resources.h"

namespace kavelune::coordinator::resources {

struct Access {
  static const CoordinatorParts& parts(Coordinator& c) { return c.parts_; }
  static UiSink& ui(Coordinator& c) { return *c.ui_; }
  static CoreResources& resources(Coordinator& c) { return *c.resources_; }
  static const std::shared_ptr<CoreResources>& shared_resources(Coordinator& c) { return c.resources_; }
  static Seams& seams(Coordinator& c) { return c.seams_; }
  static std::chrono::steady_clock::time_point now(Coordinator& c) { return c.now(); }
  static void save_app_state(Coordinator& c, bool chinese) { c.save_app_state(chinese); }
  static std::shared_ptr<const Coordinator::SchemeFacts> scheme_facts(Coordinator& c) { return c.scheme_facts(); }
  static std::weak_ptr<Coordinator> weak(Coordinator& c) { return c.self_weak_; }
  // The session-action step of the key road, every binding of the key considered (the input
  // mutex held, on the state `with_input` hands out).
  static std::optional<bridge::KeyAction> nav_key(Coordinator& c, InputState& s, const bridge::KeyEvent& ev,
                                                  const ConfigBundle& cfg) {
    return c.handle_nav_key(s, ev, true, cfg);
  }

  // Runs `f` on the input state under the input mutex.
  template <typename F>
  static decltype(auto) with_input(Coordinator& c, F&& f) {
    Coordinator::InputLock lock(c.input_mutex_);
    return std::forward<F>(f)(c.input_);
  }

  // These take the input mutex themselves.
  static void notify_toolbar(Coordinator& c) {
    Coordinator::InputLock lock(c.input_mutex_);
    c.notify_toolbar(c.input_);
  }
  static void persist_modes(Coordinator& c) {
    std::array<bool, 3> modes{};
    {
      Coordinator::InputLock lock(c.input_mutex_);
      modes = {c.input_.chinese_mode, c.input_.full_width, c.input_.chinese_punct};
    }
    c.persist_mode_state(modes);
  }
  static void show_mode_indicator_text(Coordinator& c, const std::string& text) {
    CaretState caret;
    {
      Coordinator::InputLock lock(c.input_mutex_);
      caret = c.input_.caret;
    }
    c.show_mode_indicator(text, caret, *c.config_snapshot());
  }
  static void sync_vertical_layout(Coordinator& c) {
    Coordinator::InputLock lock(c.input_mutex_);
    c.sync_vertical_layout(c.input_);
  }

  // Called with the input mutex held (on the state `with_input` hands out).
  static void refresh_and_show(Coordinator& c, InputState& s) {
    (void)c.refresh_candidates(s);
    c.notify_ui_update(s);
  }

  // Called without the input mutex.
  static void hide_candidates(Coordinator& c) { c.hide_candidates_now(); }
  static void reset_transient_ui_state(Coordinator& c) { c.reset_transient_ui_state(); }
  static void clear_mode_tip(Coordinator& c) {
    std::lock_guard lock(c.mode_tip_mutex_);
    c.mode_tip_text_.clear();
  }
  static void set_hover(Coordinator& c, int32_t hover) { c.hover_.store(hover); }
  static int32_t hover(Coordinator& c) { return c.hover_.load(); }
  static void set_vertical(Coordinator& c, bool v) { c.vertical_.store(v); }
  static void set_preedit_display(Coordinator& c, uint8_t v) { c.preedit_display_.store(v); }
  static void set_hide_window(Coordinator& c, bool v) { c.hide_window_.store(v); }
};

}  // namespace kavelune::coordinator::resources
