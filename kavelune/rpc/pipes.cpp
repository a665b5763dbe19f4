#include "kavelune/rpc/pipes.h"

#include <fmt/format.h>

#include "kavelune/base/log.h"

namespace kavelune::rpc {
namespace {
constexpr std::string_view kTargetPipes = "kavelune::rpc";
}

std::string ctrl_pipe_name(std::string_view variant_suffix, std::string_view user_suffix) {
  return fmt::format("\\\\.\\pipe\\kavelune_input_ctrl{}{}", variant_suffix, user_suffix);
}

std::string events_pipe_name(std::string_view variant_suffix, std::string_view user_suffix) {
  return fmt::format("\\\\.\\pipe\\kavelune_input{}_events{}", variant_suffix, user_suffix);
}

std::string settings_pipe_sddl(std::string_view user_sid) {
  return fmt::format("D:P(A;;GA;;;{})(A;;GA;;;SY)(A;;GA;;;BA)", user_sid);
}

Result<platform::PipeListener> listen_settings_pipe(std::string_view name) {
  std::optional<platform::SecurityDescriptor> descriptor;
  if (auto sid = platform::current_user_sid()) {
    if (auto built = platform::security_from_sddl(settings_pipe_sddl(*sid))) descriptor = std::move(*built);
  }
  if (!descriptor) log::error(kTargetPipes, "Failed to parse SDDL security descriptor");
  return platform::PipeListener::listen(name, descriptor ? &*descriptor : nullptr, platform::PipeMode::byte_stream);
}

}  // namespace kavelune::rpc
