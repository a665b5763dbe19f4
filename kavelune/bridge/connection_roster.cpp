#include "kavelune/bridge/connection_roster.h"

#include <chrono>

namespace kavelune::bridge {

int64_t activity_now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

void answer_ready(const ActivityMark& mark) {
  if (mark) mark->store(activity_now());
}

std::optional<LetGo> ConnectionRoster::admit(uint64_t id, uint32_t pid, std::weak_ptr<platform::MessagePipe> pipe,
                                             ActivityMark mark, size_t limit) {
  std::optional<LetGo> let_go;
  std::shared_ptr<platform::MessagePipe> victim_pipe;
  {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= limit && !entries_.empty()) {
      std::map<uint32_t, size_t> per_pid;
      for (const auto& [_, entry] : entries_) ++per_pid[entry.pid];
      auto victim = entries_.begin();
      for (auto it = std::next(victim); it != entries_.end(); ++it) {
        const size_t held = per_pid[it->second.pid], victim_held = per_pid[victim->second.pid];
        if (held > victim_held || (held == victim_held && it->second.mark->load() < victim->second.mark->load())) {
          victim = it;
        }
      }
      let_go = LetGo{victim->first, victim->second.pid, per_pid[victim->second.pid]};
      victim_pipe = victim->second.pipe.lock();
      entries_.erase(victim);
    }
    entries_[id] = {pid, std::move(pipe), std::move(mark)};
  }
  if (victim_pipe) victim_pipe->disconnect();
  return let_go;
}

std::vector<LetGo> ConnectionRoster::let_go_idle_since(int64_t cutoff) {
  std::vector<LetGo> gone;
  std::vector<std::shared_ptr<platform::MessagePipe>> pipes;
  {
    std::lock_guard lock(mutex_);
    std::map<uint32_t, size_t> per_pid;
    for (const auto& [_, entry] : entries_) ++per_pid[entry.pid];
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.mark->load() > cutoff) {
        ++it;
        continue;
      }
      gone.push_back({it->first, it->second.pid, per_pid[it->second.pid]});
      if (auto pipe = it->second.pipe.lock()) pipes.push_back(std::move(pipe));
      it = entries_.erase(it);
    }
  }
  for (const auto& pipe : pipes) pipe->disconnect();
  return gone;
}

void ConnectionRoster::forget(uint64_t id) {
  std::lock_guard lock(mutex_);
  entries_.erase(id);
}

size_t ConnectionRoster::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace kavelune::bridge
