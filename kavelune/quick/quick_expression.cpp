#include "kavelune/quick/quick_expression.h"

#include "kavelune/base/log.h"
#include "kavelune/quick/template.h"

namespace kavelune::quick {
namespace {

constexpr std::string_view kLogQuickExpression = "kavelune::quick";

}  // namespace

QuickExpressionEvaluator make_quick_expression_evaluator(const ProgramOps& ops, std::function<LocalTime()> clock) {
  return [&ops, clock = std::move(clock)](std::string_view text, const QuickValue& value) -> std::optional<std::string> {
    if (!ops.evaluate_source) return std::nullopt;
    const PhraseEvalContext context{{}, clock ? clock() : local_now(), {}, nullptr, &value};
    auto result = ops.evaluate_source(text, context);
    if (!result) {
      log::warn(kLogQuickExpression, "快捷输入格式表: 表达式求值失败 {}: {}", text, result.error().message);
      return std::nullopt;
    }
    if (std::holds_alternative<ProgramArray>(*result)) {
      log::warn(kLogQuickExpression, "快捷输入格式表: 表达式产出多候选，已忽略: {}", text);
      return std::nullopt;
    }
    ProgramValue& single = std::get<ProgramValue>(*result);
    if (single.has_actions) {
      log::warn(kLogQuickExpression, "快捷输入格式表: 表达式含动作，已忽略: {}", text);
      return std::nullopt;
    }
    return std::move(single.text);
  };
}

void check_quick_format_expressions(const QuickFormatTable& table, const ProgramOps& ops) {
  if (!ops.evaluate_source) return;
  for (const QuickFormat& format : table) {
    if (!template_has_expression(format.template_text)) continue;
    std::optional<QuickValue> sample;
    switch (format.kind) {
      case QuickKind::date: sample = DateValue{2026, 6, 14}; break;
      case QuickKind::year_month: sample = YearMonthValue{2025, 12}; break;
      case QuickKind::number: sample = NumberValue{"123.45"}; break;
      case QuickKind::calc: sample = CalcValue{"1+1", "2"}; break;
      case QuickKind::month_day: break;
    }
    if (!sample) continue;
    const PhraseEvalContext context{{}, local_now(), {}, nullptr, &*sample};
    if (auto result = ops.evaluate_source(format.template_text, context); !result) {
      log::warn(kLogQuickExpression, "快捷输入格式表: 条目 {} 的表达式无法求值，该候选将不会出现 —— {}", format.id, result.error().message);
    }
  }
}

}  // namespace kavelune::quick
