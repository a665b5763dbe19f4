// kavelune/rpc/settings_server.h: the accept loop the control and events servers share.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "kavelune/base/result.h"
#include "kavelune/platform/message_pipe.h"

namespace kavelune::rpc {

class SettingsServer {
 public:
  using OnClient = std::function<void(std::shared_ptr<platform::MessagePipe>)>;
  SettingsServer(platform::PipeListener listener, std::string thread_name, OnClient on_client);
  ~SettingsServer();  // stops accepting; served clients go on until they end
  void stop();

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

// Takes the name (byte-stream mode, the settings descriptor) and starts the accept thread.
// Fails for a name with a NUL byte, a name another process serves, or a thread that cannot start.
Result<std::unique_ptr<SettingsServer>> start_settings_server(const std::string& pipe_name, std::string thread_name,
                                                              SettingsServer::OnClient on_client);

}  // namespace kavelune::rpc
