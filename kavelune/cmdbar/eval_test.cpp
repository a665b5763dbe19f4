#include "kavelune/cmdbar/eval.h"

#include <gtest/gtest.h>

#include "kavelune/cmdbar/cmdbar_testing.h"
#include "kavelune/cmdbar/parser/parser.h"

namespace kavelune::cmdbar {
namespace {

using testing::FakeContext;

// Functions that show what they were given, and one with an effect that counts its runs.
int effect_runs = 0;
CmdResult<std::string> show_args(EvalContext&, Args a) {
  std::string out = "f(";
  for (const std::string& s : a) out += s + ";";
  return out + ")";
}
CmdResult<std::string> show_named(EvalContext&, Args a, NamedArgs n) {
  std::string out = "g(" + std::to_string(a.size());
  for (const NamedArg& p : n) out += ";" + p.name + "=" + p.value;
  return out + ")";
}
CmdResult<std::string> effect(EvalContext&, Args) {
  ++effect_runs;
  return std::string("done");
}
CmdResult<std::string> failing(EvalContext&, Args) { return function_error("bad", "boom"); }

constexpr NamedParam kParams[] = {{"a", ""}, {"b", ""}};

const FunctionRegistry& test_registry() {
  static const FunctionRegistry registry = [] {
    FunctionRegistry r;
    r.add({"code", "", "", "", {}, 0, 1, nullptr, [](EvalContext& c, Args) -> CmdResult<std::string> {
             return c.input_code();
           }, 0, true, false, false});
    r.add({"f", "", "", "", {}, 0, kUnbounded, nullptr, show_args, 0, true, true, false});
    r.add({"one", "", "", "", {}, 1, 1, nullptr, show_args, 0, true, true, false});
    r.add({"g", "", "", "", kParams, 0, 2, show_named, show_args, 0, true, true, false});
    r.add({"h", "", "", "", kParams, 0, 2, nullptr, show_args, 0, true, true, false});
    r.add({"y", "", "", "", {}, 0, 1, nullptr, effect, 0, false, false, false});
    r.add({"key.tap", "", "", "", {}, 1, 1, nullptr, effect, 0, false, false, false});
    r.add({"bad", "", "", "", {}, 0, 0, nullptr, failing, 0, true, true, false});
    return r;
  }();
  return registry;
}

std::string text_of(std::string_view source, EvalMode mode = EvalMode::Display) {
  FakeContext context;
  context.code = "=1+2";
  auto out = evaluate_source(source, context, test_registry(), mode);
  if (!out) return "error: " + out.error().text();
  if (const auto* single = std::get_if<EvalOutput>(&*out)) return single->text;
  std::string items;
  for (const ArrayItem& item : std::get<ArrayOutput>(*out).items) items += "[" + item.text + "]";
  return items;
}

TEST(Evaluate, GivesTextOrTheFirstError) {
  struct Case {
    std::string_view source, want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"hello", "hello"},
           {"{code}", "=1+2"},
           {"{code()}", "=1+2"},
           {"{1.50}/{007}/{-3}", "1.50/007/-3"},
           {"a{f('x', 2, code)}b", "af(x;2;=1+2;)b"},
           {"{f(g(a=1), g(1, b='z', a=code))}", "f(g(0;a=1);g(1;b=z;a==1+2);)"},
           {"{x}", "error: unknown function x"},
           {"{Code}", "error: unknown function Code"},
           {"{one()}", "error: function one called with 0 args (min=1, max=1)"},
           {"{one(1, 2)}", "error: function one called with 2 args (min=1, max=1)"},
           {"{f(k=1)}", "error: f: 函数不接受具名参数，收到 k"},
           {"{g(c=1)}", "error: g: 未知具名参数 c（支持: a / b）"},
           {"{h(a=1)}", "error: h: 函数登记了具名参数但未提供求值入口"},
           {"{nope({a: 1})}", R"(error: eval: unsupported expression Object([("a", Num(1.0))]))"},
           {"{f(bad(), x())}", "error: bad: boom"},
           {"{type('a')}", "error: unknown function type"},
           {"$SS('g', 'a{bad()}')", "error: $SS element: #1: bad: boom"},
           {"$SS('g', 'a', $CC('b{code}', y()))", "[a][b=1+2]"},
           {"{f(", "error: parse error at offset 0: unclosed '{'"},
       }) {
    EXPECT_EQ(text_of(c.source), c.want) << c.source;
  }
  FakeContext context;
  FunctionRegistry unbounded;
  unbounded.add({"u", "", "", "", {}, 2, kUnbounded, nullptr, show_args, 0, true, true, false});
  auto out = evaluate_source("{u()}", context, unbounded);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().text(), "function u called with 0 args (min=2, max=-1)");
}

