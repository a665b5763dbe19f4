#include "kavelune/cmdbar/eval.h"

#include <fmt/format.h>

#include "kavelune/cmdbar/parser/parser.h"

namespace kavelune::cmdbar {
namespace {

// Trees from the parser are bounded already; this guards trees built by hand.
constexpr size_t kMaxEvalDepth = 4 * kMaxNesting;

struct Evaluator {
  EvalContext& context;
  const FunctionRegistry& registry;
  EvalMode mode;
  size_t depth = 0;

  CmdResult<std::string> eval(const Expr& expr) {
    if (depth >= kMaxEvalDepth) return function_error("eval", "expression nested too deeply");
    ++depth;
    auto out = std::visit([this](const auto& node) { return eval_node(node); }, expr.node);
    --depth;
    return out;
  }

  CmdResult<std::string> eval_node(const StringLit& lit) {
    std::string out;
    for (const StrPart& part : lit.parts) {
      if (part.kind == StrPart::Kind::Text) {
        out += part.text;
        continue;
      }
      auto value = eval(part.interp.front());
      if (!value) return value;
      if (out.size() + value->size() > kMaxTextBytes) {
        return function_error("eval", fmt::format("结果过长（超过 {} 字节）", kMaxTextBytes));
      }
      out += *value;
    }
    return out;
  }
  CmdResult<std::string> eval_node(const NumberLit& n) {
    if (!n.raw.empty()) return n.raw;
    return print_number(n.value);
  }
  CmdResult<std::string> eval_node(const IdentExpr& ident) {
    return call_function(ident.name, {}, {}, context, registry, mode);
  }
  CmdResult<std::string> eval_node(const CallExpr& call) {
    std::vector<std::string> values;
    values.reserve(call.args.size());
    for (const Expr& arg : call.args) {
      auto value = eval(arg);
      if (!value) return value;
      values.push_back(std::move(*value));
    }
    std::vector<NamedArg> pairs;
    pairs.reserve(call.named.size());
    for (const NamedExpr& named : call.named) {
      auto value = eval(named.value);
      if (!value) return value;
      pairs.push_back({named.name, std::move(*value)});
    }
    return call_function(call.name, values, pairs, context, registry, mode);
  }
  CmdResult<std::string> eval_node(const ObjectExpr& object) { return unsupported(Expr{object}); }
  CmdResult<std::string> eval_node(const CommandExpr& command) { return unsupported(Expr{command}); }

