#include "kavelune/bridge/server.h"

#include <chrono>
#include <exception>
#include <map>
#include <mutex>
#include <vector>

#include "kavelune/base/detached_thread.h"
#include "kavelune/base/log.h"
#include "kavelune/bridge/dispatch.h"
#include "kavelune/bridge/security.h"

namespace kavelune::bridge {
namespace {

constexpr std::string_view kTargetServer = "kavelune::bridge::server";

int64_t now_ticks() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

void mark_active(const BridgeConnection& c) {
  if (c.last_active) c.last_active->store(now_ticks());
}

void frame_loop(const BridgeConnection& c) {
  platform::MessagePipe& pipe = *c.pipe;
  try {
    c.handler->on_client_connected(c.client_pid);
  } catch (const std::exception& e) {
    log::error(kTargetServer, "Handler on_client_connected 异常: {}", e.what());
  }
  // Filled with what has arrived only: a header may announce 16 MiB and send nothing.
  std::vector<uint8_t> buffer;
  uint8_t head[kHeaderSize];
  for (;;) {
    const auto got = pipe.read(head);
    if (!got) {
      log::debug(kTargetServer, "Client disconnected from bridge pipe (read failed, bytes_read={}, last_err={})", 0,
                 got.error().message);
      return;
    }
    if (got->bytes < kHeaderSize) {
      log::debug(kTargetServer, "Client disconnected from bridge pipe (incomplete header: {} bytes)", got->bytes);
      return;
    }
    mark_active(c);
    const auto header = decode_header(ByteView(head, kHeaderSize));
    if (!header) {
      log::warn(kTargetServer, "Invalid header: {}", to_string(header.error()));
      return;
    }
    log::trace(kTargetServer, "Received command: 0x{:04X}, payload: {} bytes, async: {}", header->command, header->length,
               header->no_reply());
    const size_t length = header->length;
    if (length > 0) {
      const auto part = pipe.read_up_to(buffer, length);
      if (!part) {
        log::warn(kTargetServer, "Failed to read payload ({} bytes, read={}, err={})", length, 0, part.error().message);
        return;
      }
      if (part->more) {
        log::trace(kTargetServer, "ReadFile payload: ERROR_MORE_DATA but got {} bytes (requested {})", part->bytes, length);
      } else if (part->bytes < length) {
        log::warn(kTargetServer, "Incomplete payload: got {} of {} bytes", part->bytes, length);
        return;
      }
    }
    const ByteView payload(buffer.data(), length > 0 ? buffer.size() : 0);
    const auto reply = dispatch_command(*c.handler, header->command, header->no_reply(), payload, c.conn_id,
                                        c.client_pid, c.host_render.get());
    if (reply) {
      log::trace(kTargetServer, "Sending response: {} bytes for cmd 0x{:04X}", reply->size(), header->command);
      if (!pipe.write(*reply)) {
        log::warn(kTargetServer, "Failed to write response for cmd 0x{:04X}", header->command);
        return;
      }
    }
    run_after_reply(*c.handler, header->command, payload, c.client_pid);
    mark_active(c);
    // One 16 MiB message must not pin 16 MiB for the rest of the connection.
    if (buffer.capacity() > kPayloadBufferSize) std::vector<uint8_t>().swap(buffer);
  }
}

}  // namespace

void serve_bridge_client(BridgeConnection c) {
  try {
    frame_loop(c);
  } catch (const std::exception& e) {
    log::error(kTargetServer, "bridge 连接 conn_id={} 异常结束: {}", c.conn_id, e.what());
  } catch (...) {
    log::error(kTargetServer, "bridge 连接 conn_id={} 异常结束: 未知异常", c.conn_id);
  }
  if (c.host_render) c.host_render->cleanup_client(c.conn_id);
  c.pipe->disconnect();
  log::debug(kTargetServer, "Client disconnected from bridge pipe");
}

struct BridgeServer::State {
  BridgeServerConfig config;
  platform::PipeListener listener;
  std::atomic<uint32_t> connections{0};  // threads still serving, let-go ones included

