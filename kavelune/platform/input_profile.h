// kavelune/platform/input_profile.h: removing an input-method profile installed for the system.
#pragma once

#include <string_view>

#include "kavelune/base/result.h"

namespace kavelune::platform {

// Calls InstallLayoutOrTip of the system's input.dll (loaded by its full path in the system
// folder, never through the search path) with `profile` and ILOT_UNINSTALL. The errors:
// "Failed to load input.dll: {}", "InstallLayoutOrTip not found in input.dll",
// "InstallLayoutOrTip 失败（flags=0x00000001，profile={}）". Without Windows: the load fails.
Result<void> uninstall_input_profile(std::string_view profile);

}  // namespace kavelune::platform
