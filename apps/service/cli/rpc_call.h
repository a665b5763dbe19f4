// apps/service/cli/rpc_call.h: the command line's one request to the running service, with "not
// running" told apart from a service that is there but does not answer.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "apps/service/cli/cli.h"

namespace kavelune::service::cli {

struct RpcTarget {
  std::string pipe_name;      // the control pipe, variant and user suffix included
  std::string instance_name;  // the single-instance claim of that variant
  std::chrono::milliseconds busy_wait = std::chrono::seconds(5);    // for a free pipe instance
  std::chrono::milliseconds start_wait = std::chrono::seconds(10);  // for a service that holds the claim
};

// This process's variant.
RpcTarget process_rpc_target();

// One request. When the pipe cannot be opened, the claim is probed (taken and let go at once):
// free, the service is not running; held, it is starting or stopping, and the pipe is tried
// again until `start_wait` passes, then a failure names what was seen.
RpcOutcome rpc_call(const RpcTarget& target, std::string_view method, const nlohmann::json& params);

}  // namespace kavelune::service::cli
