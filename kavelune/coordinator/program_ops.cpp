#include "kavelune/coordinator/program_ops.h"

#include "kavelune/cmdbar/eval.h"
#include "kavelune/cmdbar/parser/parser.h"
#include "kavelune/quick/template.h"

namespace kavelune::coordinator {

namespace {

// The phrase context's answers in the command bar's slots.
class PhraseContext final : public cmdbar::EvalContext {
 public:
  explicit PhraseContext(const quick::PhraseEvalContext& c) : c_(c) {}

  std::string input_code() override { return c_.typed_code(); }
  std::string last_commit(int64_t n) override { return c_.history_entry(n); }
  std::string clipboard(int64_t) override { return c_.host_text({}); }
  std::string selected_text() override { return c_.app_text(0); }
  std::string foreground_app() override { return c_.app_text(1); }
  std::string foreground_title() override { return c_.app_text(2); }
  std::string env_var(std::string_view name) override { return c_.env(name); }
  std::string reverse_lookup(std::string_view character, std::string_view templ) override {
    return c_.reverse_lookup(character, templ);
  }
  LocalTime now() override { return c_.current_time(); }
  std::optional<std::string> quick_variable(std::string_view name) override {
    if (!c_.optional_value()) return std::nullopt;
    return quick::render_template_variable(*c_.optional_value(), name);
  }

 private:
  const quick::PhraseEvalContext& c_;
};

const cmdbar::FunctionRegistry& registry_for(const quick::PhraseEvalContext& c) {
  return c.optional_value() ? cmdbar::quick_input_registry() : cmdbar::command_registry();
}

std::vector<quick::ProgramOption> options_of(const cmdbar::Modifiers& modifiers) {
  std::vector<quick::ProgramOption> out;
  for (const auto& [name, value] : modifiers) {
    quick::ProgramOption option{name, false};
    switch (value.kind) {
      case cmdbar::CmdValue::Kind::Bool: option.value = value.flag; break;
      case cmdbar::CmdValue::Kind::Num: option.value = value.number; break;
      case cmdbar::CmdValue::Kind::Str:
      case cmdbar::CmdValue::Kind::Sym: option.value = value.text; break;
    }
    out.push_back(std::move(option));
  }
  return out;
}

Result<quick::ParsedProgram> parse(std::string_view text) {
  auto program = cmdbar::parse_program(text);
  if (!program) return fail("{}", program.error().text());
  quick::ParsedProgram parsed;
  if (const auto* plain = std::get_if<cmdbar::PlainProgram>(&*program)) {
    parsed.kind = quick::ProgramKind::text;
    parsed.text = plain->text;
  } else if (std::holds_alternative<cmdbar::TemplateProgram>(*program)) {
    parsed.kind = quick::ProgramKind::expression;
  } else if (const auto* command = std::get_if<cmdbar::CommandProgram>(&*program)) {
    parsed.kind = quick::ProgramKind::command;
    parsed.options = options_of(command->phrase.modifiers);
  } else {
    const auto& array = std::get<cmdbar::ArrayProgram>(*program);
    parsed.kind = quick::ProgramKind::array;
    parsed.text = array.group;
    parsed.options = options_of(array.modifiers);
  }
  parsed.tree = std::make_shared<const cmdbar::Program>(std::move(*program));
  return parsed;
}

Result<quick::ProgramValue> evaluate(const quick::ParsedProgram& parsed, const quick::PhraseEvalContext& c) {
  const auto* program = static_cast<const cmdbar::Program*>(parsed.tree.get());
  if (!program) return quick::ProgramValue{parsed.text, false};
  PhraseContext context(c);
  auto out = cmdbar::evaluate(*program, context, registry_for(c), cmdbar::EvalMode::Display);
  if (!out) return fail("{}", out.error().text());
  return quick::ProgramValue{std::move(out->text), !out->actions.empty()};
}

Result<quick::ProgramResult> evaluate_source(std::string_view text, const quick::PhraseEvalContext& c) {
  PhraseContext context(c);
  auto out = cmdbar::evaluate_source(text, context, registry_for(c), cmdbar::EvalMode::Display);
  if (!out) return fail("{}", out.error().text());
  if (auto* single = std::get_if<cmdbar::EvalOutput>(&*out)) {
    return quick::ProgramResult{quick::ProgramValue{std::move(single->text), !single->actions.empty()}};
  }
  auto& array = std::get<cmdbar::ArrayOutput>(*out);
  quick::ProgramArray result{std::move(array.group), {}};
  for (cmdbar::ArrayItem& item : array.items) result.elements.push_back({std::move(item.text), !item.actions.empty()});
  return quick::ProgramResult{std::move(result)};
}

}  // namespace

quick::ProgramOps command_bar_program_ops() {
  quick::ProgramOps ops;
  ops.has_array_marker = [](std::string_view text) { return cmdbar::find_array_marker(text).has_value(); };
  ops.parse = parse;
  ops.evaluate = evaluate;
  ops.evaluate_source = evaluate_source;
  return ops;
}

const quick::ProgramOps& display_program_ops() {
  static const quick::ProgramOps ops = command_bar_program_ops();
  return ops;
}

}  // namespace kavelune::coordinator
