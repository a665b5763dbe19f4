// kavelune/base/win32/error_text.h: a Win32 error code in the short form base's Windows files and
// the platform layer's give in their messages.
#pragma once

#include <windows.h>

#include <string>

namespace kavelune::win32 {

// The system's words for a Win32 error code with the number after them, e.g.
// "The system cannot find the file specified. (error 2)"; only the number when there are none.
std::string error_text(DWORD code);

}  // namespace kavelune::win32
