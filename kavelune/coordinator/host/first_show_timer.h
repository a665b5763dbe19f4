// kavelune/coordinator/host/first_show_timer.h: the fallback timer of the candidate window's
// first show: a single deadline slot, replaced by every arming, served by one thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace kavelune::coordinator::host {

// The longest fallback delay a setting can ask for; longer values are taken as this, so no
// value can overflow the clock.
inline constexpr uint64_t kMaxFirstShowDelayMs = 60'000;

inline uint64_t clamp_first_show_delay(uint64_t ms) { return ms < kMaxFirstShowDelayMs ? ms : kMaxFirstShowDelayMs; }

class FirstShowTimer {
 public:
  using Clock = std::chrono::steady_clock;
  // Runs on the timer's thread (or in `fire_due`) with no lock of the timer held; it holds only
  // what it captured, which should be a weak reference.
  using OnDue = std::function<void(uint64_t generation)>;

  // `threaded`: serve the deadlines on a thread of its own, started with the first arming;
  // otherwise only `fire_due` fires them (tests drive the clock).
  explicit FirstShowTimer(bool threaded);
  ~FirstShowTimer();  // stops the thread; a pending deadline is dropped
  FirstShowTimer(const FirstShowTimer&) = delete;
  FirstShowTimer& operator=(const FirstShowTimer&) = delete;

  // Replaces any pending deadline. A thread that cannot be started leaves the deadline to
  // `fire_due` alone.
  void arm(Clock::time_point deadline, uint64_t generation, OnDue on_due);
  // Fires the pending deadline when it is not after `now`; true when it did.
  bool fire_due(Clock::time_point now);
  std::optional<Clock::time_point> deadline();

 private:
  struct Slot;
  static void loop(Slot& slot);  // holds its own reference to the slot

  const bool threaded_;
  std::shared_ptr<Slot> slot_;
  std::thread thread_;
  std::once_flag started_;
};

}  // namespace kavelune::coordinator::host