TEST(Evaluate, CommandPhrasesKeepTheirActionsUnevaluated) {
  FakeContext context;
  effect_runs = 0;
  auto out = evaluate_source("$CC('x{code}', type('abc'), y(), key.tap('a'))", context, test_registry(), EvalMode::Run);
  ASSERT_TRUE(out) << out.error().text();
  const auto& single = std::get<EvalOutput>(*out);
  EXPECT_EQ(single.text, "x");
  ASSERT_EQ(single.actions.size(), 3u);
  EXPECT_TRUE(single.actions[0].type_text);
  EXPECT_EQ(debug_expr(single.actions[0].expr), R"(StringLit([Text("abc")]))");
  EXPECT_FALSE(single.actions[1].type_text);
  EXPECT_EQ(effect_runs, 0);

  // Running a picked action is the one place where effects happen.
  auto typed = run_action(single.actions[0], context, test_registry());
  ASSERT_TRUE(typed);
  EXPECT_EQ(*typed, "abc");
  auto acted = run_action(single.actions[1], context, test_registry());
  ASSERT_TRUE(acted);
  EXPECT_EQ(*acted, "");
  EXPECT_EQ(effect_runs, 1);
  EXPECT_EQ(action_source(single.actions[2]), "key.tap(\"a\")");
  EXPECT_EQ(action_source(single.actions[0]), "type(\"abc\")");

  for (const auto& [source, want] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"$CC('x', type('a', 'b'))", "type: expected 1 arg, got 2"},
           {"$CC('x', type(s='a'))", "type: type() takes no named arguments"},
           {"$CC(key.tap('a'), 'x')", "display: function key.tap is not allowed (side-effecting)"},
           {"$CC(f(zz()), 'x')", "unknown function zz"},
           {"$CC({a: 1})", "parse error at offset 0: $CC requires a display expression"},
       }) {
    auto r = evaluate_source(source, context, test_registry(), EvalMode::Run);
    ASSERT_FALSE(r) << source;
    EXPECT_EQ(r.error().text(), want) << source;
  }
}

TEST(Evaluate, ShowingACandidateNeverActs) {
  // Templates, phrase and dictionary texts are evaluated to be shown: an effect there is refused
  // wherever it stands, and nothing runs.
  effect_runs = 0;
  for (const std::string_view source : {"{y()}", "a{f(y)}", "$SS('g', 'a{y()}')", "$CC('{y()}')"}) {
    EXPECT_NE(text_of(source).find("display: function y is not allowed (side-effecting)"), std::string::npos) << source;
  }
  EXPECT_EQ(effect_runs, 0);
  // Only a command the user picked runs its template with effects.
  EXPECT_EQ(text_of("{y()}", EvalMode::Run), "done");
  EXPECT_EQ(effect_runs, 1);
}

