// kavelune/platform/process.h
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "kavelune/base/result.h"

namespace kavelune::platform {

// The absolute path of the running program's file.
Result<std::filesystem::path> executable_path();

uint32_t current_process_id();

// The memory of this process that is resident (the working set on Windows), in bytes; 0 when it
// cannot be queried.
uint64_t resident_memory_bytes();
// The same of process `pid`; 0 when it is gone or cannot be queried.
uint64_t resident_memory_bytes(uint32_t pid);

// The full path of the program file of process `pid`, as UTF-8 (ill-formed units become U+FFFD).
// An error when the process is gone, cannot be queried, or its path is longer than 1023 characters.
Result<std::string> process_image_path(uint32_t pid);

}  // namespace kavelune::platform
