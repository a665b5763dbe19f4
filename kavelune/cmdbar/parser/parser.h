// kavelune/cmdbar/parser/parser.h: a whole command-bar text into one of its four forms: plain text, a
// template with interpolations, a command phrase ($CC, $CC1) or an array phrase ($SS, $AA).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "kavelune/cmdbar/parser/ast.h"
#include "kavelune/cmdbar/parser/lexer.h"
#include "kavelune/cmdbar/value.h"

namespace kavelune::cmdbar {

// Groups, calls, options bags and interpolations nest at most this deep, so that no text can
// run the parser or the evaluator out of stack.
inline constexpr size_t kMaxNesting = 64;

CmdResult<Program> parse_program(std::string_view text, DirResolver resolver = process_dir_resolver);

struct ArrayMarker {
  std::string_view marker;  // "$CC1", "$CC", "$SS" or "$AA"
  size_t dollar = 0;
  size_t paren = 0;
};
// The first phrase marker outside quoted sections, recognised only with its '(' right after it.
std::optional<ArrayMarker> find_array_marker(std::string_view text);

}  // namespace kavelune::cmdbar
