// kavelune/rpc/settings_server.h: the server of a settings pipe (byte-stream mode, the settings
// descriptor), which the control and events servers are: the service's one accept loop over it.
#pragma once

#include <memory>
#include <string>

#include "kavelune/base/result.h"
#include "kavelune/bridge/accept_loop.h"
#include "kavelune/platform/message_pipe.h"

namespace kavelune::rpc {

class SettingsServer {
 public:
  using OnClient = bridge::AcceptLoop::OnClient;
  SettingsServer(platform::PipeListener listener, std::string thread_name, OnClient on_client);
  ~SettingsServer();  // stops accepting; served clients go on until they end
  void stop() { loop_.stop(); }

 private:
  bridge::AcceptLoop loop_;
};

// Takes the name (byte-stream mode, the settings descriptor) and starts the accept thread.
// Fails for a name with a NUL byte, a name another process serves, or a thread that cannot start.
Result<std::unique_ptr<SettingsServer>> start_settings_server(const std::string& pipe_name, std::string thread_name,
                                                              SettingsServer::OnClient on_client);

}  // namespace kavelune::rpc
