// tolvui/fatal.h: misuse of the toolkit by application code (a stale signal handle, a value of
// the wrong type, re-entrant use of per-thread state) ends the program with a message.
#pragma once

#include <string_view>

namespace tolvui {

// Writes "[tolvui] <message>" to the error stream and aborts, unless a test installed a hook
// (which must not return: it throws).
[[noreturn]] void fatal(std::string_view message);

using FatalHook = void (*)(std::string_view message);
// For tests on both builds (no death tests under Wine): the hook of the calling thread.
void set_fatal_hook(FatalHook hook);

// A toolkit developer switch: on when set, not empty and not exactly "0".
bool switch_on(const char* value);

}  // namespace tolvui
