// kavelune/base/confined_path.h: whether a relative path taken from a data file stays inside
// the folder it is joined to, on either system.
#pragma once

#include <string_view>

namespace kavelune {

// True when `text` is a relative path that stays inside the folder it is joined to: not empty,
// not absolute, no drive, no ":", no NUL, no ".." part and no Windows device name (CON, NUL,
// COM1, LPT1... with or without an extension) as any part. Portable, so that both builds judge
// a file alike.
bool is_confined_relative_path(std::string_view text);

}  // namespace kavelune
