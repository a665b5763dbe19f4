// kavelune/platform/os_error.h: a system error code in words.
#pragma once

#include <cstdint>
#include <string>

namespace kavelune::platform {

// "<the system's message for the code> (os error <code>)", the message without its trailing line
// break; only "(os error <code>)" after an empty message when the system has none. Windows codes
// on Windows; errno values elsewhere (which share 2 for a missing file).
std::string os_error_text(uint32_t code);

// Codes of the file operations' own (bit 29, which no system code sets; no errno value is as
// large): a link the system cannot remove without deleting what it points at, so it is left; a
// link where a file or folder was to be read or written through; a file with more than one name
// (a hard link), which a write in place would reach through the other name too.
inline constexpr uint32_t kLinkKept = 0x20000001;
inline constexpr uint32_t kLinkNotFollowed = 0x20000002;
inline constexpr uint32_t kOtherNames = 0x20000003;
// Their words, or none for a system's code.
const char* own_error_text(uint32_t code);

// The code of the last failed system call of this thread (GetLastError, errno).
uint32_t last_os_error();

}  // namespace kavelune::platform
