// kavelune/platform/command_line.h
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavelune::platform {

// Splits a Windows command line the way the C runtime does: the program name ends at the first
// blank unless quoted (and takes no escapes); arguments are separated by blanks and tabs;
// double quotes group; 2n backslashes before a quote give n backslashes and the quote groups,
// 2n+1 give n backslashes and a literal quote; "" inside quotes is a literal quote; other
// backslashes are literal. Works on UTF-8 since every special character is ASCII.
std::vector<std::string> split_windows_command_line(std::string_view line);

}  // namespace kavelune::platform
