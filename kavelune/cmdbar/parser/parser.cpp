/*
 * Turns a command-bar text into a Program: a marker call makes a command or an array, an
 * interpolation brace makes a template, and other text is plain. Raw scanners that know only
 * quotes, backslashes and brackets cut the text first; the pieces then go through tokenize and a
 * recursive-descent Parser. String tokens still hold interpolations as source, so parse_parts and
 * parse_interp run the tokenizer and a new Parser on each, handing the depth along so that nested
 * strings cannot get round the nesting limit. The first error ends the parse and is passed up
 * unchanged.
 */
#include "kavelune/cmdbar/parser/parser.h"

#include <fmt/format.h>

#include "kavelune/base/utf8.h"

namespace kavelune::cmdbar {
namespace {

// The scanners below step by this length, so that an escaped multi-byte character is passed over
// in one go.
size_t char_length_parser(std::string_view text, size_t i) { return code_point_at(text, i).length; }

// Declared ahead because the two need each other: Parser calls it for string tokens, and it
// reaches Parser again through parse_interp.
CmdResult<StringLit> parse_parts(const std::vector<RawPart>& parts, size_t depth, DirResolver resolver);

bool is_marker_kind(std::string_view marker, std::string_view a, std::string_view b) {
  return marker == a || marker == b;
}

// $CC starts with no modifiers, $CC1 with prefix, and the array markers $SS and $AA with all
// three. The pairs of an options bag are appended after these, so a key set in the text can stand
// in the list twice.
Modifiers default_modifiers(std::string_view marker) {
  Modifiers m;
  if (marker == "$CC") return m;
  m.emplace_back("prefix", CmdValue::boolean(true));
  if (marker == "$CC1") return m;
  m.emplace_back("expand", CmdValue::sym("exact"));
  m.emplace_back("nav", CmdValue::boolean(true));
  return m;
}

// Recursive descent over one token list, looking at one token at a time. A parse method starts on
// the first token of its construct and, on success, leaves cur() on the first token it did not
// use. It does not ask for the end of the input, so callers must check for End or the closing
// bracket themselves.
class Parser {
 public:
  // The list must end with an End token, as tokenize gives it; cur() has no check for an empty
  // list.
  Parser(std::vector<Token> tokens, size_t base, size_t depth, DirResolver resolver)
      : tokens_(std::move(tokens)), base_(base), depth_(depth), resolver_(resolver) {}

  const Token& cur() const { return tokens_[pos_]; }
  bool at(TokenKind kind) const { return cur().kind == kind; }
  // Stays on the last token, End, so cur() is valid however often this is called.
  void advance() {
    if (pos_ + 1 < tokens_.size()) ++pos_;
  }
  size_t base() const { return base_; }
  // Token offsets count from the start of the piece that was tokenized; base_ moves them to the
  // text around it.
  std::unexpected<CmdError> fail_at(const Token& token, std::string message) const {
    return parse_error(token.offset + base_, std::move(message));
  }

  // The one way into an expression, so that each level of parentheses, call arguments or
  // interpolation is counted. depth_ is the number of expressions already open: kMaxNesting levels
  // pass and the next one fails, before recursion can exhaust the stack. The count goes down again
  // on failure too.
  CmdResult<Expr> parse_expr() {
    if (depth_ >= kMaxNesting) return fail_at(cur(), fmt::format("nesting too deep (more than {} levels)", kMaxNesting));
    ++depth_;
    auto result = parse_expr_inner();
    --depth_;
    return result;
  }

  struct Args {
    std::vector<Expr> args;
    std::vector<NamedExpr> named;
  };

