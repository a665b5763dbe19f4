#include "kavelune/cmdbar/parser/parser.h"

#include <gtest/gtest.h>

namespace kavelune::cmdbar {
namespace {

std::optional<std::string> fake_dirs_parser_test(std::string_view name) {
  if (name == "APP_DIR") return std::string("D:\\app");
  return std::nullopt;
}

// The program in a compact form: "Plain(...)", "Template(StringLit(...))", "Command(...)",
// "Array(group, [elements], Modifiers(...))", or the error text.
std::string shape_parser_test(std::string_view text) {
  auto program = parse_program(text, fake_dirs_parser_test);
  if (!program) return program.error().text();
  struct Visitor {
    std::string operator()(const PlainProgram& p) const { return "Plain(" + debug_text(p.text) + ")"; }
    std::string operator()(const TemplateProgram& t) const { return "Template(" + debug_expr(Expr{t.body}) + ")"; }
    std::string operator()(const CommandProgram& c) const { return debug_phrase(c.phrase); }
    std::string operator()(const ArrayProgram& a) const {
      std::string elements;
      for (const Expr& e : a.elements) elements += (elements.empty() ? "" : ", ") + debug_expr(e);
      return "Array(" + debug_text(a.group) + ", [" + elements + "], " + debug_modifiers(a.modifiers) + ")";
    }
  };
  return std::visit(Visitor{}, *program);
}

TEST(ParseProgram, ChoosesTheForm) {
  struct Case {
    std::string_view text, want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"hello", R"(Plain("hello"))"},
           {"a\\{b", R"(Plain("a\\{b"))"},
           {"${APP_DIR}", R"(Plain("${APP_DIR}"))"},
           {"'$SS(x)'", R"(Plain("'$SS(x)'"))"},
           {"x ${APP_DIR} {code}", R"(Template(StringLit([Text("x D:\\app "), Interp(Ident("code"))])))"},
           {"{code}", R"(Template(StringLit([Interp(Ident("code"))])))"},
           {"a\\{{b}\\}", R"(Template(StringLit([Text("a{"), Interp(Ident("b")), Text("}")])))"},
           {"{f (x)}", R"(Template(StringLit([Interp(Call { name: "f", args: [Ident("x")], named: [] })])))"},
           {"{ime . toggle()}", R"(Template(StringLit([Interp(Call { name: "ime.toggle", args: [], named: [] })])))"},
           {"{f((x))}", R"(Template(StringLit([Interp(Call { name: "f", args: [Ident("x")], named: [] })])))"},
           {"{f(x, k=1)}",
            R"(Template(StringLit([Interp(Call { name: "f", args: [Ident("x")], named: [("k", Number { value: 1.0, raw: "1" })] })])))"},
           {"{'a{b}'}", R"(Template(StringLit([Interp(StringLit([Text("a"), Interp(Ident("b"))]))])))"},
       }) {
    EXPECT_EQ(shape_parser_test(c.text), c.want) << c.text;
  }
}

TEST(ParseProgram, ReadsCommandPhrases) {
  struct Case {
    std::string_view text, want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"$CC('Show', key.tap('a'), {prefix: false})",
            R"(CommandPhrase { display: StringLit([Text("Show")]), actions: [Call { name: "key.tap", args: [StringLit([Text("a")])], named: [] }], modifiers: Modifiers([("prefix", Bool(false))]) })"},
           {"  $CC1('x')",
            R"(CommandPhrase { display: StringLit([Text("x")]), actions: [], modifiers: Modifiers([("prefix", Bool(true))]) })"},
           {"$CC('x', {a: 1, b: 'y', c: true, d: exact,})",
            R"(CommandPhrase { display: StringLit([Text("x")]), actions: [], modifiers: Modifiers([("a", Num(1.0)), ("b", Str("y")), ("c", Bool(true)), ("d", Sym("exact"))]) })"},
           {"$CC(')', f(\"(\"))",
            R"~(CommandPhrase { display: StringLit([Text(")")]), actions: [Call { name: "f", args: [StringLit([Text("(")])], named: [] }], modifiers: Modifiers([]) })~"},
       }) {
    EXPECT_EQ(shape_parser_test(c.text), c.want) << c.text;
  }
}