  // The connections still counted against the limit, for choosing which one to let go.
  struct Live {
    uint32_t pid = 0;
    std::weak_ptr<platform::MessagePipe> pipe;
    std::shared_ptr<std::atomic<int64_t>> last_active;
  };
  std::mutex live_mutex;
  std::map<uint32_t, Live> live;  // by conn_id
};

namespace {

// At the limit: the longest-idle connection of the process that holds the most (the one idle
// longest among equals) is disconnected; its thread ends on its next read. None when nothing is
// served.
void let_go_of_busiest_peer(BridgeServer::State& state) {
  std::unique_lock lock(state.live_mutex);
  std::map<uint32_t, size_t> per_pid;
  for (const auto& [id, live] : state.live) ++per_pid[live.pid];
  auto victim = state.live.end();
  for (auto it = state.live.begin(); it != state.live.end(); ++it) {
    if (victim == state.live.end()) {
      victim = it;
      continue;
    }
    const size_t held = per_pid[it->second.pid], victim_held = per_pid[victim->second.pid];
    if (held > victim_held || (held == victim_held && it->second.last_active->load() < victim->second.last_active->load())) {
      victim = it;
    }
  }
  if (victim == state.live.end()) return;
  const uint32_t conn_id = victim->first, pid = victim->second.pid;
  const size_t held = per_pid[pid];
  auto pipe = victim->second.pipe.lock();
  state.live.erase(victim);
  lock.unlock();
  log::warn(kTargetServer, "Bridge 连接数已达上限 {}，断开进程 {}（持有 {} 个连接）空闲最久的连接 conn_id={}",
            state.config.max_connections, pid, held, conn_id);
  if (pipe) pipe->disconnect();
}

void run_bridge_accept_loop(std::shared_ptr<BridgeServer::State> state) {
  uint32_t conn_id = 0;
  for (;;) {
    auto accepted = state->listener.accept();
    if (!accepted) {
      if (accepted.error().closed) return;
      if (accepted.error().instance_failed) {
        log::error(kTargetServer, "CreateNamedPipe failed: {}", accepted.error().message);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      } else {
        log::warn(kTargetServer, "ConnectNamedPipe failed: {}", accepted.error().message);
      }
      continue;
    }
    log::debug(kTargetServer, "Client connected to bridge pipe");
    auto pipe = std::make_shared<platform::MessagePipe>(std::move(*accepted));
    conn_id = next_conn_id(conn_id);
    const uint32_t pid = pipe->peer_pid();
    if (pid == 0) log::debug(kTargetServer, "GetNamedPipeClientProcessId failed for conn_id={}", conn_id);
    bool full;
    {
      std::lock_guard lock(state->live_mutex);
      full = state->live.size() >= state->config.max_connections;
    }
    if (full) let_go_of_busiest_peer(*state);
    auto last_active = std::make_shared<std::atomic<int64_t>>(now_ticks());
    {
      std::lock_guard lock(state->live_mutex);
      state->live[conn_id] = {pid, pipe, last_active};
    }
    BridgeConnection connection{conn_id, pid, pipe, state->config.handler, state->config.host_render, last_active};
    state->connections.fetch_add(1);
    auto finished = [state, conn_id] {
      {
        std::lock_guard lock(state->live_mutex);
        state->live.erase(conn_id);
      }
      state->connections.fetch_sub(1);
    };
    try {
      start_detached_thread([finished, connection = std::move(connection)]() mutable {
        serve_bridge_client(std::move(connection));
        finished();
      });
    } catch (const std::exception&) {
      pipe->disconnect();
      finished();
    }
  }
}

}  // namespace

BridgeServer::BridgeServer(std::shared_ptr<State> state) : state_(std::move(state)) {
  thread_ = std::thread(run_bridge_accept_loop, state_);
}

BridgeServer::~BridgeServer() { stop(); }

void BridgeServer::stop() {
  if (!thread_.joinable()) return;
  state_->listener.shutdown();
  thread_.join();
}

uint32_t BridgeServer::connection_count() const { return state_->connections.load(); }

Result<std::unique_ptr<BridgeServer>> start_bridge_server(BridgeServerConfig config) {
  if (config.pipe_name.find('\0') != std::string::npos) {
    log::error(kTargetServer, "Invalid pipe name: {}", config.pipe_name);
    return fail("Invalid pipe name: {}", config.pipe_name);
  }
  log::info(kTargetServer, "Bridge server starting on {}", config.pipe_name);
  const auto descriptor = pipe_security_descriptor();
  auto listener = platform::PipeListener::listen(config.pipe_name, descriptor ? &*descriptor : nullptr);
  if (!listener) return fail("CreateNamedPipe failed: {}", listener.error().message);
  auto state = std::make_shared<BridgeServer::State>();
  state->config = std::move(config);
  state->listener = std::move(*listener);
  try {
    return std::make_unique<BridgeServer>(std::move(state));
  } catch (const std::exception& e) {
    return fail("cannot start the bridge-server thread: {}", e.what());
  }
}

}  // namespace kavelune::bridge
