// kavelune/rpc/control_server.h: the control pipe: each client on its own "rpc-ctrl-client"
// thread, its requests answered one after the other, in order.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "kavelune/base/result.h"
#include "kavelune/rpc/frame.h"
#include "kavelune/rpc/host.h"
#include "kavelune/rpc/settings_server.h"

namespace kavelune::rpc {

struct ControlServerLimits {
  size_t max_connections = 128;  // more at once are refused: each holds a thread
  FrameLimits frames;
};

// Logs "Invalid ctrl pipe name: " for a name with a NUL byte. A client that is not this user's,
// runs in an AppContainer or below medium integrity is disconnected before its first request is
// read, and logged.
Result<std::unique_ptr<SettingsServer>> start_control_server(std::string pipe_name,
                                                             std::shared_ptr<const ControlServerState> state,
                                                             ControlServerLimits limits = {});

}  // namespace kavelune::rpc
