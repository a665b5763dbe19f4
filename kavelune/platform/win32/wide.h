// kavelune/platform/win32/wide.h: UTF-8 <-> UTF-16 at the Win32 boundary.
#pragma once

#include <string>
#include <string_view>

#include "kavelune/base/result.h"

namespace kavelune::platform::win32 {

// Strict both ways: ill-formed input is an error naming its offset, never replaced, so a name
// that cannot be represented is not silently turned into another name.
Result<std::wstring> to_wide(std::string_view utf8);
Result<std::string> from_wide(std::wstring_view utf16);

}  // namespace kavelune::platform::win32
