// kavelune/engine/code_charset.h: the characters a scheme types its codes with, as the engines
// hand them out: the configuration's type, read by its rules.
#pragma once

#include "kavelune/config/code_charset.h"

namespace kavelune::engine {

using config::CharTable;
using config::CodeCharset;
using config::lowercase_letters;

}  // namespace kavelune::engine
