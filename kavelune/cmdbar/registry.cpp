#include "kavelune/cmdbar/registry.h"

namespace kavelune::cmdbar {
namespace {

CmdResult<std::string> fn_help(EvalContext&, Args args) {
  const FunctionSpec* spec = command_registry().find(args[0]);
  if (!spec) return std::string();
  if (spec->show_note && !spec->note.empty()) return std::string(spec->help) + " — " + std::string(spec->note);
  return std::string(spec->help);
}

constexpr FunctionSpec kHelp{"help", "", "返回指定函数的简介 (查不到时返回空字符串)", "help(\"open\")", {}, 1, 1,
                             nullptr, fn_help, kCategoryHelp, true, true, false};

void add_all(FunctionRegistry& registry, std::span<const FunctionSpec> rows) {
  for (const FunctionSpec& spec : rows) registry.add(spec);
}

}  // namespace

void FunctionRegistry::add(const FunctionSpec& spec) { specs_.insert_or_assign(spec.name, spec); }

const FunctionSpec* FunctionRegistry::find(std::string_view name) const {
  const auto it = specs_.find(name);
  return it == specs_.end() ? nullptr : &it->second;
}

FunctionRegistry add_base_functions() {
  FunctionRegistry registry;
  add_all(registry, value_functions());
  add_all(registry, text_functions());
  add_all(registry, calc_functions());
  registry.add(kHelp);
  return registry;
}

const FunctionRegistry& command_registry() {
  // A function-local static is built once, other threads waiting for it.
  static const FunctionRegistry registry = [] {
    FunctionRegistry r = add_base_functions();
    add_all(r, action_functions());
    add_all(r, dict_ime_functions());
    add_all(r, config_functions());
    return r;
  }();
  return registry;
}

const FunctionRegistry& quick_input_registry() {
  static const FunctionRegistry registry = [] {
    FunctionRegistry r = add_base_functions();
    add_all(r, quick_functions());
    return r;
  }();
  return registry;
}

}  // namespace kavelune::cmdbar
