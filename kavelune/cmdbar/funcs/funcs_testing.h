// kavelune/cmdbar/funcs/funcs_testing.h: evaluating one source text against a context, for the
// tables of the function tests.
#pragma once

#include <string>
#include <string_view>

#include "kavelune/cmdbar/cmdbar_testing.h"
#include "kavelune/cmdbar/eval.h"

namespace kavelune::cmdbar::testing {

// The text, or "error: " and the error's text.
inline std::string run(std::string_view source, EvalContext& context, const FunctionRegistry& registry = command_registry(),
                       EvalMode mode = EvalMode::Run) {
  auto out = evaluate_source(source, context, registry, mode);
  if (!out) return "error: " + out.error().text();
  if (const auto* single = std::get_if<EvalOutput>(&*out)) return single->text;
  return "(array)";
}

struct Case {
  std::string_view source, want;
};

}  // namespace kavelune::cmdbar::testing
