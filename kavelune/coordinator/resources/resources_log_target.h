// kavelune/coordinator/resources/resources_log_target.h: the log target of the resources layer.
#pragma once

#include <string_view>

namespace kavelune::coordinator::resources {

inline constexpr std::string_view kLogTarget = "kavelune_coordinator::resources";

}  // namespace kavelune::coordinator::resources