  // Reads arguments up to the first token that is not a comma after one, and leaves that token to
  // the caller: for f(a b) it stops at b, and the call then reports the missing parenthesis. Empty
  // input or an immediate closing parenthesis gives no arguments.
  CmdResult<Args> parse_call_args() {
    Args out;
    if (at(TokenKind::End) || at(TokenKind::RParen)) return out;
    for (;;) {
      // Kept for error positions, since cur() has moved on once the expression is read.
      const Token start = cur();
      auto expr = parse_expr();
      if (!expr) return std::unexpected(std::move(expr.error()));
      if (at(TokenKind::Eq)) {
        // A key is first read as an ordinary expression and known as a key only by the = after it,
        // so f(a=1) passes through Ident a, while f(2=1) fails here.
        const auto* ident = std::get_if<IdentExpr>(&expr->node);
        if (!ident) return fail_at(start, "named argument key must be a bare identifier");
        advance();
        // Catches f(a=) and f(a=, b) with a message that names the argument.
        if (at(TokenKind::End) || at(TokenKind::RParen) || at(TokenKind::Comma)) {
          return fail_at(cur(), fmt::format("named argument {} has no value", ident->name));
        }
        for (const NamedExpr& n : out.named) {
          if (n.name == ident->name) return fail_at(start, fmt::format("duplicate named argument {}", ident->name));
        }
        std::string name = ident->name;
        auto value = parse_expr();
        if (!value) return std::unexpected(std::move(value.error()));
        out.named.push_back({std::move(name), std::move(*value)});
      } else {
        // Positional arguments come first: f(1, a=2) is accepted, f(a=2, 1) is not.
        if (!out.named.empty()) return fail_at(start, "positional argument must not follow a named argument");
        out.args.push_back(std::move(*expr));
      }
      if (!at(TokenKind::Comma)) break;
      advance();
      // f(a,) is an error, although an options bag may end in a comma.
      if (at(TokenKind::End) || at(TokenKind::RParen)) return fail_at(cur(), "trailing comma");
    }
    return out;
  }

 private:
  CmdResult<Expr> parse_expr_inner() {
    // The reference stays valid across advance(), which moves only pos_ and leaves tokens_ alone.
    const Token& token = cur();
    switch (token.kind) {
      case TokenKind::End:
        return fail_at(token, "unexpected end of input");
      case TokenKind::Number: {
        Expr e{NumberLit{token.value, token.text}};
        advance();
        return e;
      }
      case TokenKind::Str: {
        // depth_ already includes this expression, so an interpolation in the string continues the
        // count instead of starting at zero.
        auto lit = parse_parts(token.parts, depth_, resolver_);
        if (!lit) return std::unexpected(std::move(lit.error()));
        advance();
        return Expr{std::move(*lit)};
      }
      case TokenKind::LParen: {
        advance();
        auto inner = parse_expr();
        if (!inner) return inner;
        if (!at(TokenKind::RParen)) return fail_at(cur(), "expected ')'");
        advance();
        // Parentheses leave no node of their own: (x) gives the same tree as x.
        return inner;
      }
      case TokenKind::LBrace:
        // A bag parses wherever an expression may stand; the phrase and array parsers then check
        // that it comes last.
        return parse_options_bag();
      case TokenKind::Ident:
        return parse_name();
      default:
        return fail_at(token, fmt::format("unexpected token {}", token.text));
    }
  }

  // Reads a plain name, a call or a namespaced call. ime.toggle() arrives as a name, a dot and a
  // name, and is joined into the one call name ime.toggle. Without parentheses x is an identifier,
  // but ime.toggle is an error.
  CmdResult<Expr> parse_name() {
    // Saved because the missing parentheses are noticed only after the name, while the error
    // points to its start.
    const size_t first = cur().offset;
    std::string name = cur().text;
    bool dotted = false;
    advance();
    if (at(TokenKind::Dot)) {
      advance();
      if (!at(TokenKind::Ident)) return fail_at(cur(), "expected identifier after '.'");
      name += '.';
      name += cur().text;
      dotted = true;
      advance();
      if (at(TokenKind::Dot)) return fail_at(cur(), "function name may have at most one '.'");
    }
    if (at(TokenKind::LParen)) {
      advance();
      auto args = parse_call_args();
      if (!args) return std::unexpected(std::move(args.error()));
      if (!at(TokenKind::RParen)) return fail_at(cur(), fmt::format("expected ')' to close call to {}", name));
      advance();
      return Expr{CallExpr{std::move(name), std::move(args->args), std::move(args->named)}};
    }
    if (dotted) return parse_error(first + base_, fmt::format("namespaced function {} must be called with ()", name));
    return Expr{IdentExpr{std::move(name)}};
  }

