// kavelune/bridge/connection_roster.h: the connections a pipe server counts against its limit,
// and which one it lets go when a newcomer arrives at the limit: the longest-idle connection of
// the process holding the most (the one idle longest among equals), so one process's idle
// connections can never lock the others out. The bridge and the control pipe keep this rule.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "kavelune/platform/message_pipe.h"

namespace kavelune::bridge {

// A connection's last activity, in counts of the steady clock.
using ActivityMark = std::shared_ptr<std::atomic<int64_t>>;
int64_t activity_now();
// Set while a connection serves a request: it is chosen last, and it is never idle.
inline constexpr int64_t kBusyMark = INT64_MAX;

// The answer to a connection's request is ready (or the request has none): the connection counts
// as idle from now on. Call it before the answer is written, never after: a client that has read
// the answer may connect again at once, and at the limit this connection must already count as
// idle since then, not as busy or as idle since the request came. A null mark is left alone.
void answer_ready(const ActivityMark& mark);

struct LetGo {
  uint64_t id = 0;
  uint32_t pid = 0;
  size_t held = 0;  // connections the process held, this one among them
};

class ConnectionRoster {
 public:
  // Counts the connection. When `limit` are already counted, first forgets the one chosen by the
  // rule above and disconnects it (its thread ends on its next read) and says which, for the
  // caller's log; none is let go when nothing is counted.
  std::optional<LetGo> admit(uint64_t id, uint32_t pid, std::weak_ptr<platform::MessagePipe> pipe, ActivityMark mark,
                             size_t limit);
  // Forgets and disconnects every connection whose mark is at or before `cutoff`.
  std::vector<LetGo> let_go_idle_since(int64_t cutoff);
  void forget(uint64_t id);
  size_t size() const;

 private:
  struct Entry {
    uint32_t pid = 0;
    std::weak_ptr<platform::MessagePipe> pipe;
    ActivityMark mark;
  };
  mutable std::mutex mutex_;
  std::map<uint64_t, Entry> entries_;
};

}  // namespace kavelune::bridge
