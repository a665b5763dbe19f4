/*
 * Accepts bridge clients and serves each on its own detached thread. The accept loop passes a new
 * pipe to serve_accepted, which gives it an id, enters it in the roster and starts the thread;
 * frame_loop then reads header and payload, dispatches, replies and does the later work until
 * something ends the connection. The shared State outlives the server object, because the accept
 * callback and each connection's finishing step hold it too. The order inside a frame matters:
 * reply first, then the key's hand-offs, then the after-reply work, and only then may the payload
 * buffer go.
 */
#include "kavelune/bridge/server.h"

#include <exception>
#include <vector>

#include "kavelune/base/detached_thread.h"
#include "kavelune/base/log.h"
#include "kavelune/bridge/connection_roster.h"
#include "kavelune/bridge/message_dispatch.h"
#include "kavelune/bridge/security.h"

namespace kavelune::bridge {
namespace {

constexpr std::string_view kTargetServer = "kavelune::bridge::server";

// The roster was given the same atomic, so this store is what makes a connection count as recently
// used.
void mark_active(const BridgeConnection& c) {
  if (c.last_active) c.last_active->store(activity_now());
}

void frame_loop(const BridgeConnection& c) {
  platform::MessagePipe& pipe = *c.pipe;
  // A std::exception from the handler is only logged and the client is still served; any other
  // type reaches serve_bridge_client and ends the connection.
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
    // Without a payload the read is skipped and the buffer keeps the previous frame's bytes, which
    // is why the view below is given length 0 then.
    if (length > 0) {
      const auto part = pipe.read_up_to(buffer, length);
      if (!part) {
        log::warn(kTargetServer, "Failed to read payload ({} bytes, read={}, err={})", length, 0, part.error().message);
        return;
      }
      // A message holding more than was announced is still served, while one holding less ends the
      // connection: 4 bytes of an announced 8 return here.
      if (part->more) {
        log::trace(kTargetServer, "ReadFile payload: ERROR_MORE_DATA but got {} bytes (requested {})", part->bytes, length);
      } else if (part->bytes < length) {
        log::warn(kTargetServer, "Incomplete payload: got {} of {} bytes", part->bytes, length);
        return;
      }
    }
    // The view points into buffer and is used again after the reply, so the buffer may be released
    // only at the end of the round.
    const ByteView payload(buffer.data(), length > 0 ? buffer.size() : 0);
    // What the key hands to other threads (its candidate view to the UI) wakes them once the
    // client has its answer.
    ReplyGate::Answering answering(header->command == command::kKeyEvent ? c.reply_gate.get() : nullptr);
    const auto reply = dispatch_command(*c.handler, header->command, header->no_reply(), payload, c.conn_id,
                                        c.client_pid, c.host_render.get());
    answer_ready(c.last_active);
    if (reply) {
      log::trace(kTargetServer, "Sending response: {} bytes for cmd 0x{:04X}", reply->size(), header->command);
      // On a failed write the return destroys answering, which still releases the key's waiting
      // tasks.
      if (!pipe.write(*reply)) {
        log::warn(kTargetServer, "Failed to write response for cmd 0x{:04X}", header->command);
        return;
      }
    }
    // Called by hand rather than left to the end of the scope, so that the hand-offs run before
    // run_after_reply.
    answering.done();
    run_after_reply(*c.handler, header->command, payload, c.client_pid);
    // One 16 MiB message must not pin 16 MiB for the rest of the connection.
    if (buffer.capacity() > kPayloadBufferSize) std::vector<uint8_t>().swap(buffer);
  }
}

}  // namespace

// Both catches stand before the clean-up, so it runs however the frame loop ended.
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
  std::atomic<uint32_t> connections{0};  // threads still serving, let-go ones included
  ConnectionRoster live;                  // the connections still counted against the limit
  uint32_t conn_id = 0;                   // the last id given out; the accept thread's own
};

namespace {

// Runs on the accept thread, which is why the plain conn_id counter needs no lock.
void serve_accepted(const std::shared_ptr<BridgeServer::State>& state, std::shared_ptr<platform::MessagePipe> pipe) {
  log::debug(kTargetServer, "Client connected to bridge pipe");
  const uint32_t conn_id = state->conn_id = next_conn_id(state->conn_id);
  const uint32_t pid = pipe->peer_pid();
  // An unknown process is served all the same, under pid 0.
  if (pid == 0) log::debug(kTargetServer, "GetNamedPipeClientProcessId failed for conn_id={}", conn_id);
  auto last_active = std::make_shared<std::atomic<int64_t>>(activity_now());
  // The newcomer is admitted even at the limit. With a limit of 2 and two connections held by one
  // process, a third client gets in and the idler of the two is returned here for the log.
  if (auto gone = state->live.admit(conn_id, pid, pipe, last_active, state->config.max_connections)) {
    log::warn(kTargetServer, "Bridge 连接数已达上限 {}，断开进程 {}（持有 {} 个连接）空闲最久的连接 conn_id={}",
              state->config.max_connections, gone->pid, gone->held, gone->id);
  }
  // The pipe is copied, not moved, because the catch below still needs it to disconnect.
  BridgeConnection connection{conn_id, pid, pipe, state->config.handler, state->config.host_render,
                              last_active, state->config.reply_gate};
  // Counted before the thread starts: a client that left at once could otherwise lower the count
  // from 0, which would wrap to 4294967295.
  state->connections.fetch_add(1);
  // Undoes the roster entry and the count; the thread calls it when serving ends, or the catch
  // does when no thread could be started.
  auto finished = [state, conn_id] {
    state->live.forget(conn_id);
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

}  // namespace

// The callback copies state_, not the parameter, which has been moved from by then. This relies on
// state_ being declared before loop_.
BridgeServer::BridgeServer(std::shared_ptr<State> state, platform::PipeListener listener)
    : state_(std::move(state)),
      loop_(std::move(listener), AcceptLoopOptions{kTargetServer, "", ""},
            [state = state_](auto pipe) { serve_accepted(state, std::move(pipe)); }) {}

BridgeServer::~BridgeServer() = default;

void BridgeServer::stop() { loop_.stop(); }

uint32_t BridgeServer::connection_count() const { return state_->connections.load(); }

Result<std::unique_ptr<BridgeServer>> start_bridge_server(BridgeServerConfig config) {
  // A system call that takes a C string would stop at an embedded NUL and serve a shorter name
  // than the one asked for.
  if (config.pipe_name.find('\0') != std::string::npos) {
    log::error(kTargetServer, "Invalid pipe name: {}", config.pipe_name);
    return fail("Invalid pipe name: {}", config.pipe_name);
  }
  log::info(kTargetServer, "Bridge server starting on {}", config.pipe_name);
  const auto descriptor = pipe_security_descriptor();
  // Without a descriptor the start goes on with a null pointer.
  auto listener = platform::PipeListener::listen(config.pipe_name, descriptor ? &*descriptor : nullptr);
  if (!listener) return fail("CreateNamedPipe failed: {}", listener.error().message);
  auto state = std::make_shared<BridgeServer::State>();
  // Moved only now, since listening still needed the pipe name from config.
  state->config = std::move(config);
  // An exception while the server object is built becomes an ordinary failed result.
  try {
    return std::make_unique<BridgeServer>(std::move(state), std::move(*listener));
  } catch (const std::exception& e) {
    return fail("cannot start the bridge-server thread: {}", e.what());
  }
}

}  // namespace kavelune::bridge