  // Reads {key: value, ...} with literal values only, so modifiers are known without evaluating
  // anything. {} is accepted, and so is a comma before the closing brace: after a comma the loop
  // starts again and finds the brace.
  CmdResult<Expr> parse_options_bag() {
    // Taken with base_ already added, as it is printed inside a message and does not pass through
    // fail_at.
    const size_t open = cur().offset + base_;
    advance();
    ObjectExpr bag;
    for (;;) {
      if (at(TokenKind::RBrace)) {
        advance();
        break;
      }
      if (!at(TokenKind::Ident)) return fail_at(cur(), fmt::format("expected key identifier in options bag (got {})", cur().text));
      std::string key = cur().text;
      advance();
      if (!at(TokenKind::Colon)) return fail_at(cur(), fmt::format("expected ':' after key {}", key));
      advance();
      const Token& value = cur();
      CmdValue v;
      switch (value.kind) {
        case TokenKind::Ident: {
          const std::string word = value.text;
          advance();
          // Looked at after the word so that f(x) and a.b get their own messages, not a complaint
          // about a missing brace.
          if (at(TokenKind::LParen)) return fail_at(cur(), "call not allowed as modifier value");
          if (at(TokenKind::Dot)) return fail_at(cur(), "namespaced ident not allowed as modifier value");
          // Only the exact words true and false are booleans; another bare word, such as exact,
          // becomes a symbol, which differs from the string "exact".
          v = word == "true" ? CmdValue::boolean(true) : word == "false" ? CmdValue::boolean(false) : CmdValue::sym(word);
          break;
        }
        case TokenKind::Number:
          v = CmdValue::num(value.value);
          advance();
          break;
        case TokenKind::Str: {
          // An empty literal has no parts, so the loop does not run and the value is the empty
          // string.
          std::string joined;
          for (const RawPart& part : value.parts) {
            if (part.kind == RawPart::Kind::Interp) return fail_at(value, "interpolation not allowed in modifier value");
            joined += part.text;
          }
          v = CmdValue::str(std::move(joined));
          advance();
          break;
        }
        default:
          return fail_at(value, fmt::format(
                                    "expected literal value (string/number/true/false/ident) in options bag, got {}",
                                    value.text));
      }
      bag.pairs.emplace_back(std::move(key), std::move(v));
      if (at(TokenKind::Comma)) {
        advance();
        continue;
      }
      if (at(TokenKind::RBrace)) {
        advance();
        break;
      }
      return fail_at(cur(), fmt::format("expected '}}' to close options bag (opened at offset {})", open));
    }
    return Expr{std::move(bag)};
  }

  std::vector<Token> tokens_;
  // Index of the current token; always within tokens_.
  size_t pos_ = 0;
  // Where the tokenized piece begins in the text around it.
  size_t base_ = 0;
  // Expressions open at this point, including those of the parsers that led to this one.
  size_t depth_ = 0;
  DirResolver resolver_;
};

// One interpolation: exactly one expression.
CmdResult<Expr> parse_interp(std::string_view source, size_t base, size_t depth, DirResolver resolver) {
  // An empty {} gives only the End token, which parse_expr reports as unexpected end of input.
  auto tokens = tokenize(source, resolver);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  Parser p(std::move(*tokens), base, depth, resolver);
  auto expr = p.parse_expr();
  if (!expr) return expr;
  // parse_expr stops after one expression, so {a b} has to be refused here.
  if (!p.at(TokenKind::End)) return p.fail_at(p.cur(), fmt::format("unexpected token {} in interpolation", p.cur().text));
  return expr;
}

// Turns the lexer's parts into tree parts in the same order: text runs are copied, as their
// escapes are already resolved, and interpolation sources are parsed. Both string tokens and whole
// templates come through here.
CmdResult<StringLit> parse_parts(const std::vector<RawPart>& parts, size_t depth, DirResolver resolver) {
  StringLit lit;
  for (const RawPart& part : parts) {
    if (part.kind == RawPart::Kind::Text) {
      lit.parts.push_back({StrPart::Kind::Text, part.text, {}});
      continue;
    }
    // The part's offset is that of the brace; its source begins one byte later.
    auto expr = parse_interp(part.text, part.offset + 1, depth, resolver);
    if (!expr) return std::unexpected(std::move(expr.error()));
    StrPart p{StrPart::Kind::Interp, {}, {}};
    p.interp.push_back(std::move(*expr));
    lit.parts.push_back(std::move(p));
  }
  return lit;
}

// From after an opening quote, the position of its closing quote (a backslash skips one
// character); nothing when the text ends first.
std::optional<size_t> skip_quoted(std::string_view text, size_t i) {
  // Called with i on the opening quote itself, which decides the quote that closes: in "it's" the
  // apostrophe is plain text.
  const char quote = text[i];
  for (++i; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      i += char_length_parser(text, i + 1);
    } else if (text[i] == quote) {
      return i;
    }
  }
  return std::nullopt;
}

// Matches parentheses on raw text, before tokens exist. The count starts at 1 for the one at
// paren, so in $CC(f(a), ")") the inner pair takes it to 2 and back, the quoted one is skipped,
// and the last brings it to 0.
std::optional<size_t> find_closing_paren(std::string_view text, size_t paren) {
  int depth = 1;
  for (size_t i = paren + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      const auto end = skip_quoted(text, i);
      // With a quote left open, no later parenthesis can be told apart from quoted text, so the
      // search gives up.
      if (!end) return std::nullopt;
      i = *end;
    } else if (c == '\\') {
      // Outside quotes too a backslash hides the next character, so \) does not close.
      if (i + 1 < text.size()) i += char_length_parser(text, i + 1);
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return i;
    }
  }
  return std::nullopt;
}