  static CmdResult<std::string> unsupported(const Expr& expr) {
    return function_error("eval", fmt::format("unsupported expression {}", debug_expr(expr)));
  }
};

CmdResult<void> check_display_at(const Expr& expr, const FunctionRegistry& registry, size_t depth) {
  if (depth >= kMaxEvalDepth) return function_error("display", "expression nested too deeply");
  auto check_name = [&](const std::string& name) -> CmdResult<void> {
    const FunctionSpec* spec = registry.find(name);
    if (!spec) return no_such_function(name);
    if (!spec->display_safe) return display_side_effect(name);
    return {};
  };
  if (const auto* lit = std::get_if<StringLit>(&expr.node)) {
    for (const StrPart& part : lit->parts) {
      if (part.kind != StrPart::Kind::Interp) continue;
      if (auto r = check_display_at(part.interp.front(), registry, depth + 1); !r) return r;
    }
    return {};
  }
  if (std::holds_alternative<NumberLit>(expr.node)) return {};
  if (const auto* ident = std::get_if<IdentExpr>(&expr.node)) return check_name(ident->name);
  if (const auto* call = std::get_if<CallExpr>(&expr.node)) {
    if (auto r = check_name(call->name); !r) return r;
    for (const Expr& arg : call->args) {
      if (auto r = check_display_at(arg, registry, depth + 1); !r) return r;
    }
    for (const NamedExpr& named : call->named) {
      if (auto r = check_display_at(named.value, registry, depth + 1); !r) return r;
    }
    return {};
  }
  return function_error("display", fmt::format("unsupported expression {}", debug_expr(expr)));
}

CmdResult<EvalOutput> evaluate_phrase(const CommandPhrase& phrase, Evaluator& evaluator) {
  if (auto r = check_display(phrase.display, evaluator.registry); !r) return std::unexpected(std::move(r.error()));
  // The display text never acts, whatever mode the caller runs in.
  Evaluator display{evaluator.context, evaluator.registry, EvalMode::Display};
  auto text = display.eval(phrase.display);
  if (!text) return std::unexpected(std::move(text.error()));
  EvalOutput out{std::move(*text), {}};
  for (const Expr& action : phrase.actions) {
    const auto* call = std::get_if<CallExpr>(&action.node);
    if (call && call->name == "type") {
      if (!call->named.empty()) return function_error("type", "type() takes no named arguments");
      if (call->args.size() != 1) return function_error("type", fmt::format("expected 1 arg, got {}", call->args.size()));
      out.actions.push_back({call->args.front(), true});
      continue;
    }
    out.actions.push_back({action, false});
  }
  return out;
}

// Writes an expression back as source text.
std::string quoted_source(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': case '\\': case '{': case '}': case '$': out += '\\'; out += c; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

std::string expr_source(const Expr& expr);

std::string modifiers_source(const Modifiers& pairs) {
  std::string out = "{";
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i) out += ", ";
    out += pairs[i].first + ": ";
    const CmdValue& v = pairs[i].second;
    switch (v.kind) {
      case CmdValue::Kind::Str: out += quoted_source(v.text); break;
      case CmdValue::Kind::Num: out += print_number(v.number); break;
      case CmdValue::Kind::Bool: out += v.flag ? "true" : "false"; break;
      case CmdValue::Kind::Sym: out += v.text; break;
    }
  }
  return out + "}";
}

std::string expr_source(const Expr& expr) {
  struct Visitor {
    std::string operator()(const StringLit& lit) const {
      std::string out = "\"";
      for (const StrPart& part : lit.parts) {
        if (part.kind == StrPart::Kind::Text) {
          const std::string q = quoted_source(part.text);
          out += q.substr(1, q.size() - 2);
        } else {
          out += "{" + expr_source(part.interp.front()) + "}";
        }
      }
      return out + "\"";
    }
    std::string operator()(const NumberLit& n) const { return n.raw.empty() ? print_number(n.value) : n.raw; }
    std::string operator()(const IdentExpr& i) const { return i.name; }
    std::string operator()(const CallExpr& c) const {
      std::string out = c.name + "(";
      bool first = true;
      for (const Expr& arg : c.args) {
        if (!first) out += ", ";
        first = false;
        out += expr_source(arg);
      }
      for (const NamedExpr& n : c.named) {
        if (!first) out += ", ";
        first = false;
        out += n.name + "=" + expr_source(n.value);
      }
      return out + ")";
    }
    std::string operator()(const ObjectExpr& o) const { return modifiers_source(o.pairs); }
    std::string operator()(const CommandExpr& c) const {
      std::string out = "$CC(" + expr_source(c.phrase->display);
      for (const Expr& a : c.phrase->actions) out += ", " + expr_source(a);
      return out + ")";
    }
  };
  return std::visit(Visitor{}, expr.node);
}

}  // namespace

static CmdResult<std::string> call_named(const FunctionSpec& spec, Args values, NamedArgs pairs,
                                         EvalContext& context);

CmdResult<std::string> call_function(std::string_view name, Args values, NamedArgs pairs, EvalContext& context,
                                     const FunctionRegistry& registry, EvalMode mode) {
  const FunctionSpec* spec = registry.find(name);
  if (!spec) return no_such_function(name);
  if (mode == EvalMode::Display && !spec->display_safe) return display_side_effect(name);
  if (values.size() < spec->min_args || values.size() > spec->max_args) {
    return arity_error(name, values.size(), spec->min_args, spec->max_args);
  }
  CmdResult<std::string> out =
      pairs.empty() ? spec->eval_fn(context, values) : call_named(*spec, values, pairs, context);
  if (out && out->size() > kMaxTextBytes) {
    return function_error(name, fmt::format("结果过长（超过 {} 字节）", kMaxTextBytes));
  }
  return out;
}