TEST(ParseProgram, ReadsArrayPhrases) {
  struct Case {
    std::string_view text, want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"$SS('grp', 'a', 'b', {nav: false})",
            R"(Array("grp", [StringLit([Text("a")]), StringLit([Text("b")])], Modifiers([("prefix", Bool(true)), ("expand", Sym("exact")), ("nav", Bool(true)), ("nav", Bool(false))])))"},
           {"$AA('g', 'xy汉')",
            R"(Array("g", [StringLit([Text("x")]), StringLit([Text("y")]), StringLit([Text("汉")])], Modifiers([("prefix", Bool(true)), ("expand", Sym("exact")), ("nav", Bool(true))])))"},
           {"$SS('g', $CC('a', b()), 'c,d')",
            R"(Array("g", [Command(CommandPhrase { display: StringLit([Text("a")]), actions: [Call { name: "b", args: [], named: [] }], modifiers: Modifiers([]) }), StringLit([Text("c,d")])], Modifiers([("prefix", Bool(true)), ("expand", Sym("exact")), ("nav", Bool(true))])))"},
       }) {
    EXPECT_EQ(shape_parser_test(c.text), c.want) << c.text;
  }
}

TEST(ParseProgram, ReportsErrorsWithTheirOffsets) {
  struct Case {
    std::string_view text, want;
  };
  for (const Case& c : std::initializer_list<Case>{
           // interpolations: offsets count from the '{' + 1
           {"{a b}", "parse error at offset 3: unexpected token b in interpolation"},
           {"{}", "parse error at offset 1: unexpected end of input"},
           {"{ime.toggle}", "parse error at offset 1: namespaced function ime.toggle must be called with ()"},
           {"{a.b.c()}", "parse error at offset 4: function name may have at most one '.'"},
           {"{a.(}", "parse error at offset 3: expected identifier after '.'"},
           {"{f(k=1, x)}", "parse error at offset 8: positional argument must not follow a named argument"},
           {"{f(x,)}", "parse error at offset 5: trailing comma"},
           {"{f(k=)}", "parse error at offset 5: named argument k has no value"},
           {"{f(k=1, k=2)}", "parse error at offset 8: duplicate named argument k"},
           {"{f('a'=1)}", "parse error at offset 3: named argument key must be a bare identifier"},
           {"{f(x}", "parse error at offset 4: expected ')' to close call to f"},
           {"{(x}", "parse error at offset 3: expected ')'"},
           {"{,}", "parse error at offset 1: unexpected token ,"},
           {"ab{c", "parse error at offset 2: unclosed '{'"},
           {"a{b}}c", "parse error at offset 4: unmatched '}'"},
           {"{'x{1.}'}", "parse error at offset 0: invalid number"},
           // command phrases
           {"$CC()", "parse error at offset 0: $CC requires a display expression"},
           {"$CC({k: 1})", "parse error at offset 0: $CC requires a display expression"},
           {"$CC(a, k=1)",
            "parse error at offset 4: named arguments are only allowed in function calls (use the {k: v} options bag here)"},
           {"$CC(a) b", "parse error at offset 6: unexpected text after $CC(...)"},
           {"text $CC(a)", "parse error at offset 0: unexpected text before $CC"},
           {"$CC(a", "parse error at offset 3: unclosed '('"},
           {"$CC({a: 1}, b)", "parse error at offset 3: $CC: options bag must be the last argument (found at arg 1)"},
           {"$CC('x', {a: f()})", "parse error at offset 14: call not allowed as modifier value"},
           {"$CC('x', {a: b.c})", "parse error at offset 14: namespaced ident not allowed as modifier value"},
           {"$CC('x', {a 1})", "parse error at offset 12: expected ':' after key a"},
           {"$CC('x', {a: 'v{y}'})", "parse error at offset 13: interpolation not allowed in modifier value"},
           {"$CC('x', {1: 2})", "parse error at offset 10: expected key identifier in options bag (got 1)"},
           {"$CC('x', {a: ,})", "parse error at offset 13: expected literal value (string/number/true/false/ident) in options bag, got ,"},
           {"$CC('x', {a: 1 b: 2})",
            "parse error at offset 15: expected '}' to close options bag (opened at offset 9)"},
           // array phrases
           {"$AA('g', 'x', 'y')", "parse error at offset 3: $AA expects exactly one chars string after the group name, got 2"},
           {"$AA('g', x)", "parse error at offset 3: $AA: chars argument must be a literal string, got Ident(\"x\")"},
           {"$AA('g', '')", "parse error at offset 3: $AA: chars string must not be empty"},
           {"$AA('g', 'a{b}')", "parse error at offset 3: $AA: chars string must not contain interpolation"},
           {"$SS('g', $CC1('a'))",
            "parse error at offset 3: $SS element 1: nested $CC must not set 'prefix' modifier (group prefix is controlled by $SS)"},
           {"$SS('g', 1)",
            "parse error at offset 3: $SS element 1: must be string literal or $CC(...), got Number { value: 1.0, raw: \"1\" }"},
           {"$SS('g', 'a', {x: 1}, 'b')", "parse error at offset 3: $SS: options bag must be the last argument (found at arg 3)"},
           {"$SS()", "parse error at offset 0: $SS requires a group name (first argument)"},
           {"$SS('g', [)", "parse error at offset 4: unbalanced brackets in array args"},
           {"$SS('g', 'a)", "parse error at offset 3: unclosed '('"},
           {"$SS(g, 'a')", "parse error at offset 3: $SS: first argument must be a string literal (group name), got Ident(\"g\")"},
           {"$SS('g{x}', 'a')", "parse error at offset 0: interpolation not allowed in group name"},
           {"$SS('g', a b)", "parse error at offset 11: unexpected token b in array element"},
           {"$SS('g', $CC(a) x)", "parse error at offset 7: unexpected text after $CC(...)"},
       }) {
    EXPECT_EQ(shape_parser_test(c.text), c.want) << c.text;
  }
}