// The span between a marker's parentheses. inner is a view, so the text it was cut from must
// outlive it.
struct Bracketed {
  size_t close = 0;
  std::string_view inner;
};

// Checks that the marker's call takes up the rest of the text; only blanks may follow the closing
// parenthesis. For $CC(a) paren is 3 and close is 5, so inner starts at 4 and has 5 - 3 - 1 = 1
// byte.
CmdResult<Bracketed> bracketed(std::string_view text, std::string_view marker, size_t marker_at, size_t paren) {
  if (paren >= text.size() || text[paren] != '(') return parse_error(marker_at, fmt::format("expected '(' after {}", marker));
  const auto close = find_closing_paren(text, paren);
  if (!close) return parse_error(paren, "unclosed '('");
  if (!trim(text.substr(*close + 1)).empty()) {
    return parse_error(*close + 1, fmt::format("unexpected text after {}(...)", marker));
  }
  return Bracketed{*close, text.substr(paren + 1, *close - paren - 1)};
}

// Parses one $CC or $CC1 call as an argument list and then sorts it: the first argument is what is
// displayed, the following ones are actions, and an options bag at the end adds modifiers.
// $CC("x", ime.toggle(), {nav: true}) gives display "x", one action and the pair nav.
CmdResult<CommandPhrase> parse_command_phrase(std::string_view text, std::string_view marker, size_t marker_at,
                                              size_t paren, DirResolver resolver) {
  auto range = bracketed(text, marker, marker_at, paren);
  if (!range) return std::unexpected(std::move(range.error()));
  auto tokens = tokenize(range->inner, resolver);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  Parser p(std::move(*tokens), paren + 1, 0, resolver);
  const Token first = p.cur();
  auto args = p.parse_call_args();
  if (!args) return std::unexpected(std::move(args.error()));
  // parse_call_args also serves function calls and so accepts names; at the top level of a phrase
  // they are refused. Those inside an action's own call are part of that call and are not seen
  // here.
  if (!args->named.empty()) {
    return p.fail_at(first, "named arguments are only allowed in function calls (use the {k: v} options bag here)");
  }
  if (!p.at(TokenKind::End)) return p.fail_at(p.cur(), fmt::format("unexpected token {}", p.cur().text));
  Modifiers modifiers = default_modifiers(marker);
  std::vector<Expr>& list = args->args;
  for (size_t i = 0; i < list.size(); ++i) {
    if (!std::holds_alternative<ObjectExpr>(list[i].node)) continue;
    // The bag must be the last argument. The reported position is i + 1, so the first argument
    // counts as 1.
    if (i + 1 != list.size()) {
      return parse_error(paren, fmt::format("{}: options bag must be the last argument (found at arg {})", marker, i + 1));
    }
    for (auto& pair : std::get<ObjectExpr>(list[i].node).pairs) modifiers.push_back(std::move(pair));
    // Taken out so that the bag is not left as an action; it was the last item, so the loop ends
    // here.
    list.pop_back();
  }
  // Tested after the bag is gone, so that $CC({nav: true}) fails just as $CC() does.
  if (list.empty()) return parse_error(marker_at, fmt::format("{} requires a display expression", marker));
  CommandPhrase phrase{std::move(list.front()), {}, std::move(modifiers)};
  for (size_t i = 1; i < list.size(); ++i) phrase.actions.push_back(std::move(list[i]));
  return phrase;
}

