// kavelune/coordinator/host/host_log_target.h: the log target the host units write under, which is
// the service core's (the core names it through its own log_target.h).
#pragma once

#include <string_view>

namespace kavelune::coordinator::host {

inline constexpr std::string_view kLogTarget = "kavelune_coordinator";

}  // namespace kavelune::coordinator::host
