// kavelune/engine/log_targets.h
#pragma once

#include <string_view>

namespace kavelune::engine {

// Names the log targets that engine code passes as the first argument of log calls.
inline constexpr std::string_view kManagerTarget = "kavelune_engine::manager";
inline constexpr std::string_view kCodeTableTarget = "kavelune_engine::codetable::engine";

}  // namespace kavelune::engine
