/*
 * Cuts command-bar source into tokens from left to right, choosing each token by its first
 * character. String literals get a second level: lex_string resolves escapes and directory
 * variables into text runs but keeps each interpolation as raw source, which the parser tokenizes
 * in its turn. The helpers for escapes, braces and directory variables are shared with the
 * template parser. Folder paths come from a resolver function; the process-wide one sits in an
 * atomic pointer that can be replaced while the program runs. The first error ends the pass.
 */
#include "kavelune/cmdbar/parser/lexer.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <system_error>

#include <fmt/format.h>
#include <utf8proc.h>

#include "kavelune/base/utf8.h"
#include "kavelune/platform/process.h"

namespace kavelune::cmdbar {
namespace {

// Plain comparisons also work for negative char values, as the bytes of UTF-8 text may be, where
// std::isdigit would need an unsigned value.
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Letters and numbers of all scripts count; combining marks do not, so a mark ends a name.
bool unicode_alphanumeric(char32_t c) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

// The length of the whole character at `i` (1 for a broken byte).
size_t char_length(std::string_view text, size_t i) { return code_point_at(text, i).length; }

TokenKind punctuation(char c) {
  switch (c) {
    case '(': return TokenKind::LParen;
    case ')': return TokenKind::RParen;
    case ',': return TokenKind::Comma;
    case '.': return TokenKind::Dot;
    case '{': return TokenKind::LBrace;
    case '}': return TokenKind::RBrace;
    case ':': return TokenKind::Colon;
    case '=': return TokenKind::Eq;
    default: return TokenKind::End;
  }
}

CmdResult<Token> lex_number(std::string_view text, size_t start) {
  size_t i = start;
  if (text[i] == '-') ++i;
  while (i < text.size() && is_ascii_digit(text[i])) ++i;
  if (i < text.size() && text[i] == '.') {
    // A dot must have a digit after it: 1. fails, and 1.5.3 reads as 1.5, a dot and 3.
    if (i + 1 >= text.size() || !is_ascii_digit(text[i + 1])) return parse_error(start, "invalid number");
    ++i;
    while (i < text.size() && is_ascii_digit(text[i])) ++i;
  }
  // The text must be the exact source slice, since tokenize moves on by its length.
  Token token{TokenKind::Number, std::string(text.substr(start, i - start)), {}, 0, start};
  const auto [end, ec] = std::from_chars(token.text.data(), token.text.data() + token.text.size(), token.value);
  if (ec != std::errc{} && ec != std::errc::result_out_of_range) {
    return parse_error(start, fmt::format("invalid number {}", token.text));
  }
  if (ec == std::errc::result_out_of_range) {
    // Only a literal far beyond 1e308 gets here: the nearest float is infinity.
    token.value = token.text[0] == '-' ? -HUGE_VAL : HUGE_VAL;
  }
  return token;
}

CmdResult<Token> lex_string(std::string_view text, size_t start, DirResolver resolver) {
  const char quote = text[start];
  Token token{TokenKind::Str, {}, {}, 0, start};
  std::string run;
  size_t run_offset = start + 1;
  // Ends the current text run. Nothing is stored for an empty one, so adjacent interpolations have
  // no blank part between them; clear() is needed because a moved-from string has no specified
  // content.
  auto flush = [&] {
    if (!run.empty()) token.parts.push_back({RawPart::Kind::Text, run_offset, std::move(run)});
    run.clear();
  };
  size_t i = start + 1;
  while (i < text.size()) {
    const char c = text[i];
    if (c == quote) {
      flush();
      token.text = std::string(text.substr(start, i + 1 - start));
      return token;
    }
    if (c == '\\') {
      // A backslash as the last byte escapes nothing; it is kept, and the loop then ends in the
      // unclosed string error.
      if (i + 1 >= text.size()) {
        run += c;
        ++i;
        continue;
      }
      const CodePointAt next = code_point_at(text, i + 1);
      push_escape(next.value, run);
      i += 1 + next.length;
      continue;
    }
    if (c == '{') {
      flush();
      // The search does not stop at the literal's own quote, so the same quote may appear inside
      // the braces. In 'x{f('}')}y' the quoted brace at 6 is skipped and the match is at 9.
      const auto close = find_closing_brace(text, i + 1);
      if (!close) return parse_error(i, "unclosed '{' in string");
      token.parts.push_back({RawPart::Kind::Interp, i, std::string(text.substr(i + 1, *close - i - 1))});
      i = *close + 1;
      run_offset = i;
      continue;
    }
    if (c == '}') return parse_error(i, "unmatched '}' in string");
    if (c == '$') {
      auto expansion = expand_dir_variable(text, i, resolver);
      if (!expansion) return std::unexpected(std::move(expansion.error()));
      if (*expansion) {
        // The replacement joins the run without being scanned again, so backslashes in a folder
        // path and the braces of a kept ${name} stay literal.
        run += (*expansion)->text;
        i = (*expansion)->end;
        continue;
      }
    }
    const size_t n = char_length(text, i);
    run.append(text.substr(i, n));
    i += n;
  }
  return parse_error(start, "unclosed string");
}

}  // namespace

namespace {

std::optional<std::string> program_dir_only(std::string_view name) {
  if (name != "APP_DIR") return std::nullopt;
  auto exe = platform::executable_path();
  if (!exe || !exe->has_parent_path()) return std::nullopt;
  return path_to_utf8(exe->parent_path());
}

// Never null: the setter below turns a null resolver back into program_dir_only, so a loaded
// pointer can be called at once.
std::atomic<DirResolver> installed_resolver{program_dir_only};

}  // namespace

std::optional<std::string> process_dir_resolver(std::string_view name) { return installed_resolver.load()(name); }

void set_process_dir_resolver(DirResolver resolver) { installed_resolver.store(resolver ? resolver : program_dir_only); }

void push_escape(char32_t c, std::string& out) {
  switch (c) {
    case U'"': case U'\'': case U'\\': case U'$': case U'(': case U')': case U'{': case U'}':
      out += static_cast<char>(c);
      return;
    case U'n': out += '\n'; return;
    case U'r': out += '\r'; return;
    case U't': out += '\t'; return;
    default:
      out += '\\';
      append_utf8(out, c);
  }
}

std::optional<size_t> find_closing_brace(std::string_view text, size_t from) {
  // Starts at 1 for the opening brace before `from`. For a{b}} from 0 it goes 2, 1, 0 and the
  // result is 4.
  size_t depth = 1;
  char quote = 0;
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == '\\' && i + 1 < text.size()) {
        i += char_length(text, i + 1);
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return i;
    }
  }
  return std::nullopt;
}

