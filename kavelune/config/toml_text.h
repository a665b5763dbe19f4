// kavelune/config/toml_text.h: the text forms our own TOML writers share.
#pragma once

#include <string>
#include <string_view>

#include "kavelune/base/result.h"

namespace kavelune::config {

// `text` as a TOML basic string: quotes and backslashes escaped, the short escapes for
// \b \t \n \f \r, and \uXXXX for the other control characters. The text must be UTF-8.
std::string toml_basic_string(std::string_view text);

// Appends the basic string of `text`, refusing text that is not UTF-8 (TOML files are).
Result<void> append_toml_string(std::string& out, std::string_view text);

}  // namespace kavelune::config