// One argument of an array, blanks around it included, with its position in the whole text. The
// text is a view into that source.
struct Element {
  std::string_view text;
  size_t offset = 0;
};

// Cuts at commas outside quotes and brackets, leaving each piece as source because a piece may be
// a $CC call, which the tokenizer cannot read. "g", f(a, b), "c" gives three pieces: the comma
// within f( ) has depth 1 and does not count.
CmdResult<std::vector<Element>> split_array_args(std::string_view inner, size_t offset) {
  std::vector<Element> out;
  // Blank input has no pieces, not one empty piece; the caller then reports the missing group
  // name.
  if (trim(inner).empty()) return out;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (c == '"' || c == '\'') {
      const auto end = skip_quoted(inner, i);
      if (!end) return parse_error(offset, "unclosed string in array args");
      i = *end;
    } else if (c == '\\') {
      if (i + 1 < inner.size()) i += char_length_parser(inner, i + 1);
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      --depth;
    } else if (c == ',' && depth == 0) {
      out.push_back({inner.substr(start, i - start), offset + start});
      start = i + 1;
    }
  }
  if (depth != 0) return parse_error(offset, "unbalanced brackets in array args");
  // The last piece has no comma after it. After a trailing comma it is empty, and parsing it fails
  // with unexpected end of input.
  out.push_back({inner.substr(start), offset + start});
  return out;
}

bool starts_with_command_marker(std::string_view element) {
  size_t i = 0;
  while (i < element.size()) {
    const CodePointAt c = code_point_at(element, i);
    if (!is_unicode_space(c.value)) break;
    i += c.length;
  }
  const std::string_view rest = element.substr(i);
  // With the parenthesis in the comparison, other uses of $ fall through to the tokenizer, which
  // rejects the character.
  return rest.starts_with("$CC1(") || rest.starts_with("$CC(");
}

// Parses a nested command by its raw text and other elements as exactly one expression. Whether
// that expression is of a kind an array may hold is left to parse_array_phrase, which also needs
// the bag and the group name to come through here.
CmdResult<Expr> parse_array_element(const Element& element, DirResolver resolver) {
  if (starts_with_command_marker(element.text)) {
    const auto marker = find_array_marker(element.text);
    if (!marker) return parse_error(element.offset, "element $CC parse failed");
    const std::string_view rest = trim(element.text);
    // The distance from the element's start to its first character that is not blank; this works
    // because trim gives a view into the same characters.
    const size_t expected_at = static_cast<size_t>(rest.data() - element.text.data());
    // The marker found must be the one the element begins with, not one further on.
    if (!is_marker_kind(marker->marker, "$CC", "$CC1") || marker->dollar != expected_at) {
      return parse_error(element.offset, "element starts with $CC marker but parse failed");
    }
    auto phrase = parse_command_phrase(element.text, marker->marker, marker->dollar, marker->paren, resolver);
    if (!phrase) return std::unexpected(std::move(phrase.error()));
    return Expr{CommandExpr{std::move(*phrase)}};
  }
  auto tokens = tokenize(element.text, resolver);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  Parser p(std::move(*tokens), element.offset, 0, resolver);
  auto expr = p.parse_expr();
  if (!expr) return expr;
  if (!p.at(TokenKind::End)) return p.fail_at(p.cur(), fmt::format("unexpected token {} in array element", p.cur().text));
  return expr;
}

bool has_interp(const StringLit& lit) {
  for (const StrPart& part : lit.parts) {
    if (part.kind == StrPart::Kind::Interp) return true;
  }
  return false;
}

// An Interp part has empty text and would vanish silently, so callers test has_interp first.
std::string joined_text(const StringLit& lit) {
  std::string out;
  for (const StrPart& part : lit.parts) out += part.text;
  return out;
}

