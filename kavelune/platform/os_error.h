// kavelune/platform/os_error.h: a system error code in words.
#pragma once

#include <cstdint>
#include <string>

namespace kavelune::platform {

// "<the system's message for the code> (os error <code>)", the message without its trailing line
// break; only "(os error <code>)" after an empty message when the system has none. Windows codes
// on Windows; errno values elsewhere (which share 2 for a missing file).
std::string os_error_text(uint32_t code);

// The code of the last failed system call of this thread (GetLastError, errno).
uint32_t last_os_error();

}  // namespace kavelune::platform
