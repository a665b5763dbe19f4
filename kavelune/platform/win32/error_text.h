// kavelune/platform/win32/error_text.h
#pragma once

#include <windows.h>

#include <string>

namespace kavelune::platform::win32 {

// The system's words for a Win32 error code with the number after them, e.g.
// "The system cannot find the file specified. (error 2)"; only the number when there are none.
std::string error_text(DWORD code);

}  // namespace kavelune::platform::win32
