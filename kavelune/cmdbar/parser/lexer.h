// kavelune/cmdbar/parser/lexer.h: one piece of command-bar source (an interpolation, an array element,
// the bracketed arguments of a phrase) into tokens. String literals are cut into literal runs,
// with escapes and directory variables already resolved, and raw interpolation sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kavelune/cmdbar/value.h"

namespace kavelune::cmdbar {

enum class TokenKind : uint8_t {
  End = 0,
  Ident = 1,
  Number = 2,
  Str = 3,
  LParen = 4,
  RParen = 5,
  Comma = 6,
  Dot = 7,
  LBrace = 8,
  RBrace = 9,
  Colon = 10,
  Eq = 11,
};

struct RawPart {
  enum class Kind : uint8_t { Text = 0, Interp = 1 };
  Kind kind = Kind::Text;
  size_t offset = 0;  // Text: where the run began; Interp: the '{'
  std::string text;   // Text: resolved characters; Interp: the source between the braces as written

  friend bool operator==(const RawPart&, const RawPart&) = default;
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;            // as written; a Str token includes both quotes
  std::vector<RawPart> parts;  // Str only
  double value = 0;            // Number only
  size_t offset = 0;

  friend bool operator==(const Token&, const Token&) = default;
};

// APP_DIR, USER_DATA, LOCAL_DATA to a folder; nothing when the folder cannot be determined or
// the name is none of the three.
using DirResolver = std::optional<std::string> (*)(std::string_view name);
// The resolver of the process: APP_DIR is the program's folder; the service installs the full
// one (its data folders) at start-up with set_process_dir_resolver.
std::optional<std::string> process_dir_resolver(std::string_view name);
void set_process_dir_resolver(DirResolver resolver);

// The list always ends with one End token, whose offset is the text's length.
CmdResult<std::vector<Token>> tokenize(std::string_view text, DirResolver resolver = process_dir_resolver);

// The meaning of a backslash followed by `c` (\n, \r, \t, an escaped quote, backslash, $, ( ) { }),
// appended to `out`; any other escape keeps its backslash.
void push_escape(char32_t c, std::string& out);

// At a '$' in `text`: nothing when it is ordinary text; otherwise the replacement and the
// position after the variable's '}'. Names other than the three folders come back unchanged as
// "${name}", for template engines that run later.
struct DirExpansion {
  std::string text;
  size_t end = 0;
};
CmdResult<std::optional<DirExpansion>> expand_dir_variable(std::string_view text, size_t dollar,
                                                          DirResolver resolver = process_dir_resolver);

// From just after an opening '{', the position of its matching '}', counting nested braces
// outside quoted sections (a backslash skips one character inside them); nothing when the
// text ends first.
std::optional<size_t> find_closing_brace(std::string_view text, size_t from);

}  // namespace kavelune::cmdbar
