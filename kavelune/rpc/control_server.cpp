#include "kavelune/rpc/control_server.h"

#include <atomic>
#include <thread>

#include "kavelune/base/detached_thread.h"
#include "kavelune/base/log.h"
#include "kavelune/platform/thread_priority.h"
#include "kavelune/platform/window_system.h"
#include "kavelune/rpc/dispatch.h"

namespace kavelune::rpc {
namespace {

constexpr std::string_view kTargetControlServer = "kavelune::rpc::ctrl";

void serve_connection(const ControlServerState& state, platform::MessagePipe& pipe, const FrameLimits& limits) {
  if (auto verified = pipe.verify_peer_user(); !verified) {
    log::warn(kTargetControlServer, "控制管道拒绝客户端: {}", verified.error().message);
    return;
  }
  for (;;) {
    auto body = read_frame(pipe, limits);
    if (!body) {
      log::debug(kTargetControlServer, "control connection ends: {}", body.error().message);
      return;
    }
    const std::string reply = encode_frame(answer_request(state, *body));
    if (!pipe.write(std::span(reinterpret_cast<const uint8_t*>(reply.data()), reply.size()))) return;
  }
}

}  // namespace

Result<std::unique_ptr<SettingsServer>> start_control_server(std::string pipe_name,
                                                             std::shared_ptr<const ControlServerState> state,
                                                             ControlServerLimits limits) {
  if (pipe_name.find('\0') != std::string::npos) {
    log::error(kTargetControlServer, "Invalid ctrl pipe name: {}", "the name holds a NUL byte");
    return fail("Invalid ctrl pipe name: the name holds a NUL byte");
  }
  auto connections = std::make_shared<std::atomic<size_t>>(0);
  return start_settings_server(
      pipe_name, "rpc-ctrl-server", [state, limits, connections](std::shared_ptr<platform::MessagePipe> pipe) {
        if (connections->load() >= limits.max_connections) {
          log::warn(kTargetControlServer, "控制管道连接数已达上限 {}，拒绝新连接", limits.max_connections);
          pipe->disconnect();
          return;
        }
        connections->fetch_add(1);
        try {
          start_detached_thread([state, limits, connections, pipe] {
            platform::set_thread_name("rpc-ctrl-client");
            // Settings requests can wait while keys are typed: a crowd of busy control clients
            // would otherwise share the cores equally with the key path.
            if (auto lowered = platform::lower_current_thread_priority(); !lowered) {
              log::debug(kTargetControlServer, "control connection keeps its priority: {}", lowered.error().message);
            }
            try {
              serve_connection(*state, *pipe, limits.frames);
            } catch (const std::exception& e) {
              log::error(kTargetControlServer, "control connection failed: {}", e.what());
            } catch (...) {
              log::error(kTargetControlServer, "control connection failed");
            }
            // The slot is free before the client sees the end, so a client that saw it can count
            // on connecting again.
            connections->fetch_sub(1);
            pipe->disconnect();
          });
        } catch (const std::exception& e) {
          connections->fetch_sub(1);
          pipe->disconnect();
          log::error(kTargetControlServer, "cannot start a control connection thread: {}", e.what());
        }
      });
}

}  // namespace kavelune::rpc
