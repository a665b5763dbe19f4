// kavelune/cmdbar/context.h: what an evaluation may know of its surroundings. The caller (the
// coordinator's candidates and commands, phrases, quick input) implements the operations it can
// answer; the others keep their defaults. A context is used by one evaluation at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kavelune/base/time.h"
#include "kavelune/cmdbar/host_services.h"

namespace kavelune::cmdbar {

class EvalContext {
 public:
  virtual ~EvalContext() = default;

  virtual std::string input_code() { return {}; }
  // 1 is the latest commit; below 1 or beyond the history: empty.
  virtual std::string last_commit(int64_t /*n*/) { return {}; }
  // 0 the current clipboard text, n the n-th history entry.
  virtual std::string clipboard(int64_t /*n*/) { return {}; }
  virtual std::string selected_text() { return {}; }
  virtual std::string foreground_app() { return {}; }
  virtual std::string foreground_title() { return {}; }
  // Empty when unset or not valid Unicode. The default reads the process environment.
  virtual std::string env_var(std::string_view name);
  // The template filled with the character's codes and readings.
  virtual std::string reverse_lookup(std::string_view /*character*/, std::string_view /*templ*/) { return {}; }
  // Fixed when the context was made, so that every date function of one evaluation agrees.
  virtual LocalTime now() = 0;
  virtual const HostServices* host_services() { return nullptr; }
  // A quick-input variable of the evaluated input; nothing when it does not belong to its kind.
  virtual std::optional<std::string> quick_variable(std::string_view /*name*/) { return std::nullopt; }

  // The service's converters, where it has the tables; nothing leaves the text as it is.
  virtual std::optional<std::string> to_traditional(std::string_view /*text*/) { return std::nullopt; }
  virtual std::optional<std::string> to_simplified(std::string_view /*text*/) { return std::nullopt; }
  // Toneless readings of each character, joined by spaces.
  virtual std::optional<std::string> pinyin_of(std::string_view /*text*/) { return std::nullopt; }
};

}  // namespace kavelune::cmdbar
