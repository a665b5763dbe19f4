// kavelune/rpc/control_server.h: the control pipe: each client on its own "rpc-ctrl-client"
// thread, its requests answered one after the other, in order.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "kavelune/base/result.h"
#include "kavelune/rpc/frame.h"
#include "kavelune/rpc/host.h"
#include "kavelune/rpc/settings_server.h"

namespace kavelune::rpc {

struct ControlServerLimits {
  // Connections served at once: each holds a thread. A client arriving at the limit is served, and
  // the longest-idle connection of the process holding the most is let go
  // (bridge/connection_roster.h), so idle connections of one process lock no one else out.
  size_t max_connections = 128;
  // A connection that sends no frame for this long after its last answer (or its connect) is
  // closed; a request being served is never idle. A client that pauses longer connects again.
  std::chrono::milliseconds idle_within = std::chrono::minutes(5);
  // A request of more bytes than this is large: at most `large_at_once` large requests are read,
  // parsed and answered at a time; the others wait, before their body is read, and are answered
  // in turn (a client's wait is no silence of its own, see FrameLimits). Turns go in the order
  // they were asked for. A client that keeps silent for `large_silence_within` in all while its
  // turn reads its body gives the turn to the next and asks again, keeping what arrived: two
  // clients trickling large requests held both turns while a whole one waited unanswered.
  size_t large_request = 1024 * 1024;
  size_t large_at_once = 2;
  std::chrono::milliseconds large_silence_within = std::chrono::seconds(1);
  FrameLimits frames;
};

// Logs "Invalid ctrl pipe name: " for a name with a NUL byte. A client that is not this user's,
// runs in an AppContainer or below medium integrity is disconnected before its first request is
// read, and logged.
Result<std::unique_ptr<SettingsServer>> start_control_server(std::string pipe_name,
                                                             std::shared_ptr<const ControlServerState> state,
                                                             ControlServerLimits limits = {});

}  // namespace kavelune::rpc
