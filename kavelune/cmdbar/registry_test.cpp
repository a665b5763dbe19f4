#include "kavelune/cmdbar/registry.h"

#include <gtest/gtest.h>

#include "kavelune/cmdbar/cmdbar_testing.h"
#include "kavelune/cmdbar/eval.h"
#include "kavelune/cmdbar/parser/parser.h"

namespace kavelune::cmdbar {
namespace {

std::vector<std::string_view> names(std::span<const FunctionSpec> rows) {
  std::vector<std::string_view> out;
  for (const FunctionSpec& spec : rows) out.push_back(spec.name);
  return out;
}

TEST(Registry, HoldsEverySetInOrder) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(names(value_functions()),
            (V{"code", "tail", "last", "clip", "sel", "app", "title", "date", "time", "now", "env", "uuid"}));
  EXPECT_EQ(names(text_functions()), (V{"len", "upper", "lower", "trim", "sub", "replace", "regex", "split", "concat",
                                         "reverse", "t2s", "s2t", "pinyin", "url", "html", "json", "base64", "default"}));
  EXPECT_EQ(names(calc_functions()), (V{"calc", "num"}));
  EXPECT_EQ(names(action_functions()),
            (V{"open", "proc.run", "proc.shell", "key.tap", "key.seq", "key.hold", "key.release", "key.type",
               "clip.copy", "clip.paste", "web.search", "kavelune.cli", "ask", "pick"}));
  EXPECT_EQ(names(dict_ime_functions()), (V{"dict.add", "dict.rev", "ime.toggle", "ime.schema", "ime.theme",
                                            "ime.theme_cycle", "ime.undo_commit", "ime.pair", "setting.open",
                                            "setting.web"}));
  EXPECT_EQ(names(config_functions()), (V{"config.get", "config.set", "config.toggle"}));
  EXPECT_EQ(names(quick_functions()),
            (V{"year", "month", "day", "lunar", "raw", "cn", "dig", "thou", "amt", "expr", "result"}));

  EXPECT_EQ(add_base_functions().size(), 33u);
  EXPECT_EQ(command_registry().size(), 33u + 14 + 10 + 3);
  EXPECT_EQ(quick_input_registry().size(), 33u + 11);
  EXPECT_FALSE(quick_input_registry().find("clip.copy"));
  EXPECT_FALSE(command_registry().find("year"));
  EXPECT_FALSE(command_registry().find("Upper"));
}

TEST(Registry, RowsKeepTheCallContract) {
  // A row declares named parameters exactly when it has their entry; the effect functions are
  // never display-safe; every example is a call of its own function that the evaluator accepts.
  auto hosts = std::make_shared<testing::RecordingHosts>();
  for (const FunctionRegistry* registry : {&command_registry(), &quick_input_registry()}) {
    registry->for_each([&](const FunctionSpec& spec) {
      SCOPED_TRACE(std::string(spec.name));
      EXPECT_EQ(spec.named_params.empty(), spec.eval_named_fn == nullptr);
      EXPECT_TRUE(spec.eval_fn);
      EXPECT_FALSE(spec.help.empty());
      EXPECT_TRUE(spec.note.empty());
      EXPECT_LE(spec.min_args, spec.max_args);
      const bool acts = spec.category >= kCategoryOpen && spec.category <= kCategoryWeb &&
                        spec.name != "dict.rev" && spec.name != "config.get";
      EXPECT_EQ(spec.display_safe, !acts);
      auto program = parse_program("{" + std::string(spec.example) + "}");
      ASSERT_TRUE(program) << spec.example << ": " << program.error().text();
      const auto& body = std::get<TemplateProgram>(*program).body;
      ASSERT_EQ(body.parts.size(), 1u);
      const auto* call = std::get_if<CallExpr>(&body.parts[0].interp.front().node);
      ASSERT_TRUE(call) << spec.example;
      EXPECT_EQ(call->name, spec.name);
      testing::FakeContext context;
      context.hosts = testing::all_hosts(hosts);
      context.quick = {{"Y", "2025"}, {"M", "3"}, {"D", "9"}, {"YC", "二〇二五"}, {"MC", "三"}, {"DC", "九"},
                       {"LY", "乙巳"}, {"LMD", "二月初十"}, {"THOU", "1,234"}, {"N", "1234"}, {"AMT", "壹元整"}};
      auto out = eval_expr(Expr{*call}, context, *registry, EvalMode::Run);
      if (spec.name == "ask" || spec.name == "pick") {
        EXPECT_EQ(out.error().kind, CmdError::Kind::NotImplemented);
      } else {
        EXPECT_TRUE(out) << spec.example << ": " << out.error().text();
      }
    });
  }
}

TEST(Help, ReturnsTheRowsTextOrNothing) {
  testing::FakeContext context;
  struct Case {
    std::string_view source, want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"{help('help')}", "返回指定函数的简介 (查不到时返回空字符串)"},
           {"{help('proc.run')}", "启动外部程序, 可带参数"},
           {"{help('regex')}", "正则替换 (RE2 语法)"},
           {"{help('nothing')}", ""},
           {"{help('')}", ""},
           {"{help(' help')}", ""},
       }) {
    auto out = evaluate_source(c.source, context, command_registry());
    ASSERT_TRUE(out) << c.source;
    EXPECT_EQ(std::get<EvalOutput>(*out).text, c.want) << c.source;
  }
  // Inside quick input help still answers from the command registry.
  auto quick = evaluate_source("{help('year')}|{help('calc')}", context, quick_input_registry());
  ASSERT_TRUE(quick);
  EXPECT_EQ(std::get<EvalOutput>(*quick).text, "|数学表达式求值 (+ - * / % 与括号; 空输入静默返回空)");
}

TEST(Registry, ALaterRecordReplacesAnEarlierOne) {
  FunctionRegistry r;
  r.add({"f", "", "first", "", {}, 0, 0, nullptr, nullptr, 0, true, true, false});
  r.add({"f", "", "second", "", {}, 0, 0, nullptr, nullptr, 0, true, true, false});
  EXPECT_EQ(r.size(), 1u);
  EXPECT_EQ(r.find("f")->help, "second");
}

}  // namespace
}  // namespace kavelune::cmdbar
