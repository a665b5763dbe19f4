// kavelune/platform/win32/raw_env_for_test.h: linked into the tests only.
#pragma once

#include <string_view>

namespace kavelune::platform::win32 {

// Sets a variable to UTF-16 that set_env refuses to write (a lone surrogate), so the tests can
// see how get_env reads a value that another program left behind. False on failure.
bool set_raw_env_for_test(std::wstring_view name, std::wstring_view value);

}  // namespace kavelune::platform::win32
