// kavelune/platform/process.h
#pragma once

#include <cstdint>
#include <filesystem>

#include "kavelune/base/result.h"

namespace kavelune::platform {

// The absolute path of the running program's file.
Result<std::filesystem::path> executable_path();

uint32_t current_process_id();

}  // namespace kavelune::platform
