#include "kavelune/quick/quick_expression.h"

#include "kavelune/base/log.h"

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

}  // namespace kavelune::quick
