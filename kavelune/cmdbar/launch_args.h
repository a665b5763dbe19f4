// kavelune/cmdbar/launch_args.h: argument texts for programs that command-bar actions start,
// quoted so that the program's C runtime splits them back into exactly the same arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavelune::cmdbar {

// One argument by the Windows command-line rules: left bare when it has no space, tab or quote
// and is not empty; otherwise in quotes, with a quote preceded by backslashes as needed and the
// backslashes before the closing quote doubled.
std::string quote_windows_argument(std::string_view argument);

// The arguments quoted and joined by single spaces (the program name is not part of it).
std::string join_windows_arguments(const std::vector<std::string>& arguments);

// The settings program's arguments for a page and the pass-through text: "--page" and the page as
// one argument of its own (so that a page name cannot add options), then the extra text split by
// the same rules a command line is.
std::vector<std::string> settings_program_arguments(std::string_view page, std::string_view extra);

}  // namespace kavelune::cmdbar
