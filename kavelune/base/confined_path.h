// kavelune/base/confined_path.h: whether a relative path taken from a data file stays inside
// the folder it is joined to, on either system.
#pragma once

#include <string>
#include <string_view>

namespace kavelune {

// True when `text` is a relative path that stays inside the folder it is joined to: not empty,
// not absolute, no drive, no ":", no NUL, no ".." part and no Windows device name as any part:
// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-COM9, LPT0-LPT9 and COM/LPT with a superscript
// 1, 2 or 3, in any case, with or without an extension, with trailing spaces before it. Portable, so that both builds
// judge a file alike.
bool is_confined_relative_path(std::string_view text);

// True when one part of a relative path can be the name of a file of its own on Windows and
// on Linux alike: not a device name, no control character, none of < > " | ? * : / \, and no
// trailing dot or space (Windows drops those, so "a." would open "a").
bool is_portable_file_name(std::string_view part);

// What two names of one folder tree share when Windows would take them for the same file: the
// text with "\" read as "/" and the case folded. Both builds compare entry names by this.
std::string portable_name_key(std::string_view text);

}  // namespace kavelune
