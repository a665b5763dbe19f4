// kavelune/platform/env_p.h: checks shared by the Win32 and POSIX environment calls.
#pragma once

#include <string_view>

#include "kavelune/base/result.h"

namespace kavelune::platform {

// Both systems misread such names instead of refusing them ("A=B" finds the tail of "A=B=c").
Result<void> check_env_name(std::string_view name);
Result<void> check_env_value(std::string_view name, std::string_view value);

}  // namespace kavelune::platform
