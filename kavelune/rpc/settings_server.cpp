#include "kavelune/rpc/settings_server.h"

#include "kavelune/base/log.h"
#include "kavelune/platform/window_system.h"
#include "kavelune/rpc/pipes.h"

namespace kavelune::rpc {
namespace {
constexpr std::string_view kTargetSettingsServer = "kavelune::rpc";
}

struct SettingsServer::State {
  platform::PipeListener listener;
  std::string thread_name;
  OnClient on_client;
};

SettingsServer::SettingsServer(platform::PipeListener listener, std::string thread_name, OnClient on_client)
    : state_(std::make_shared<State>(State{std::move(listener), std::move(thread_name), std::move(on_client)})) {
  thread_ = std::thread([state = state_] {
    platform::set_thread_name(state->thread_name);
    for (;;) {
      auto accepted = state->listener.accept();
      if (!accepted) {
        if (accepted.error().closed) return;
        if (accepted.error().instance_failed) {
          log::error(kTargetSettingsServer, "CreateNamedPipe failed: {}", accepted.error().message);
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } else {
          // POSIX refuses a peer of another user here.
          log::warn(kTargetSettingsServer, "ConnectNamedPipe failed: {}", accepted.error().message);
        }
        continue;
      }
      try {
        state->on_client(std::make_shared<platform::MessagePipe>(std::move(*accepted)));
      } catch (const std::exception& e) {
        log::error(kTargetSettingsServer, "{}: a client could not be served: {}", state->thread_name, e.what());
      }
    }
  });
}

SettingsServer::~SettingsServer() { stop(); }

void SettingsServer::stop() {
  if (!thread_.joinable()) return;
  state_->listener.shutdown();
  thread_.join();
}

Result<std::unique_ptr<SettingsServer>> start_settings_server(const std::string& pipe_name, std::string thread_name,
                                                              SettingsServer::OnClient on_client) {
  if (pipe_name.find('\0') != std::string::npos) return fail("the pipe name holds a NUL byte");
  auto listener = listen_settings_pipe(pipe_name);
  if (!listener) return fail("CreateNamedPipe failed: {}", listener.error().message);
  try {
    return std::make_unique<SettingsServer>(std::move(*listener), thread_name, std::move(on_client));
  } catch (const std::exception& e) {
    return fail("cannot start the {} thread: {}", thread_name, e.what());
  }
}

}  // namespace kavelune::rpc
