// kavelune/coordinator/log_target.h: the log target of the service core's key handling.
#pragma once

#include <string_view>

namespace kavelune::coordinator {

inline constexpr std::string_view kLogTarget = "kavelune_coordinator";

}  // namespace kavelune::coordinator
