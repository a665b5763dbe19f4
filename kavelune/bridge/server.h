// kavelune/bridge/server.h: the bridge pipe server: one accept thread, and one thread per
// client that reads a frame, dispatches it, writes the reply and does the after-reply work (a
// key's hand-offs through the reply gate first).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "kavelune/base/result.h"
#include "kavelune/bridge/accept_loop.h"
#include "kavelune/bridge/handler.h"
#include "kavelune/bridge/host_render.h"
#include "kavelune/bridge/reply_gate.h"
#include "kavelune/platform/message_pipe.h"

namespace kavelune::bridge {

// Clients served at once: each holds a thread. A client arriving at the limit is served, and the
// longest-idle connection of the process holding the most is let go, so one process's idle
// connections can never lock the others out.
inline constexpr uint32_t kMaxBridgeConnections = 512;
// Payload bytes a connection keeps between frames; a larger frame's buffer is given back.
inline constexpr size_t kPayloadBufferSize = 65536;

struct BridgeServerConfig {
  std::string pipe_name;
  std::shared_ptr<Handler> handler;
  std::shared_ptr<HostRenderRegistry> host_render;  // may be null
  uint32_t max_connections = kMaxBridgeConnections;
  std::shared_ptr<ReplyGate> reply_gate;  // may be null; held from a key's dispatch to its reply
};

struct BridgeConnection {
  uint32_t conn_id = 0;
  uint32_t client_pid = 0;
  std::shared_ptr<platform::MessagePipe> pipe;
  std::shared_ptr<Handler> handler;
  std::shared_ptr<HostRenderRegistry> host_render;
  // Set to the steady clock's count when a frame arrives and when its reply is ready, before it goes
  // out (bridge::answer_ready); may be null.
  std::shared_ptr<std::atomic<int64_t>> last_active;
  std::shared_ptr<ReplyGate> reply_gate;  // may be null
};

// The id after `current`: 1 after 4,294,967,295, so 0 (the broadcast target) is never given out.
constexpr uint32_t next_conn_id(uint32_t current) { return current == UINT32_MAX ? 1 : current + 1; }

// The frame loop of one connection; returns when the connection ends, after the host-render
// clean-up and the disconnect. A failure or exception inside ends this connection only.
void serve_bridge_client(BridgeConnection connection);

class BridgeServer {
 public:
  struct State;
  BridgeServer(std::shared_ptr<State> state, platform::PipeListener listener);
  ~BridgeServer();  // stops accepting; connected clients stay served until they go
  void stop();
  uint32_t connection_count() const;

 private:
  std::shared_ptr<State> state_;
  AcceptLoop loop_;
};

// Logs "Bridge server starting on {}", takes the pipe name and starts the accept thread. Fails
// when the name is unusable ("Invalid pipe name: {}") or already served by another process.
Result<std::unique_ptr<BridgeServer>> start_bridge_server(BridgeServerConfig config);

}  // namespace kavelune::bridge
