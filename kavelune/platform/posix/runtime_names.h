// kavelune/platform/posix/runtime_names.h: where the POSIX layer puts named objects.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "kavelune/base/result.h"

namespace kavelune::platform::posix {

// The user's folder for sockets: $XDG_RUNTIME_DIR/kavelune, else /tmp/kavelune-<uid>; created
// with mode 0700 and refused when another user owns it or others may enter it.
Result<std::filesystem::path> runtime_folder();

// The socket path of a pipe name: its last component ("\\.\pipe\x" -> "x") in the runtime folder.
Result<std::filesystem::path> socket_path(std::string_view pipe_name);

// A name for shm_open and sem_open: shared memory and semaphores are one namespace for all
// users and sessions, so the uid goes into it, and a hash of the runtime folder's path, which
// stands for the session as "Local\" does on Windows: a program run on a runtime folder of its
// own (a test's) keeps its objects apart from the user's ("Local\X" ->
// "/kavelune-1000-89abcdef-Local_X").
Result<std::string> object_name(std::string_view name);

}  // namespace kavelune::platform::posix