static CmdResult<std::string> call_named(const FunctionSpec& spec, Args values, NamedArgs pairs,
                                         EvalContext& context) {
  const std::string_view name = spec.name;
  if (spec.named_params.empty()) {
    return function_error(name, fmt::format("函数不接受具名参数，收到 {}", pairs.front().name));
  }
  for (const NamedArg& pair : pairs) {
    bool known = false;
    for (const NamedParam& param : spec.named_params) known = known || param.name == pair.name;
    if (!known) {
      std::string list;
      for (const NamedParam& param : spec.named_params) {
        if (!list.empty()) list += " / ";
        list += param.name;
      }
      return function_error(name, fmt::format("未知具名参数 {}（支持: {}）", pair.name, list));
    }
  }
  if (!spec.eval_named_fn) return function_error(name, "函数登记了具名参数但未提供求值入口");
  return spec.eval_named_fn(context, values, pairs);
}

CmdResult<std::string> eval_expr(const Expr& expr, EvalContext& context, const FunctionRegistry& registry,
                                 EvalMode mode) {
  Evaluator evaluator{context, registry, mode};
  return evaluator.eval(expr);
}

CmdResult<void> check_display(const Expr& expr, const FunctionRegistry& registry) {
  return check_display_at(expr, registry, 0);
}

CmdResult<EvalOutput> evaluate(const Program& program, EvalContext& context, const FunctionRegistry& registry,
                               EvalMode mode) {
  Evaluator evaluator{context, registry, mode};
  if (const auto* plain = std::get_if<PlainProgram>(&program)) return EvalOutput{plain->text, {}};
  if (const auto* templ = std::get_if<TemplateProgram>(&program)) {
    auto text = evaluator.eval_node(templ->body);
    if (!text) return std::unexpected(std::move(text.error()));
    return EvalOutput{std::move(*text), {}};
  }
  if (const auto* command = std::get_if<CommandProgram>(&program)) return evaluate_phrase(command->phrase, evaluator);
  return function_error("eval", "ArrayPhrase must be expanded via expand_array, not evaluate");
}

CmdResult<SourceOutput> evaluate_source(std::string_view text, EvalContext& context, const FunctionRegistry& registry,
                                        EvalMode mode) {
  auto program = parse_program(text);
  if (!program) return std::unexpected(std::move(program.error()));
  const auto* array = std::get_if<ArrayProgram>(&*program);
  if (!array) {
    auto out = evaluate(*program, context, registry, mode);
    if (!out) return std::unexpected(std::move(out.error()));
    return SourceOutput{std::move(*out)};
  }
  Evaluator evaluator{context, registry, mode};
  ArrayOutput out{array->group, {}, array->modifiers};
  for (size_t i = 0; i < array->elements.size(); ++i) {
    const Expr& element = array->elements[i];
    CmdResult<ArrayItem> item = [&]() -> CmdResult<ArrayItem> {
      if (const auto* lit = std::get_if<StringLit>(&element.node)) {
        auto t = evaluator.eval_node(*lit);
        if (!t) return std::unexpected(std::move(t.error()));
        return ArrayItem{std::move(*t), {}, {}};
      }
      if (const auto* command = std::get_if<CommandExpr>(&element.node)) {
        auto r = evaluate_phrase(*command->phrase, evaluator);
        if (!r) return std::unexpected(std::move(r.error()));
        return ArrayItem{std::move(r->text), std::move(r->actions), command->phrase->modifiers};
      }
      return function_error("expand_array", fmt::format("element {} unsupported expr {}", i + 1, debug_expr(element)));
    }();
    if (!item) {
      if (item.error().name == "expand_array") return std::unexpected(std::move(item.error()));
      return function_error("$SS element", fmt::format("#{}: {}", i + 1, item.error().text()));
    }
    out.items.push_back(std::move(*item));
  }
  return SourceOutput{std::move(out)};
}

CmdResult<std::string> run_action(const CmdAction& action, EvalContext& context, const FunctionRegistry& registry) {
  auto text = eval_expr(action.expr, context, registry, EvalMode::Run);
  if (!text) return text;
  if (!action.type_text) return std::string();
  return text;
}

std::string action_source(const CmdAction& action) {
  const std::string source = expr_source(action.expr);
  return action.type_text ? "type(" + source + ")" : source;
}

}  // namespace kavelune::cmdbar
