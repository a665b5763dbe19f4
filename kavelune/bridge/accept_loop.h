// kavelune/bridge/accept_loop.h: the accept thread every pipe server of the service runs: it
// waits for the next client, hands it to the server's own part, and logs and survives a failed
// accept. The bridge, push, control and events servers differ only in what they pass in.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "kavelune/platform/message_pipe.h"

namespace kavelune::bridge {

struct AcceptLoopOptions {
  std::string_view log_target;  // must outlive the loop (a constant)
  // Put after "CreateNamedPipe" and "ConnectNamedPipe" in the failure logs, e.g. " (push)".
  std::string_view pipe_label;
  std::string thread_name;  // given to the accept thread when not empty
};

class AcceptLoop {
 public:
  struct State;
  // Called on the accept thread for each client; an exception it lets out is logged and ends
  // that client only. A client that needs a thread of its own is started from here.
  using OnClient = std::function<void(std::shared_ptr<platform::MessagePipe>)>;

  AcceptLoop(platform::PipeListener listener, AcceptLoopOptions options, OnClient on_client);
  ~AcceptLoop();  // stops accepting; clients already handed on are not touched
  AcceptLoop(const AcceptLoop&) = delete;
  AcceptLoop& operator=(const AcceptLoop&) = delete;
  void stop();

 private:
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace kavelune::bridge
