#include "kavelune/coordinator/host/coalesced_saves.h"

#include <map>
#include <system_error>
#include <vector>

namespace kavelune::coordinator::host {

struct CoalescedSaves::State {
  struct Pending {
    Save save;
    Clock::time_point due;
  };
  const std::chrono::milliseconds delay;
  std::mutex mutex;
  std::condition_variable wake;
  std::map<std::string, Pending> pending;
  std::mutex write_mutex;  // one write at a time, in submission order per key
  bool stop = false;
  explicit State(std::chrono::milliseconds d) : delay(d) {}
};

CoalescedSaves::CoalescedSaves(std::chrono::milliseconds delay, bool threaded)
    : state_(std::make_shared<State>(delay)) {
  if (!threaded) return;
  try {
    thread_ = std::thread([state = state_] { loop(*state); });
  } catch (const std::system_error&) {
    // Without the thread saves wait for the next flush (at the latest when the core goes).
  }
}

CoalescedSaves::~CoalescedSaves() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
  }
  state_->wake.notify_all();
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      // Detached while it runs, from inside itself (see kavelune/base/detached_thread.h).
      thread_.detach();
    } else {
      thread_.join();
    }
  }
  flush();
}

void CoalescedSaves::submit(const std::string& key, Save save, Clock::time_point now) {
  {
    std::lock_guard lock(state_->mutex);
    auto [it, inserted] = state_->pending.try_emplace(key);
    it->second.save = std::move(save);
    if (inserted) it->second.due = now + state_->delay;
  }
  state_->wake.notify_all();
}

size_t CoalescedSaves::write_if(State& state, const std::function<bool(Clock::time_point)>& due) {
  std::lock_guard writing(state.write_mutex);
  std::vector<Save> saves;
  {
    std::lock_guard lock(state.mutex);
    for (auto it = state.pending.begin(); it != state.pending.end();) {
      if (due(it->second.due)) {
        saves.push_back(std::move(it->second.save));
        it = state.pending.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (Save& save : saves) {
    if (save) save();
  }
  return saves.size();
}

size_t CoalescedSaves::write_due(Clock::time_point now) {
  return write_if(*state_, [now](Clock::time_point due) { return due <= now; });
}

size_t CoalescedSaves::flush() {
  return write_if(*state_, [](Clock::time_point) { return true; });
}

size_t CoalescedSaves::pending() {
  std::lock_guard lock(state_->mutex);
  return state_->pending.size();
}

void CoalescedSaves::loop(State& state) {
  for (;;) {
    {
      std::unique_lock lock(state.mutex);
      for (;;) {
        if (state.stop) return;
        if (state.pending.empty()) {
          state.wake.wait(lock);
          continue;
        }
        Clock::time_point next = Clock::time_point::max();
        for (const auto& [key, p] : state.pending) next = std::min(next, p.due);
        if (Clock::now() >= next) break;
        state.wake.wait_until(lock, next);
      }
    }
    const auto now = Clock::now();
    write_if(state, [now](Clock::time_point due) { return due <= now; });
  }
}

}  // namespace kavelune::coordinator::host
