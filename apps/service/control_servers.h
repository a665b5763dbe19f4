// apps/service/control_servers.h: what the settings pipes (the control and the events server)
// need of the running service, and the seam through which the service starts them. The servers
// themselves belong to the settings-pipe module (kavelune/rpc), which fills `ControlServers`.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"
#include "kavelune/rpc/host.h"

namespace kavelune::service {

using rpc::ControlServerState;
using rpc::EventsHub;
using rpc::FontFamily;
using rpc::RpcHost;

// Each start returns once its server thread runs, or the system error when it cannot.
struct ControlServers {
  std::function<std::shared_ptr<EventsHub>()> make_events_hub;
  std::function<Result<void>(const std::string& pipe_name, std::shared_ptr<const ControlServerState> state)>
      start_control_server;
  std::function<Result<void>(const std::string& pipe_name, std::shared_ptr<EventsHub> events)> start_events_server;

  bool available() const { return make_events_hub && start_control_server && start_events_server; }
};

}  // namespace kavelune::service
