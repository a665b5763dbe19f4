// kavelune/base/ascii.h: ASCII-only text helpers, for keywords, names and keys that are ASCII by
// their nature (process names, registry names, log levels, codes). Every other byte passes
// unchanged, so UTF-8 text goes through them whole. (`equals_ignoring_ascii_case` and the
// Unicode forms, `to_lower` and `trim`, are in utf8.h.)
#pragma once

#include <string>
#include <string_view>

namespace kavelune {

// `text` with A-Z turned into a-z.
std::string ascii_lower(std::string_view text);

// `text` without its leading and trailing ASCII white space (space, \t, \n, \v, \f, \r); empty
// when it holds nothing else.
std::string_view trim_ascii(std::string_view text);

}  // namespace kavelune