TEST(ParseProgram, RefusesNestingPastTheLimit) {
  // Nested groups, calls and string interpolations would each grow the stack by one level.
  const std::string groups = "{" + std::string(kMaxNesting + 1, '(') + "x" + std::string(kMaxNesting + 1, ')') + "}";
  const std::string calls = [] {
    std::string s = "{";
    for (size_t i = 0; i <= kMaxNesting; ++i) s += "f(";
    s += std::string(kMaxNesting + 1, ')') + "}";
    return s;
  }();
  std::string strings = "x";
  for (size_t i = 0; i <= kMaxNesting; ++i) strings = "'{" + strings + "}'";
  strings = "{" + strings + "}";
  for (const std::string& text : {groups, calls, strings}) {
    auto program = parse_program(text);
    ASSERT_FALSE(program) << text;
    EXPECT_NE(program.error().message.find("nesting too deep"), std::string::npos) << program.error().text();
  }
  // The limit itself parses.
  const std::string fits = "{" + std::string(kMaxNesting - 1, '(') + "x" + std::string(kMaxNesting - 1, ')') + "}";
  EXPECT_TRUE(parse_program(fits));
}

TEST(FindArrayMarker, SkipsQuotedAndEscapedText) {
  struct Case {
    std::string_view text;
    std::string_view marker;
    size_t dollar;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"$CC1(x)", "$CC1", 0}, {"  $CC(x)", "$CC", 2}, {"'$SS(' $AA(x)", "$AA", 7}, {"\\$CC( $SS(", "$SS", 6}}) {
    const auto m = find_array_marker(c.text);
    ASSERT_TRUE(m) << c.text;
    EXPECT_EQ(m->marker, c.marker) << c.text;
    EXPECT_EQ(m->dollar, c.dollar) << c.text;
    EXPECT_EQ(m->paren, c.dollar + c.marker.size()) << c.text;
  }
  EXPECT_FALSE(find_array_marker("$CC (x)"));
  EXPECT_FALSE(find_array_marker("\"$CC(x)\""));
}

}  // namespace
}  // namespace kavelune::cmdbar
