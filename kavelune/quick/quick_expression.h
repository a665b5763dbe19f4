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

// The start-up check of a format table: every format whose template holds an expression is
// evaluated once against a sample of its kind (the date 2026-06-14, 2025-12, the number
// "123.45", the sum "1+1" = "2"; month_day formats are not tried). A failure is logged with the
// format's id; the table stays as it is.
void check_quick_format_expressions(const QuickFormatTable& table, const ProgramOps& ops);

}  // namespace kavelune::quick
