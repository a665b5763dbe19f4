// kavelune/platform/windows_path.h
#pragma once

#include <string>
#include <string_view>

namespace kavelune::platform {

// True when `path` names the same place whatever the current drive and folder are:
// "C:\x" or "c:/x", a UNC path "\\server\share..." (either slash), or a device path "\\?\..." or
// "\\.\..." with something after the prefix. "C:", "D:data", "\data", "/data", "data", "",
// "\\" and "\\server" without a share are not. Portable, so that both builds judge paths alike
// (a configuration file may be checked on Linux before it ships).
bool is_windows_absolute_path(std::string_view path);

// The form in which two folder paths are compared: every "/" made "\", trailing "\" removed,
// lower case (Unicode). "C:\Users\" and "c:/users" give the same text.
std::string windows_compare_form(std::string_view path);

// True when `path` is `folder` itself or lies below it, judged on the compare forms and whole
// components ("C:\Users2" is not inside "C:\Users"). No ".." is resolved: callers refuse those.
bool is_same_or_inside(std::string_view path, std::string_view folder);
// Below it, not the folder itself.
bool is_strictly_inside(std::string_view path, std::string_view folder);

}  // namespace kavelune::platform
