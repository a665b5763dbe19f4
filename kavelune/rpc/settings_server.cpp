/*
 * Turns a pipe name into a running settings server: check the name, open the listener, then hand
 * it to the accept loop. Failures at each of these steps come back as an error Result.
 */
#include "kavelune/rpc/settings_server.h"

#include "kavelune/base/log.h"
#include "kavelune/rpc/pipes.h"

namespace kavelune::rpc {
namespace {
constexpr std::string_view kTargetSettingsServer = "kavelune::rpc";
}

SettingsServer::SettingsServer(platform::PipeListener listener, std::string thread_name, OnClient on_client)
    : loop_(std::move(listener), bridge::AcceptLoopOptions{kTargetSettingsServer, "", std::move(thread_name)},
            std::move(on_client)) {}

SettingsServer::~SettingsServer() = default;

Result<std::unique_ptr<SettingsServer>> start_settings_server(const std::string& pipe_name, std::string thread_name,
                                                              SettingsServer::OnClient on_client) {
  // Windows takes the pipe name as NUL-terminated text, so an embedded NUL would cut it short.
  if (pipe_name.find('\0') != std::string::npos) return fail("the pipe name holds a NUL byte");
  auto listener = listen_settings_pipe(pipe_name);
  if (!listener) return fail("CreateNamedPipe failed: {}", listener.error().message);
  try {
    // `thread_name` is copied, not moved, because the handler below still puts it in its message.
    return std::make_unique<SettingsServer>(std::move(*listener), thread_name, std::move(on_client));
  } catch (const std::exception& e) {
    return fail("cannot start the {} thread: {}", thread_name, e.what());
  }
}

}  // namespace kavelune::rpc
