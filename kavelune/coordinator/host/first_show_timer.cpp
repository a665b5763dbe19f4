#include "kavelune/coordinator/host/first_show_timer.h"

#include <system_error>

#include "kavelune/base/log.h"
#include "kavelune/coordinator/host/host_log_target.h"

namespace kavelune::coordinator::host {

struct FirstShowTimer::Slot {
  std::mutex mutex;
  std::condition_variable wake;
  std::optional<Clock::time_point> deadline;
  uint64_t generation = 0;
  OnDue on_due;
  bool stop = false;
  // What the thread sleeps towards while it waits: nothing (idle), or a deadline. An arming
  // wakes it only when it would otherwise sleep past the new deadline; a later deadline is
  // picked up when the earlier one expires, so a key that re-arms costs no hand-off.
  bool sleeping = false;
  std::optional<Clock::time_point> sleeping_until;
};

FirstShowTimer::FirstShowTimer(bool threaded) : threaded_(threaded), slot_(std::make_shared<Slot>()) {}

FirstShowTimer::~FirstShowTimer() {
  {
    std::lock_guard lock(slot_->mutex);
    slot_->stop = true;
    slot_->deadline.reset();
    slot_->on_due = nullptr;
  }
  slot_->wake.notify_all();
  if (!thread_.joinable()) return;
  // The last owner may let go from inside a firing, on the thread itself.
  if (thread_.get_id() == std::this_thread::get_id()) {
    // Detached while it runs, from inside itself (see kavelune/base/detached_thread.h).
    thread_.detach();
  } else {
    thread_.join();
  }
}

void FirstShowTimer::arm(Clock::time_point deadline, uint64_t generation, OnDue on_due) {
  if (threaded_) {
    std::call_once(started_, [this] {
      try {
        thread_ = std::thread([slot = slot_] { loop(*slot); });
      } catch (const std::system_error& e) {
        // Without the thread only caret reports and the gate's escapes show the window.
        log::warn(kLogTarget, "first-show-timer 线程启动失败: {}", e.what());
      }
    });
  }
  bool wake = false;
  {
    std::lock_guard lock(slot_->mutex);
    slot_->on_due = std::move(on_due);  // the previous arming's reference goes here
    slot_->deadline = deadline;
    slot_->generation = generation;
    wake = slot_->sleeping && (!slot_->sleeping_until || *slot_->sleeping_until > deadline);
  }
  if (wake) slot_->wake.notify_all();
}

bool FirstShowTimer::fire_due(Clock::time_point now) {
  OnDue on_due;
  uint64_t generation = 0;
  {
    std::lock_guard lock(slot_->mutex);
    if (!slot_->deadline || *slot_->deadline > now) return false;
    slot_->deadline.reset();
    generation = slot_->generation;
    on_due = std::move(slot_->on_due);
    slot_->on_due = nullptr;
  }
  if (on_due) on_due(generation);
  return true;
}

std::optional<FirstShowTimer::Clock::time_point> FirstShowTimer::deadline() {
  std::lock_guard lock(slot_->mutex);
  return slot_->deadline;
}

void FirstShowTimer::loop(Slot& slot) {
  for (;;) {
    OnDue on_due;
    uint64_t generation = 0;
    {
      std::unique_lock lock(slot.mutex);
      for (;;) {
        if (slot.stop) return;
        slot.sleeping = true;
        if (!slot.deadline) {
          slot.sleeping_until.reset();
          slot.wake.wait(lock);
          slot.sleeping = false;
          continue;
        }
        // A new arming may replace the deadline meanwhile: look again after every wake.
        const Clock::time_point at = *slot.deadline;
        if (Clock::now() >= at) {
          slot.sleeping = false;
          break;
        }
        slot.sleeping_until = at;
        slot.wake.wait_until(lock, at);
        slot.sleeping = false;
      }
      slot.deadline.reset();
      generation = slot.generation;
      on_due = std::move(slot.on_due);
      slot.on_due = nullptr;
    }
    if (on_due) on_due(generation);
  }
}

}  // namespace kavelune::coordinator::host
