// kavelune/platform/win32/wide.h: UTF-8 <-> UTF-16 at the Win32 boundary.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::platform::win32 {

// Strict both ways: ill-formed input is an error naming its offset, never replaced, so a name
// that cannot be represented is not silently turned into another name.
Result<std::wstring> to_wide(std::string_view utf8);
Result<std::string> from_wide(std::wstring_view utf16);

// The command line that starts `program` with `args`, each quoted so the C runtime splits it
// back into the same arguments; an argument that is not UTF-8 is an error.
Result<std::wstring> command_line(const std::filesystem::path& program, const std::vector<std::string>& args);
// The command line that has the interpreter at `shell` run `command` as typed: with /S it drops
// exactly the outer pair of quotes.
Result<std::wstring> shell_command_line(const std::filesystem::path& shell, std::string_view command);

}  // namespace kavelune::platform::win32
