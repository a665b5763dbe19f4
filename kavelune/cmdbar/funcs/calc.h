// kavelune/cmdbar/funcs/calc.h: the calculator (+ - * / % and brackets over 64-bit floats) and
// base conversion.
#pragma once

#include <string>
#include <string_view>

#include "kavelune/cmdbar/value.h"

namespace kavelune::cmdbar {

// The value as text; the empty text for an empty or blank expression. Brackets and signs nest at
// most kMaxNesting deep.
CmdResult<std::string> calc(std::string_view expr);

// An integer (0x, 0o, 0b prefixes; decimal otherwise) written in base 2, 8, 10 or 16.
CmdResult<std::string> num(std::string_view value, std::string_view base);

}  // namespace kavelune::cmdbar
