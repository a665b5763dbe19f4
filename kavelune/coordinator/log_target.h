// kavelune/coordinator/log_target.h: the log target of the service core's key handling; the
// host units below the core write under the same one.
#pragma once

#include "kavelune/coordinator/host/host_log_target.h"

namespace kavelune::coordinator {

inline constexpr std::string_view kLogTarget = host::kLogTarget;

}  // namespace kavelune::coordinator
