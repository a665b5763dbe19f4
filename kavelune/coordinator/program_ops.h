// kavelune/coordinator/program_ops.h: the command-bar language behind the program table
// that phrases, dictionary words and quick-input formats are evaluated through. Everything
// evaluated here is only shown, so functions with side effects are refused; the actions of a
// command phrase are kept unevaluated until the user picks it.
#pragma once

#include "kavelune/quick/program.h"

namespace kavelune::coordinator {

// Quick-input formats (a context with a typed value) use the quick-input functions, everything
// else the command functions.
quick::ProgramOps command_bar_program_ops();
// One table of them for the whole process, for callers that keep a pointer.
const quick::ProgramOps& display_program_ops();

}  // namespace kavelune::coordinator