TEST(Evaluate, ArrayPhrasesGiveItemsWithTheirModifiers) {
  FakeContext context;
  auto out = evaluate_source("$SS('grp', 'a', $CC('b', y(), {k: 1}), {nav: false})", context, test_registry());
  ASSERT_TRUE(out) << out.error().text();
  const auto& array = std::get<ArrayOutput>(*out);
  EXPECT_EQ(array.group, "grp");
  ASSERT_EQ(array.items.size(), 2u);
  EXPECT_TRUE(array.items[0].modifiers.empty());
  EXPECT_EQ(array.items[1].actions.size(), 1u);
  EXPECT_EQ(debug_modifiers(array.items[1].modifiers), R"(Modifiers([("k", Num(1.0))]))");
  EXPECT_EQ(array.modifiers.back(), (std::pair<std::string, CmdValue>("nav", CmdValue::boolean(false))));

  auto program = parse_program("$AA('g', 'ab')");
  ASSERT_TRUE(program);
  auto refused = evaluate(*program, context, test_registry());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "eval: ArrayPhrase must be expanded via expand_array, not evaluate");
}

TEST(Evaluate, RefusesTreesBuiltDeeperThanItCanGo) {
  // The parser bounds its trees; one built by hand is refused instead of exhausting the stack.
  // (Far deeper and the tree's own destructor would exhaust an unoptimised sanitizer build's.)
  Expr e = text_expr("x");
  for (size_t i = 0; i < 8 * kMaxNesting; ++i) {
    CallExpr call{"f", {}, {}};
    call.args.push_back(std::move(e));
    e = Expr{std::move(call)};
  }
  FakeContext context;
  auto out = eval_expr(e, context, test_registry());
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().text(), "eval: expression nested too deeply");
  EXPECT_FALSE(check_display(e, test_registry()));
}

TEST(Evaluate, NestedGrowthStopsAtTheTextLimit) {
  // Each level multiplies the text; without a limit a short line would take all memory.
  std::string source = "'aaaaaaaaaaaaaaaa'";
  for (int i = 0; i < 12; ++i) source = "replace(" + source + ", '', 'xxxxxxxx')";
  testing::FakeContext context;
  auto out = evaluate_source("{" + source + "}", context, command_registry());
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().text(), "replace: 结果过长（超过 1048576 字节）");
  auto regex = evaluate_source("{regex(" + std::string("replace('aaaaaaaaaaaaaaaa', '', 'yyyyyyyyyyyyyyyyyyyy')") +
                                   ", '', 'zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz')}",
                               context, command_registry());
  ASSERT_TRUE(regex) << regex.error().text();
  std::string many = "{";
  for (int i = 0; i < 40; ++i) many += "{concat(replace('" + std::string(200, 'a') + "', '', '" + std::string(150, 'b') + "'))}";
  many += "}";
  auto joined = evaluate_source(many.substr(1, many.size() - 2), context, command_registry());
  ASSERT_FALSE(joined);
  EXPECT_EQ(joined.error().text(), "eval: 结果过长（超过 1048576 字节）");
}

TEST(Evaluate, NumbersWithoutTheirTextPrintAsValues) {
  FakeContext context;
  struct Case {
    double value;
    std::string_view want;
  };
  for (const Case& c : std::initializer_list<Case>{{2, "2"}, {-0.5, "-0.5"}, {1e16, "10000000000000000"}, {1e20, "100000000000000000000"}}) {
    auto out = eval_expr(Expr{NumberLit{c.value, ""}}, context, test_registry());
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, c.want);
  }
}

TEST(DebugRendering, MatchesTheFixedForm) {
  static constexpr char kText[] = "a\"b\\\n\r\t\0\x7f" "汉";
  EXPECT_EQ(debug_text(std::string_view(kText, sizeof kText - 1)), "\"a\\\"b\\\\\\n\\r\\t\\0\\u{7f}汉\"");
  struct Case {
    double value;
    std::string_view want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {1, "1.0"}, {0.25, "0.25"}, {1e16, "1e16"}, {1.5e-5, "1.5e-5"}, {0, "0.0"}, {-2, "-2.0"}, {1e-4, "0.0001"}, {123456.5, "123456.5"}}) {
    EXPECT_EQ(debug_number(c.value), c.want) << c.value;
  }
}

}  // namespace
}  // namespace kavelune::cmdbar
