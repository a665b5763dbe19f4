// kavelune/quick/program_testing.h: a small stand-in for the command bar in tests.
//
//   {body}                 an expression           cmd{body};opt=v;...  a command phrase
//   $AA(display|a|!b|)...  an array phrase (!: the element has actions)
//   anything else          plain text ("\" escapes dropped); "{bad" does not parse
// Bodies: code, h<N> (history), host, rev, empty, kind (of the quick value), err, act:<text> (with
// actions), '<text>'.
#pragma once

#include <string>
#include <string_view>

#include "kavelune/quick/program.h"

namespace kavelune::quick::fakes {

// Reads items as long as a ';' stands in front: ";a=true;b=2" gives a the bool true and b the
// number 2.
inline std::vector<ProgramOption> parse_options(std::string_view rest) {
  std::vector<ProgramOption> options;
  while (!rest.empty() && rest.front() == ';') {
    rest.remove_prefix(1);
    // The last item has no further ';', so npos is clamped to the size to keep remove_prefix in
    // range.
    const size_t end = std::min(rest.find(';'), rest.size());
    const std::string_view item = rest.substr(0, end);
    rest.remove_prefix(end);
    const size_t eq = item.find('=');
    ProgramOption o{std::string(item.substr(0, eq)), true};
    const std::string_view v = item.substr(eq + 1);
    if (v == "true" || v == "false") {
      o.value = v == "true";
    } else if (v.size() >= 2 && v.front() == '"') {
      // Drops the quotes at both ends. Items are split at ';' first, so a quoted value cannot
      // contain one.
      o.value = std::string(v.substr(1, v.size() - 2));
    } else {
      o.value = std::stod(std::string(v));
    }
    options.push_back(std::move(o));
  }
  return options;
}

// The order of the tests matters: "host" has to come before the 'h' branch, which would pass "ost"
// to stoll and throw.
inline Result<ProgramValue> eval_body(std::string_view body, const PhraseEvalContext& ctx) {
  if (body == "code") return ProgramValue{ctx.typed_code()};
  if (body == "host") return ProgramValue{ctx.host_text("ignored")};
  // "h2" asks for history entry 2, the second most recent.
  if (body.size() >= 2 && body[0] == 'h') return ProgramValue{ctx.history_entry(std::stoll(std::string(body.substr(1))))};
  if (body == "rev") return ProgramValue{ctx.reverse_lookup("字", "T")};
  if (body == "empty") return ProgramValue{};
  if (body == "kind") return ProgramValue{ctx.value ? std::string(quick_kind_name(kind_of(*ctx.value))) : "none"};
  if (body == "err") return fail("boom");
  if (body.starts_with("act:")) return ProgramValue{std::string(body.substr(4)), true};
  if (body.size() >= 2 && body.front() == '\'') return ProgramValue{std::string(body.substr(1, body.size() - 2))};
  return fail("unknown: {}", body);
}

inline ProgramOps fake_program_ops() {
  ProgramOps ops;
  ops.has_array_marker = [](std::string_view text) { return text.find("$AA(") != std::string_view::npos; };
  ops.parse = [](std::string_view text) -> Result<ParsedProgram> {
    // Tested before the other forms, so "{bad" anywhere in the text makes the parse fail.
    if (text.find("{bad") != std::string_view::npos) return fail("parse error");
    ParsedProgram p;
    if (text.starts_with("$AA(")) {
      const size_t close = text.find(')');
      p.kind = ProgramKind::array;
      // 4 is the length of "$AA(". For "$AA(d|a|!b)" the closing parenthesis is at 10, so the body
      // is the 6 characters "d|a|!b".
      const std::string body(text.substr(4, close - 4));
      p.text = body.substr(0, body.find('|'));
      // The tree keeps the whole body, display text included; evaluate_source skips that part
      // again when it lists the elements.
      p.tree = std::make_shared<std::string>(body);
      p.options = parse_options(text.substr(close + 1));
      return p;
    }
    const bool command = text.starts_with("cmd{");
    if (command || text.starts_with("{")) {
      const size_t open = text.find('{');
      const size_t close = text.find('}');
      p.kind = command ? ProgramKind::command : ProgramKind::expression;
      // For "cmd{code};x=true" the braces are at 3 and 8, which leaves the 4 characters "code".
      p.tree = std::make_shared<std::string>(text.substr(open + 1, close - open - 1));
      p.options = parse_options(text.substr(close + 1));
      return p;
    }
    for (char c : text) {
      if (c != '\\') p.text += c;
    }
    return p;
  };
  ops.evaluate = [](const ParsedProgram& p, const PhraseEvalContext& ctx) -> Result<ProgramValue> {
    if (p.kind == ProgramKind::array) return fail("array phrase");
    if (p.kind == ProgramKind::text) return ProgramValue{p.text};
    // The tree has no type of its own, so this cast relies on the parse function above having
    // stored a std::string. A program parsed by another table must not be passed in.
    return eval_body(*std::static_pointer_cast<const std::string>(p.tree), ctx);
  };
  // parse and evaluate are captured by copy, because ops is a local that is returned and
  // references into it would dangle.
  ops.evaluate_source = [parse = ops.parse, evaluate = ops.evaluate](
                            std::string_view text, const PhraseEvalContext& ctx) -> Result<ProgramResult> {
    auto p = parse(text);
    if (!p) return fail(p.error());
    if (p->kind != ProgramKind::array) {
      auto v = evaluate(*p, ctx);
      if (!v) return fail(v.error());
      return ProgramResult(std::move(*v));
    }
    ProgramArray array{p->text, {}};
    std::string_view rest = *std::static_pointer_cast<const std::string>(p->tree);
    // Drops the display text, so rest is either empty or starts at a '|'.
    rest.remove_prefix(std::min(rest.find('|'), rest.size()));
    while (!rest.empty()) {
      // Each round begins on a '|', so an empty element is kept: "d|a|" gives "a" and "".
      rest.remove_prefix(1);
      const size_t end = std::min(rest.find('|'), rest.size());
      std::string_view item = rest.substr(0, end);
      rest.remove_prefix(end);
      // The '!' only marks the element as having actions and is not part of its text.
      const bool actions = !item.empty() && item.front() == '!';
      if (actions) item.remove_prefix(1);
      array.elements.push_back({std::string(item), actions});
    }
    return ProgramResult(std::move(array));
  };
  return ops;
}

}  // namespace kavelune::quick::fakes
