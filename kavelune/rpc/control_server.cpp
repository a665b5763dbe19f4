#include "kavelune/rpc/control_server.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kavelune/base/detached_thread.h"
#include "kavelune/base/heap.h"
#include "kavelune/base/log.h"
#include "kavelune/bridge/connection_roster.h"
#include "kavelune/platform/thread_priority.h"
#include "kavelune/platform/window_system.h"
#include "kavelune/rpc/control_router.h"

namespace kavelune::rpc {
namespace {

constexpr std::string_view kTargetControlServer = "kavelune::rpc::ctrl";

using Clock = std::chrono::steady_clock;

// Turns for large requests: a fixed number, each given in the order it was asked for, so that
// a client that gives its turn back and asks again comes after those already waiting.
class LargeTurns {
 public:
  explicit LargeTurns(size_t count) : free_(std::max<size_t>(count, 1)) {}
  void take() {
    std::unique_lock lock(mutex_);
    const uint64_t ticket = next_ticket_++;
    changed_.wait(lock, [&] { return free_ > 0 && serving_ == ticket; });
    --free_;
    ++serving_;
    lock.unlock();
    changed_.notify_all();  // the next ticket may take a turn still free
  }
  void give_back() {
    {
      std::lock_guard lock(mutex_);
      ++free_;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t free_;
  uint64_t next_ticket_ = 0;
  uint64_t serving_ = 0;  // the ticket whose turn comes next
};

// What the connections of one control server share; the idle sweep holds it weakly.
struct ControlShared {
  std::shared_ptr<const ControlServerState> state;
  ControlServerLimits limits;
  bridge::ConnectionRoster roster;
  LargeTurns turns;
  std::atomic<uint64_t> next_id{0};

  ControlShared(std::shared_ptr<const ControlServerState> s, ControlServerLimits l)
      : state(std::move(s)), limits(l), turns(l.large_at_once) {}
};

// One request after its length is known; false when the connection ends. `large` tells whether
// its request or its answer was large, so that the caller gives the memory back.
bool serve_request(ControlShared& shared, platform::MessagePipe& pipe, const FrameHead& head, const bridge::ActivityMark& mark,
                   bool& large) {
  const ControlServerLimits& limits = shared.limits;
  large = head.length > limits.large_request;
  struct Turn {
    LargeTurns* turns = nullptr;
    void take(LargeTurns& from) {
      from.take();
      turns = &from;
    }
    void give_back() {
      if (turns) turns->give_back();
      turns = nullptr;
    }
    ~Turn() { give_back(); }
  } turn;
  std::string body;
  if (!large) {
    auto read = read_frame_body(pipe, head, limits.frames);
    if (!read) {
      log::debug(kTargetControlServer, "control connection ends: {}", read.error().message);
      return false;
    }
    body = std::move(*read);
  }
  while (large) {
    turn.take(shared.turns);
    auto whole = read_frame_body_within(pipe, head, body, limits.large_silence_within, limits.frames);
    if (!whole) {
      log::debug(kTargetControlServer, "control connection ends: {}", whole.error().message);
      return false;
    }
    if (*whole) break;
    log::debug(kTargetControlServer, "a large request that keeps silent gives its turn to the next ({} of {} bytes)",
               body.size(), head.length);
    turn.give_back();
  }
  const std::string reply = answer_request(*shared.state, std::move(body));
  large = large || reply.size() > limits.large_request;
  bridge::answer_ready(mark);
  return write_frame(pipe, reply).has_value();
}

void serve_connection(ControlShared& shared, platform::MessagePipe& pipe, const bridge::ActivityMark& mark) {
  for (;;) {
    auto head = read_frame_head(pipe, shared.limits.frames);
    if (!head) {
      log::debug(kTargetControlServer, "control connection ends: {}", head.error().message);
      return;
    }
    mark->store(bridge::kBusyMark);
    bool large = false;
    const bool goes_on = serve_request(shared, pipe, *head, mark, large);
    // Without it the memory of a few 16 MiB requests stays with the process after their answers.
    if (large) release_freed_heap();
    if (!goes_on) return;
  }
}

void serve_client(const std::shared_ptr<ControlShared>& shared, const std::shared_ptr<platform::MessagePipe>& pipe) {
  if (auto verified = pipe->verify_peer_user(); !verified) {
    log::warn(kTargetControlServer, "控制管道拒绝客户端: {}", verified.error().message);
    return;
  }
  const uint64_t id = ++shared->next_id;
  auto mark = std::make_shared<std::atomic<int64_t>>(bridge::activity_now());
  if (auto gone = shared->roster.admit(id, pipe->peer_pid(), pipe, mark, shared->limits.max_connections)) {
    log::warn(kTargetControlServer, "控制管道连接数已达上限 {}，断开进程 {}（持有 {} 个连接）空闲最久的连接",
              shared->limits.max_connections, gone->pid, gone->held);
  }
  try {
    serve_connection(*shared, *pipe, mark);
  } catch (const std::exception& e) {
    log::error(kTargetControlServer, "control connection failed: {}", e.what());
  } catch (...) {
    log::error(kTargetControlServer, "control connection failed");
  }
  // The slot is free before the client sees the end, so a client that saw it can count on
  // connecting again.
  shared->roster.forget(id);
}

// Closes the connections idle past the limit, until the server and its connections are gone.
void start_idle_sweep(std::weak_ptr<ControlShared> weak, std::chrono::milliseconds idle_within) {
  const auto every = std::clamp(idle_within / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
  const int64_t idle_ticks = std::chrono::duration_cast<Clock::duration>(idle_within).count();
  start_detached_thread([weak, every, idle_within, idle_ticks] {
    platform::set_thread_name("rpc-ctrl-idle");
    for (;;) {
      std::this_thread::sleep_for(every);
      auto shared = weak.lock();
      if (!shared) return;
      for (const bridge::LetGo& gone : shared->roster.let_go_idle_since(bridge::activity_now() - idle_ticks)) {
        log::debug(kTargetControlServer, "control connection of process {} closed: idle for over {} ms", gone.pid,
                   idle_within.count());
      }
    }
  });
}

}  // namespace

Result<std::unique_ptr<SettingsServer>> start_control_server(std::string pipe_name,
                                                             std::shared_ptr<const ControlServerState> state,
                                                             ControlServerLimits limits) {
  if (pipe_name.find('\0') != std::string::npos) {
    log::error(kTargetControlServer, "Invalid ctrl pipe name: {}", "the name holds a NUL byte");
    return fail("Invalid ctrl pipe name: the name holds a NUL byte");
  }
  keep_large_blocks_mapped();
  auto shared = std::make_shared<ControlShared>(std::move(state), limits);
  auto server = start_settings_server(pipe_name, "rpc-ctrl-server", [shared](std::shared_ptr<platform::MessagePipe> pipe) {
    try {
      start_detached_thread([shared, pipe] {
        platform::set_thread_name("rpc-ctrl-client");
        // Settings requests can wait while keys are typed: a crowd of busy control clients
        // would otherwise share the cores equally with the key path.
        if (auto lowered = platform::lower_current_thread_priority(); !lowered) {
          log::debug(kTargetControlServer, "control connection keeps its priority: {}", lowered.error().message);
        }
        serve_client(shared, pipe);
        pipe->disconnect();
      });
    } catch (const std::exception& e) {
      pipe->disconnect();
      log::error(kTargetControlServer, "cannot start a control connection thread: {}", e.what());
    }
  });
  if (!server) return server;
  try {
    start_idle_sweep(shared, limits.idle_within);
  } catch (const std::exception& e) {
    log::error(kTargetControlServer, "cannot start the idle sweep of the control pipe: {}", e.what());
  }
  return server;
}

}  // namespace kavelune::rpc
