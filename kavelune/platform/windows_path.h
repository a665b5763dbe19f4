// kavelune/platform/windows_path.h
#pragma once

#include <string_view>

namespace kavelune::platform {

// True when `path` names the same place whatever the current drive and folder are:
// "C:\x" or "c:/x", a UNC path "\\server\share..." (either slash), or a device path "\\?\..." or
// "\\.\..." with something after the prefix. "C:", "D:data", "\data", "/data", "data", "",
// "\\" and "\\server" without a share are not. Portable, so that both builds judge paths alike
// (a configuration file may be checked on Linux before it ships).
bool is_windows_absolute_path(std::string_view path);

}  // namespace kavelune::platform
