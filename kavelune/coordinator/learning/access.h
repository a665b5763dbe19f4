// kavelune/coordinator/learning/access.h: the core's fields and steps that punctuation pairing,
// association, learning and add-word work on. Internal to the coordinator library; the same
// lock rules hold as for the core's private steps.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/host/host_state.h"

namespace kavelune::coordinator::learning {

struct Access {
  static const CoordinatorParts& parts(Coordinator& c) { return c.parts_; }
  static store::Store* store(Coordinator& c) { return c.parts_.store.get(); }
  static UiSink& ui(Coordinator& c) { return *c.ui_; }
  static Seams& seams(Coordinator& c) { return c.seams_; }
  static std::weak_ptr<Coordinator> self(Coordinator& c) { return c.self_weak_; }
  static std::chrono::steady_clock::time_point now(Coordinator& c) { return c.now(); }
  // The caller's clock drives the timers (tests); otherwise their threads do.
  static bool manual_clock(Coordinator& c) { return static_cast<bool>(c.parts_.clock); }

  // Runs `f` on the input state under the input mutex.
  template <typename F>
  static decltype(auto) with_input(Coordinator& c, F&& f) {
    Coordinator::InputLock lock(c.input_mutex_);
    return std::forward<F>(f)(c.input_);
  }

  // Small side states, each under its own mutex.
  template <typename F>
  static decltype(auto) with_pairs(Coordinator& c, F&& f) {
    std::lock_guard lock(c.pairs_mutex_);
    return std::forward<F>(f)(*c.pairs_);
  }
  template <typename F>
  static decltype(auto) with_quotes(Coordinator& c, F&& f) {
    std::lock_guard lock(c.quote_mutex_);
    return std::forward<F>(f)(c.quote_state_);
  }
  // The rule of the focused application.
  static host::AppRuleState app_rule(Coordinator& c) {
    std::lock_guard lock(c.host_->rule_mutex);
    return c.host_->rule;
  }
  static uint8_t preedit_display(Coordinator& c) { return c.preedit_display_.load(); }
  static void set_hover(Coordinator& c, int32_t hover) { c.hover_.store(hover); }

  // Called with the input mutex held.
  static std::string commit_punct(Coordinator& c, InputState& s, char32_t ch, uint16_t preceding) {
    return c.commit_punct(s, ch, preceding);
  }
  static std::optional<std::vector<std::pair<char32_t, char32_t>>> active_auto_pairs(Coordinator& c, bool chinese,
                                                                                      const ConfigBundle& cfg) {
    return c.active_auto_pairs(chinese, cfg);
  }
  static void reset_normal_state(Coordinator& c, InputState& s) { c.reset_normal_state(s); }
  static void hide_candidates_now(Coordinator& c) { c.hide_candidates_now(); }
};

}  // namespace kavelune::coordinator::learning