// Builds a group from $SS or $AA in a fixed order: split, parse, take off the options bag, take
// off the group name, expand the characters of $AA, and check what remains. Each step relies on
// the one before, as the counts and element numbers in the messages leave out the bag and the
// name.
CmdResult<ArrayProgram> parse_array_phrase(std::string_view text, std::string_view marker, size_t marker_at,
                                           size_t paren, DirResolver resolver) {
  auto range = bracketed(text, marker, marker_at, paren);
  if (!range) return std::unexpected(std::move(range.error()));
  auto pieces = split_array_args(range->inner, paren + 1);
  if (!pieces) return std::unexpected(std::move(pieces.error()));
  std::vector<Expr> elements;
  for (const Element& piece : *pieces) {
    auto element = parse_array_element(piece, resolver);
    if (!element) return std::unexpected(std::move(element.error()));
    elements.push_back(std::move(*element));
  }
  Modifiers modifiers = default_modifiers(marker);
  for (size_t i = 0; i < elements.size(); ++i) {
    if (!std::holds_alternative<ObjectExpr>(elements[i].node)) continue;
    if (i + 1 != elements.size()) {
      return parse_error(paren, fmt::format("{}: options bag must be the last argument (found at arg {})", marker, i + 1));
    }
    // Appended after the marker's defaults, in source order.
    for (auto& pair : std::get<ObjectExpr>(elements[i].node).pairs) modifiers.push_back(std::move(pair));
    // Must go before the count below, so that $AA("g", "ab", {nav: false}) still has exactly one
    // chars string.
    elements.pop_back();
  }
  if (elements.empty()) return parse_error(marker_at, fmt::format("{} requires a group name (first argument)", marker));
  // The name has to be known at parse time, so it must be a literal, and one without
  // interpolation.
  const auto* group = std::get_if<StringLit>(&elements.front().node);
  if (!group) {
    return parse_error(paren, fmt::format("{}: first argument must be a string literal (group name), got {}", marker,
                                          debug_expr(elements.front())));
  }
  if (has_interp(*group)) return parse_error(0, "interpolation not allowed in group name");
  ArrayProgram out{joined_text(*group), {}, std::move(modifiers)};
  // From here on elements holds only the group's members. For $SS the list may now be empty, which
  // is accepted.
  elements.erase(elements.begin());
  if (marker == "$AA") {
    if (elements.size() != 1) {
      return parse_error(paren, fmt::format("{} expects exactly one chars string after the group name, got {}", marker,
                                            elements.size()));
    }
    const auto* chars = std::get_if<StringLit>(&elements.front().node);
    if (!chars) {
      return parse_error(paren, fmt::format("{}: chars argument must be a literal string, got {}", marker,
                                            debug_expr(elements.front())));
    }
    if (has_interp(*chars)) return parse_error(paren, fmt::format("{}: chars string must not contain interpolation", marker));
    // Copied out before clear() destroys the literal it comes from.
    const std::string all = joined_text(*chars);
    if (all.empty()) return parse_error(paren, fmt::format("{}: chars string must not be empty", marker));
    elements.clear();
    // Each code point becomes an element: "ab汉" gives a, b and 汉. A combining mark therefore
    // stands as an element of its own.
    for (const char32_t c : decode_utf8(all)) {
      std::string one;
      append_utf8(one, c);
      elements.push_back(text_expr(std::move(one)));
    }
  }
  for (size_t i = 0; i < elements.size(); ++i) {
    const Expr& e = elements[i];
    if (std::holds_alternative<StringLit>(e.node)) continue;
    if (const auto* command = std::get_if<CommandExpr>(&e.node)) {
      // The defaults of the nested marker are in this list too, so a $CC1 element is refused even
      // without a bag of its own.
      for (const auto& [key, value] : command->phrase->modifiers) {
        if (key == "prefix") {
          return parse_error(paren, fmt::format("{} element {}: nested $CC must not set 'prefix' modifier (group "
                                                "prefix is controlled by {})",
                                                marker, i + 1, marker));
        }
      }
      continue;
    }
    // The bag is already gone, so what ends here is a bare name, a number or a call; the number
    // shown starts at 1 after the group name.
    return parse_error(paren, fmt::format("{} element {}: must be string literal or $CC(...), got {}", marker, i + 1,
                                          debug_expr(e)));
  }
  out.elements = std::move(elements);
  return out;
}