CmdResult<std::optional<DirExpansion>> expand_dir_variable(std::string_view text, size_t dollar, DirResolver resolver) {
  // A $ with no { right after it, or with no } later on, is ordinary text to the caller.
  if (dollar + 1 >= text.size() || text[dollar + 1] != '{') return std::optional<DirExpansion>();
  const size_t close = text.find('}', dollar + 2);
  if (close == std::string_view::npos) return std::optional<DirExpansion>();
  // For ${APP_DIR} at 0 the closing brace is at 9, so the name has 9 - 0 - 2 = 7 bytes and the end
  // is 10.
  const std::string_view name = text.substr(dollar + 2, close - dollar - 2);
  if (name == "APP_DIR" || name == "USER_DATA" || name == "LOCAL_DATA") {
    std::optional<std::string> path = resolver ? resolver(name) : std::nullopt;
    if (!path) return parse_error(dollar, fmt::format("无法定位目录变量 ${{{}}}", name));
    // A path holds what the system gave; broken sequences become U+FFFD.
    if (!is_valid_utf8(*path)) *path = encode_utf8(decode_utf8(*path));
    return std::optional<DirExpansion>(DirExpansion{std::move(*path), close + 1});
  }
  // In the format string {{ and }} print single braces, so char gives ${char}. Returning it as a
  // replacement keeps its brace from opening an interpolation.
  return std::optional<DirExpansion>(DirExpansion{fmt::format("${{{}}}", name), close + 1});
}

CmdResult<std::vector<Token>> tokenize(std::string_view text, DirResolver resolver) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    if (const TokenKind kind = punctuation(c); kind != TokenKind::End) {
      tokens.push_back({kind, std::string(1, c), {}, 0, i});
      ++i;
      continue;
    }
    if (c == '"' || c == '\'') {
      auto token = lex_string(text, i, resolver);
      if (!token) return std::unexpected(std::move(token.error()));
      i += token->text.size();
      tokens.push_back(std::move(*token));
      continue;
    }
    if (is_ascii_digit(c) || c == '-') {
      // There is no minus operator: the sign belongs to a number and needs a digit right after it,
      // so a-1 is a name and then -1.
      if (c == '-' && (i + 1 >= text.size() || !is_ascii_digit(text[i + 1]))) {
        return parse_error(i, "unexpected '-'");
      }
      auto token = lex_number(text, i);
      if (!token) return std::unexpected(std::move(token.error()));
      i += token->text.size();
      tokens.push_back(std::move(*token));
      continue;
    }
    // A name starts with an ASCII letter or underscore but may go on in other scripts: a名字 is one
    // name, while 名 alone is an error.
    if (is_ascii_alpha(c) || c == '_') {
      size_t end = i + 1;
      while (end < text.size()) {
        const char d = text[end];
        if (is_ascii_alpha(d) || is_ascii_digit(d) || d == '_') {
          ++end;
          continue;
        }
        if (static_cast<unsigned char>(d) < 0x80) break;
        const CodePointAt next = code_point_at(text, end);
        if (next.value == 0xFFFD || !unicode_alphanumeric(next.value)) break;
        end += next.length;
      }
      tokens.push_back({TokenKind::Ident, std::string(text.substr(i, end - i)), {}, 0, i});
      i = end;
      continue;
    }
    std::string shown;
    append_utf8(shown, code_point_at(text, i).value);
    return parse_error(i, fmt::format("unexpected character {}", shown));
  }
  tokens.push_back({TokenKind::End, {}, {}, 0, text.size()});
  return tokens;
}

}  // namespace kavelune::cmdbar
