// kavelune/platform/process_info.h: the image file name of a process, as rules name programs.
#pragma once

#include <cstdint>
#include <string>

namespace kavelune::platform {

// The file name of the program of process `pid` ("notepad.exe"), letter case as the system
// reports it; empty for pid 0 and whenever the process cannot be queried.
std::string process_image_name(uint32_t pid);

}  // namespace kavelune::platform
