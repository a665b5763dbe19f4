#include "kavelune/cmdbar/context.h"

#include "kavelune/platform/env.h"

namespace kavelune::cmdbar {

std::string EvalContext::env_var(std::string_view name) {
  auto value = platform::get_env(name);
  if (!value || !*value) return {};
  return std::move(**value);
}

}  // namespace kavelune::cmdbar
