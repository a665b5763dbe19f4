/*
 * Renders syntax trees as fixed text and builds literal text nodes. debug_expr visits the node
 * with Renderer, whose overloads call debug_expr and debug_phrase again for nested nodes, so the
 * text follows the tree from the outside in. The lists go through one helper, which keeps source
 * order and repeated keys.
 */
#include "kavelune/cmdbar/parser/ast.h"

namespace kavelune::cmdbar {
namespace {

template <typename List, typename Render>
std::string list(const List& items, Render render) {
  std::string out = "[";
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ", ";
    first = false;
    out += render(item);
  }
  return out + "]";
}

std::string pairs(const Modifiers& modifiers) {
  return list(modifiers, [](const auto& p) { return "(" + debug_text(p.first) + ", " + debug_value(p.second) + ")"; });
}

// One overload per alternative of Expr::node: std::visit does not compile when one is missing, so
// a new node kind needs its rendering here.
struct Renderer {
  std::string operator()(const StringLit& s) const {
    return "StringLit(" + list(s.parts, [](const StrPart& p) {
             // front() relies on an Interp part holding its one expression.
             return p.kind == StrPart::Kind::Text ? "Text(" + debug_text(p.text) + ")"
                                                  : "Interp(" + debug_expr(p.interp.front()) + ")";
           }) + ")";
  }
  std::string operator()(const NumberLit& n) const {
    return "Number { value: " + debug_number(n.value) + ", raw: " + debug_text(n.raw) + " }";
  }
  std::string operator()(const IdentExpr& i) const { return "Ident(" + debug_text(i.name) + ")"; }
  std::string operator()(const CallExpr& c) const {
    return "Call { name: " + debug_text(c.name) + ", args: " + list(c.args, debug_expr) + ", named: " +
           list(c.named, [](const NamedExpr& n) { return "(" + debug_text(n.name) + ", " + debug_expr(n.value) + ")"; }) +
           " }";
  }
  std::string operator()(const ObjectExpr& o) const { return "Object(" + pairs(o.pairs) + ")"; }
  std::string operator()(const CommandExpr& c) const { return "Command(" + debug_phrase(*c.phrase) + ")"; }
};

}  // namespace

// The text is taken literally, with no escapes or braces read. An empty text still gives one empty
// Text part, where the lexer's '' gives no parts.
Expr text_expr(std::string text) {
  StringLit lit;
  lit.parts.push_back({StrPart::Kind::Text, std::move(text), {}});
  return Expr{std::move(lit)};
}

std::string debug_expr(const Expr& expr) { return std::visit(Renderer{}, expr.node); }

std::string debug_modifiers(const Modifiers& modifiers) { return "Modifiers(" + pairs(modifiers) + ")"; }

std::string debug_phrase(const CommandPhrase& phrase) {
  return "CommandPhrase { display: " + debug_expr(phrase.display) + ", actions: " + list(phrase.actions, debug_expr) +
         ", modifiers: " + debug_modifiers(phrase.modifiers) + " }";
}

}  // namespace kavelune::cmdbar
