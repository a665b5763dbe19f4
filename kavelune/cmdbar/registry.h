// kavelune/cmdbar/registry.h: the records of the built-in functions and the two process-wide
// registries (commands; quick input), built once and then read by any thread without locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kavelune/cmdbar/context.h"
#include "kavelune/cmdbar/value.h"

namespace kavelune::cmdbar {

struct NamedParam {
  std::string_view name;
  std::string_view description;
};

struct NamedArg {
  std::string name;
  std::string value;
  friend bool operator==(const NamedArg&, const NamedArg&) = default;
};

using Args = std::span<const std::string>;
using NamedArgs = std::span<const NamedArg>;
using EvalFn = CmdResult<std::string> (*)(EvalContext& context, Args args);
using EvalNamedFn = CmdResult<std::string> (*)(EvalContext& context, Args args, NamedArgs named);

inline constexpr size_t kUnbounded = std::numeric_limits<size_t>::max();

enum Category : uint8_t {
  kCategoryValue = 0,
  kCategoryText = 1,
  kCategoryCalc = 2,
  kCategoryOpen = 3,
  kCategoryClipboard = 4,
  kCategoryKeys = 5,
  kCategoryProcess = 6,
  kCategoryDict = 7,
  kCategoryIme = 8,
  kCategorySettings = 9,
  kCategoryConfig = 10,
  kCategoryWeb = 11,
  kCategoryHelp = 12,
};

struct FunctionSpec {
  std::string_view name;
  std::string_view note;
  std::string_view help;
  std::string_view example;
  std::span<const NamedParam> named_params;
  size_t min_args = 0;
  size_t max_args = 0;
  EvalNamedFn eval_named_fn = nullptr;  // present exactly when named_params is not empty
  EvalFn eval_fn = nullptr;
  uint8_t category = 0;
  bool display_safe = false;  // no side effect: may run while a candidate is only shown
  bool pure = false;
  bool show_note = false;
};

class FunctionRegistry {
 public:
  // A record under an existing name replaces it.
  void add(const FunctionSpec& spec);
  const FunctionSpec* find(std::string_view name) const;
  size_t size() const { return specs_.size(); }
  template <typename F>
  void for_each(F f) const {
    for (const auto& [name, spec] : specs_) f(spec);
  }

 private:
  std::unordered_map<std::string_view, FunctionSpec> specs_;
};

inline void register_function(FunctionRegistry& registry, const FunctionSpec& spec) { registry.add(spec); }

// The value, text and calculator rows and help.
FunctionRegistry add_base_functions();
// The base rows, then the action, dictionary and input-method, and configuration rows.
const FunctionRegistry& command_registry();
// The base rows, then the quick-input rows.
const FunctionRegistry& quick_input_registry();

// The rows of each set, in their order.
std::span<const FunctionSpec> value_functions();
std::span<const FunctionSpec> text_functions();
std::span<const FunctionSpec> calc_functions();
std::span<const FunctionSpec> action_functions();
std::span<const FunctionSpec> dict_ime_functions();
std::span<const FunctionSpec> config_functions();
std::span<const FunctionSpec> quick_functions();

}  // namespace kavelune::cmdbar
