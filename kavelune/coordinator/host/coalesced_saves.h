// kavelune/coordinator/host/coalesced_saves.h: saves that clients can trigger at any rate
// (window positions, remembered modes), written at most once per key and quiet period with the
// latest value, so that a noisy client cannot cause a storm of file writes and change events.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kavelune::coordinator::host {

class CoalescedSaves {
 public:
  using Clock = std::chrono::steady_clock;
  // A save holds only what it writes, never the core.
  using Save = std::function<void()>;

  // `threaded`: a thread of its own writes each save `delay` after its first submission;
  // otherwise only `write_due` and `flush` write (tests drive the clock).
  CoalescedSaves(std::chrono::milliseconds delay, bool threaded);
  ~CoalescedSaves();  // writes what is still pending
  CoalescedSaves(const CoalescedSaves&) = delete;
  CoalescedSaves& operator=(const CoalescedSaves&) = delete;

  // Makes `save` the pending save of `key`, replacing one not yet written; the time it is due
  // stays that of the first pending submission.
  void submit(const std::string& key, Save save, Clock::time_point now = Clock::now());
  // Writes the saves due at `now`; how many.
  size_t write_due(Clock::time_point now);
  size_t flush();
  size_t pending();

 private:
  struct State;
  static void loop(State& state);
  static size_t write_if(State& state, const std::function<bool(Clock::time_point)>& due);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace kavelune::coordinator::host
