// kavelune/rpc/pipes.h: the names of the control and events pipes and the security of their
// instances.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kavelune/base/result.h"
#include "kavelune/platform/message_pipe.h"
#include "kavelune/platform/object_security.h"

namespace kavelune::rpc {

// "\\.\pipe\kavelune_input_ctrl", the variant suffix ("_dev" or ""), then the user suffix ("_"
// and the user's SID, as the bridge pipes end): a name per user, so one user's service never
// answers another's clients.
std::string ctrl_pipe_name(std::string_view variant_suffix, std::string_view user_suffix);
// "\\.\pipe\kavelune_input", the variant suffix, "_events", then the user suffix.
std::string events_pipe_name(std::string_view variant_suffix, std::string_view user_suffix);

// Full access for the user, LocalSystem and administrators only: the settings pipes change the
// configuration, so neither AppContainers nor low-integrity processes are let in.
std::string settings_pipe_sddl(std::string_view user_sid);

// Takes the name for this process (a name served elsewhere is refused) in byte-stream mode with
// the descriptor above, or default security after the line "Failed to parse SDDL security
// descriptor".
Result<platform::PipeListener> listen_settings_pipe(std::string_view name);

}  // namespace kavelune::rpc
