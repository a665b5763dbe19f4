// The first-show gate: the candidate window's first appearance after it was hidden waits for a
// caret position that can be trusted, or for its fallback timer.
#include "kavelune/base/log.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/log_target.h"

namespace kavelune::coordinator {

namespace {

// Copies the mode out under rule_mutex, so that callers decide without holding the lock.
uint8_t first_show_mode_of(host::HostState& h) {
  std::lock_guard lock(h.rule_mutex);
  return h.rule.first_show_mode;
}

}  // namespace

// Modes other than fast wait a fixed 150 ms; fast takes the configured delay after clamping.
uint64_t Coordinator::first_show_fallback_ms(const ConfigBundle& cfg) {
  if (first_show_mode_of(*host_) != host::kFirstShowFast) return 150;
  return host::clamp_first_show_delay(cfg.config.ui.candidate.fast_first_show_fallback_ms);
}

// Gives the delay that the gate's wait message reports: 600 ms in fast mode while the caret is
// unverified, otherwise the ordinary fallback. first_show_waits picks the same values in its own
// branches when it arms the timer, so the two must change together.
uint64_t Coordinator::first_show_arm_ms(const ConfigBundle& cfg) {
  if (first_show_mode_of(*host_) == host::kFirstShowFast && !host_->caret_verified.load()) return 600;
  return first_show_fallback_ms(cfg);
}

// Returns true when the window has to wait; a fallback is then pending, either started by this
// call or kept from an earlier one.
bool Coordinator::first_show_waits(bool label_only, const ConfigBundle& cfg) {
  if (!seams_.first_show_gated) return false;
  const bool wanted = !label_only;  // a window that shows only a mode label is never gated
  // The exchange uses the flag up. first_show_timer_fired sets it just before its UI update, so a
  // single call passes the gate and later ones are judged normally again.
  const bool force = host_->first_show_force.exchange(false);
  const uint8_t mode = first_show_mode_of(*host_);
  const bool instant = mode == host::kFirstShowInstant;
  bool cached = false, locked = false, shown = false;
  {
    std::lock_guard lock(caret_mutex_);
    cached = last_good_height_ > 0;
  }
  {
    std::lock_guard lock(host_->authoritative_mutex);
    locked = host_->authoritative.ready;
  }
  {
    std::lock_guard lock(host_->shown_mutex);
    shown = host_->first_shown;
  }
  // Both are needed: a caret height seen at some time and an authoritative position for the
  // current focus. reset_first_show_state clears only the second.
  const bool coords_ready = cached && locked;
  if (!(wanted && !shown && !force)) return false;
  if (instant || coords_ready) {
    if (instant) host_->first_show_relaxed.store(true);
    log::debug(kLogTarget, "first_show 闸门 → 立即显示（逃生口）: instant={} coords_ready={}", instant, coords_ready);
    return false;
  }
  log::debug(kLogTarget, "first_show 闸门 → 等待权威坐标（arm {}ms 兜底）: skip_caret_pending=0 coords_ready=0",
             first_show_arm_ms(cfg));
  if (mode == host::kFirstShowFast && !host_->caret_verified.load()) {
    bool pending = false;
    {
      std::lock_guard lock(host_->pending_mutex);
      pending = host_->first_show_pending;
    }
    // A running long wait is kept, or each key would push it back. With keys at 0, 200 and 400 ms
    // the window still falls due at 600 ms, where arming again would move it to 1000 ms.
    if (pending && host_->long_fallback_armed.load()) {
      log::debug(kLogTarget, "first_show 闸门 → 保持长兜底计时（坐标缓存仍未验证，不因本次按键重置）");
      return true;
    }
    log::debug(kLogTarget, "first_show 闸门 → 坐标缓存未经当前插入点验证，改 arm {}ms 长兜底", 600);
    host_->long_fallback_armed.store(true);
    arm_first_show_timer(600);
    return true;
  }
  // This shorter wait does start over with each gated call, since every arming takes a new
  // generation and outdates the one before.
  arm_first_show_timer(first_show_fallback_ms(cfg));
  return true;
}

// From here until reset_first_show_state the gate lets every update through without arming a
// timer.
void Coordinator::note_first_shown() {
  std::lock_guard lock(host_->shown_mutex);
  host_->first_shown = true;
}

void Coordinator::reset_first_show_state() {
  host_->first_show_relaxed.store(false);
  host_->long_fallback_armed.store(false);
  {
    std::lock_guard lock(host_->shown_mutex);
    host_->first_shown = false;
  }
  {
    std::lock_guard lock(host_->pending_mutex);
    host_->first_show_pending = false;
  }
  {
    // Clearing the pending flag already stops a callback that is still queued; the new generation
    // also keeps it from matching once a later arming sets the flag again.
    std::lock_guard lock(host_->generation_mutex);
    ++host_->first_show_generation;
  }
  std::lock_guard lock(host_->authoritative_mutex);
  host_->authoritative = {};
}

void Coordinator::arm_first_show_timer(uint64_t ms) {
  {
    std::lock_guard lock(host_->pending_mutex);
    host_->first_show_pending = true;
  }
  uint64_t generation = 0;
  {
    std::lock_guard lock(host_->generation_mutex);
    generation = ++host_->first_show_generation;
  }
  if (self_weak_.expired()) return;
  const auto deadline = now() + std::chrono::milliseconds(host::clamp_first_show_delay(ms));
  // The weak reference keeps a waiting timer from prolonging the coordinator's life; if the
  // coordinator is gone, the callback does nothing.
  host_->timer.arm(deadline, generation, [weak = self_weak_](uint64_t g) {
    if (auto self = weak.lock()) self->first_show_timer_fired(g);
  });
}

void Coordinator::first_show_timer_fired(uint64_t generation) {
  bool pending = false;
  {
    std::lock_guard lock(host_->pending_mutex);
    pending = host_->first_show_pending;
  }
  uint64_t current = 0;
  {
    std::lock_guard lock(host_->generation_mutex);
    current = host_->first_show_generation;
  }
  if (!pending || current != generation) return;  // shown meanwhile, or a stale arming
  {
    std::lock_guard lock(host_->pending_mutex);
    host_->first_show_pending = false;
  }
  KeyTurn section = off_road();
  lock_input(section);
  const InputState& s = input_;
  // Only an exclusive mode has a label; the view itself drops one that is empty.
  if (s.candidates.empty() && s.composition.empty() && s.exclusive_mode == ExclusiveMode::None) return;
  // Both flags must be set before the update: without the force flag first_show_waits would gate
  // this very update and arm another timer.
  host_->first_show_relaxed.store(true);
  host_->first_show_force.store(true);
  log::debug(kLogTarget, "first_show 兜底 timer 到期 → 用现有坐标首显（非权威，享放宽容差）");
  notify_ui_update(s);
  end_section(section);
}

}  // namespace kavelune::coordinator
