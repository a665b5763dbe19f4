// kavelune/platform/windows_path.h
#pragma once

#include <string>
#include <string_view>

#include "kavelune/base/result.h"

namespace kavelune::platform {

// True when `path` names the same place whatever the current drive and folder are:
// "C:\x" or "c:/x", a UNC path "\\server\share..." (either slash), or a device path "\\?\..." or
// "\\.\..." with something after the prefix. "C:", "D:data", "\data", "/data", "data", "",
// "\\" and "\\server" without a share are not. Portable, so that both builds judge paths alike
// (a configuration file may be checked on Linux before it ships).
bool is_windows_absolute_path(std::string_view path);

// Which roots a full path may have: a drive or a share, or also "/" (the native build's own
// paths, which its tests stand in for Windows ones with).
enum class FullPathRoots { Windows, WindowsOrPosix };
#ifdef _WIN32
inline constexpr FullPathRoots kHostRoots = FullPathRoots::Windows;
#else
inline constexpr FullPathRoots kHostRoots = FullPathRoots::WindowsOrPosix;
#endif

// The one full form of a path that came from outside, the form in which it is both checked and
// acted on, so that a check never passes one spelling while Windows acts on another: a "\\?\"
// or "\\.\" prefix before a drive or "UNC\" taken off, "/" and "\" both separators, repeated
// separators folded, "." dropped, ".." taking the component before it, the trailing dots and
// spaces Windows strips cut from every component, no trailing separator but a root's. Case is
// kept. "C:\Users\Me\." and "\\?\c:/users//me " give "C:\Users\Me" and "c:\users\me". A
// drive or share path comes back with "\", a "/" path (WindowsOrPosix) with "/".
// Refused: a path that is not full ("C:x", "\x", "x"), a device path that names no drive or
// share, ".." above the root, a component of only dots and spaces, and characters no Windows
// name holds (":" past the drive, "*?\"<>|", control characters): ":" would name a stream, such
// as "Documents::$INDEX_ALLOCATION", which is Documents itself.
Result<std::string> full_path_form(std::string_view path, FullPathRoots roots = kHostRoots);

// The form in which two paths are compared: the full form (when there is one, else the text with
// every "/" made "\"), every "/" made "\", trailing "\" removed, lower case (Unicode).
// "C:\Users\", "c:/users" and "C:\Users\Me\.." give the same text.
std::string windows_compare_form(std::string_view path);

// True when `path` is `folder` itself or lies below it, judged on the compare forms and whole
// components ("C:\Users2" is not inside "C:\Users"; "C:\Users\..\x" is not inside either).
bool is_same_or_inside(std::string_view path, std::string_view folder);
// Below it, not the folder itself.
bool is_strictly_inside(std::string_view path, std::string_view folder);

}  // namespace kavelune::platform
