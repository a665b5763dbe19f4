// kavelune/quick/quick_expression.h: expression templates of quick-input formats, evaluated by
// the command bar with the typed value and the local time in their context.
#pragma once

#include <functional>

#include "kavelune/base/time.h"
#include "kavelune/quick/program.h"
#include "kavelune/quick/query.h"

namespace kavelune::quick {

// The evaluator that quick_input_query hands expression templates to: the single text of the
// program, or none (with a warning) when it fails, carries actions or yields several texts.
// `ops` must outlive the evaluator.
QuickExpressionEvaluator make_quick_expression_evaluator(const ProgramOps& ops,
                                                         std::function<LocalTime()> clock = [] { return local_now(); });

}  // namespace kavelune::quick
