// kavelune/cmdbar/funcs/value_funcs.h: helpers of the value set that other callers share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kavelune/cmdbar/value.h"

namespace kavelune::cmdbar {

// The characters from the n-th (1-based) on; n ≤ 1 gives the text unchanged, past the end empty.
std::string tail_chars(std::string_view text, int64_t n);

// A version-4 UUID from the system's secure random source; flags 'n' drop the hyphens and 'u'
// upper-cases, in any order and case. Phrase templates call it too.
CmdResult<std::string> fn_uuid(std::string_view flags);

}  // namespace kavelune::cmdbar
