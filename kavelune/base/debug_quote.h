// kavelune/base/debug_quote.h: a text as a debug form shows it in error messages.
#pragma once

#include <string>
#include <string_view>

namespace kavelune {

// The text in double quotes with quotes, backslashes and control characters escaped (`\n`,
// `\0`, `\u{1b}`); other bytes, UTF-8 included, pass unchanged.
std::string debug_quoted(std::string_view text);

}  // namespace kavelune