// Scans the whole text much as the lexer scans the inside of a string literal, but quotes are
// ordinary characters here outside braces, and the end of the text ends the run. In Hi {name}! the
// parts are the text "Hi ", the source name and the text "!".
CmdResult<Program> parse_template(std::string_view text, DirResolver resolver) {
  std::vector<RawPart> parts;
  std::string run;
  size_t run_offset = 0;
  // Stores the collected text, if there is some, so that parts stay in source order around an
  // interpolation.
  auto flush = [&] {
    if (!run.empty()) parts.push_back({RawPart::Kind::Text, run_offset, std::move(run)});
    run.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '$') {
      // Tried before the brace test, so that the { of ${char} belongs to the variable and does not
      // open an interpolation.
      auto expansion = expand_dir_variable(text, i, resolver);
      if (!expansion) return std::unexpected(std::move(expansion.error()));
      if (*expansion) {
        run += (*expansion)->text;
        i = (*expansion)->end;
        continue;
      }
    } else if (c == '\\' && i + 1 < text.size()) {
      const CodePointAt next = code_point_at(text, i + 1);
      push_escape(next.value, run);
      i += 1 + next.length;
      continue;
    } else if (c == '{') {
      flush();
      const auto close = find_closing_brace(text, i + 1);
      if (!close) return parse_error(i, "unclosed '{'");
      parts.push_back({RawPart::Kind::Interp, i, std::string(text.substr(i + 1, *close - i - 1))});
      i = *close + 1;
      // The next text run can only begin after this closing brace.
      run_offset = i;
      continue;
    } else if (c == '}') {
      return parse_error(i, "unmatched '}'");
    }
    const size_t n = char_length_parser(text, i);
    run.append(text.substr(i, n));
    i += n;
  }
  // Text after the last interpolation is still waiting in the run.
  flush();
  // Depth starts at 0, since a template stands inside no other expression.
  auto lit = parse_parts(parts, 0, resolver);
  if (!lit) return std::unexpected(std::move(lit.error()));
  return Program{TemplateProgram{std::move(*lit)}};
}

// Decides between template and plain text: true at the first brace that is neither escaped nor
// part of ${. So a{b} is a template, while ${char} alone and a}b are plain.
bool has_template_brace(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '$' && i + 1 < text.size() && (text[i + 1] == '{' || text[i + 1] == '$')) {
      ++i;
    } else if (c == '\\') {
      if (i + 1 < text.size()) i += char_length_parser(text, i + 1);
    } else if (c == '{') {
      return true;
    }
  }
  return false;
}

}  // namespace

// Finds the first marker outside quotes that is not escaped; \$CC(a) has none. A quote that is
// never closed also ends the search with nothing, so in don't $CC(a) the apostrophe hides the
// marker and the text counts as plain.
std::optional<ArrayMarker> find_array_marker(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      const auto end = skip_quoted(text, i);
      if (!end) return std::nullopt;
      i = *end;
    } else if (c == '\\') {
      if (i + 1 < text.size()) i += char_length_parser(text, i + 1);
    } else if (c == '$') {
      for (const std::string_view marker : {"$CC1", "$CC", "$SS", "$AA"}) {
        // The parenthesis must follow at once, so $CC does not match in $CC1( and a marker's name
        // alone in running text is no marker.
        if (text.substr(i).starts_with(marker) && i + marker.size() < text.size() && text[i + marker.size()] == '(') {
          return ArrayMarker{marker, i, i + marker.size()};
        }
      }
    }
  }
  return std::nullopt;
}

// The order of the tests matters: a marker call may hold braces for its options or interpolations,
// so markers are looked for before template braces.
CmdResult<Program> parse_program(std::string_view text, DirResolver resolver) {
  if (const auto marker = find_array_marker(text)) {
    // Blanks may stand before the marker, but say $CC(a) is an error and does not fall back to
    // plain text.
    if (!trim(text.substr(0, marker->dollar)).empty()) {
      return parse_error(0, fmt::format("unexpected text before {}", marker->marker));
    }
    if (is_marker_kind(marker->marker, "$CC", "$CC1")) {
      auto phrase = parse_command_phrase(text, marker->marker, marker->dollar, marker->paren, resolver);
      if (!phrase) return std::unexpected(std::move(phrase.error()));
      return Program{CommandProgram{std::move(*phrase)}};
    }
    auto array = parse_array_phrase(text, marker->marker, marker->dollar, marker->paren, resolver);
    if (!array) return std::unexpected(std::move(array.error()));
    return Program{std::move(*array)};
  }
  if (has_template_brace(text)) return parse_template(text, resolver);
  // Plain text is kept byte for byte, with backslashes and ${name} as written.
  return Program{PlainProgram{std::string(text)}};
}

}  // namespace kavelune::cmdbar
