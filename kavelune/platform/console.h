// kavelune/platform/console.h
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::platform {

// The process's arguments as UTF-8, program path first. On Windows they come from the
// process command line split by the Windows rules (argv there is in the ANSI code page); an
// argument that is not valid Unicode is an error.
Result<std::vector<std::string>> process_arguments(int argc, char** argv);

// A program of the Windows GUI subsystem has no console of its own: this attaches to the
// parent's and points the standard handles at it. Failures leave the handles as they were.
// Does nothing elsewhere. True when standard error then leads somewhere (a console, or a file or
// pipe the parent redirected it to): what write_stderr writes is seen.
bool attach_parent_console();

// UTF-8 text to the standard streams, unchanged byte for byte (no "\r\n" translation); on a
// Windows console it is written as UTF-16 so that Chinese shows whatever the code page.
void write_stdout(std::string_view text);
void write_stderr(std::string_view text);
void flush_stdout();

}  // namespace kavelune::platform
