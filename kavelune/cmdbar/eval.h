// kavelune/cmdbar/eval.h: evaluating programs. Every expression gives text; a command phrase
// gives its display text and actions left unevaluated; an array phrase a group of items.
//
// Showing a candidate must never act: in EvalMode::Display (the default, for every evaluation that
// displays or refreshes a candidate, templates and phrase texts included) a function that is not
// display-safe fails with the display error wherever it stands. Only running the actions of a
// candidate the user picked uses EvalMode::Run.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kavelune/cmdbar/parser/ast.h"
#include "kavelune/cmdbar/context.h"
#include "kavelune/cmdbar/registry.h"
#include "kavelune/cmdbar/value.h"

namespace kavelune::cmdbar {

enum class EvalMode : uint8_t { Display, Run };

// One action of a command phrase. type_text: enter the evaluated text into the application;
// otherwise evaluate for the effect and drop the text.
struct CmdAction {
  Expr expr;
  bool type_text = false;
};

struct EvalOutput {
  std::string text;
  std::vector<CmdAction> actions;
};

struct ArrayItem {
  std::string text;
  std::vector<CmdAction> actions;
  Modifiers modifiers;  // empty for a text element; the nested phrase's for a $CC element
};

struct ArrayOutput {
  std::string group;
  std::vector<ArrayItem> items;
  Modifiers modifiers;
};

using SourceOutput = std::variant<EvalOutput, ArrayOutput>;

CmdResult<SourceOutput> evaluate_source(std::string_view text, EvalContext& context, const FunctionRegistry& registry,
                                        EvalMode mode = EvalMode::Display);
// Refuses array phrases.
CmdResult<EvalOutput> evaluate(const Program& program, EvalContext& context, const FunctionRegistry& registry,
                               EvalMode mode = EvalMode::Display);
CmdResult<std::string> eval_expr(const Expr& expr, EvalContext& context, const FunctionRegistry& registry,
                                 EvalMode mode = EvalMode::Display);
// Lookup, the display check, argument counts and named arguments, then the function's entry.
CmdResult<std::string> call_function(std::string_view name, Args values, NamedArgs pairs, EvalContext& context,
                                     const FunctionRegistry& registry, EvalMode mode = EvalMode::Display);
// Every function the expression calls must exist and be display-safe.
CmdResult<void> check_display(const Expr& expr, const FunctionRegistry& registry);

// Runs one action of a picked candidate, side effects allowed: the text to type for a typing
// action, the empty text otherwise.
CmdResult<std::string> run_action(const CmdAction& action, EvalContext& context, const FunctionRegistry& registry);

// The action as source text, e.g. `proc.shell("del x")`, for showing what a command will do
// before it runs.
std::string action_source(const CmdAction& action);

}  // namespace kavelune::cmdbar
