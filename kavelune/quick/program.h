// kavelune/quick/program.h: what phrases and dictionary words need of the command-bar language.
//
// Phrase texts and word texts may be small command-bar programs. This module does not depend on
// the command bar: it is handed a table of operations (`ProgramOps`) that parses and evaluates a
// program text in a `PhraseEvalContext`, and the service fills that table from the command bar.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/base/time.h"
#include "kavelune/quick/quick_value.h"

namespace kavelune::quick {

// An option of a command or array phrase: name = literal.
struct ProgramOption {
  std::string name;
  std::variant<bool, double, std::string> value;
};

enum class ProgramKind : uint8_t { text, expression, command, array };

struct ParsedProgram {
  ProgramKind kind = ProgramKind::text;
  std::string text;                    // plain text: the text; array phrase: its display text
  std::vector<ProgramOption> options;  // command and array phrases
  std::shared_ptr<const void> tree;    // the evaluator's own form of the program
};

// A single value; its actions are only counted here, since a chosen candidate runs its
// program again.
struct ProgramValue {
  std::string text;
  bool has_actions = false;
};

struct ProgramArray {
  std::string display;
  std::vector<ProgramValue> elements;
};

using ProgramResult = std::variant<ProgramValue, ProgramArray>;

// The two services of the host, over the coordinator: the first answers a text without taking
// the operation's argument, the second the reverse lookup of the host's own context.
struct HostServices {
  std::function<std::string()> text;
  std::function<std::string(std::string_view text, std::string_view templ)> reverse_lookup;  // the comment of a text
};

// The evaluation context of phrase and word programs, its eleven operations in the command
// bar's order.
struct PhraseEvalContext {
  std::string code;
  LocalTime now;
  std::vector<std::string> history;   // most recent first
  const HostServices* host = nullptr;  // exact lookups only
  const QuickValue* value = nullptr;   // quick-input expressions

  std::string typed_code() const { return code; }
  // From 1; 0, negative or past the end give "".
  std::string history_entry(int64_t n) const;
  std::string host_text(std::string_view argument) const;
  std::string app_text(int which) const;  // the foreground application's three texts: ""
  // The variable's value, or "" when unset or not valid Unicode.
  std::string env(std::string_view name) const;
  std::string reverse_lookup(std::string_view text, std::string_view templ) const;
  LocalTime current_time() const { return now; }
  bool flag() const { return false; }
  const QuickValue* optional_value() const { return value; }
};

struct ProgramOps {
  // "$CC1", "$CC", "$SS" or "$AA" directly followed by "(", outside quoted strings.
  std::function<bool(std::string_view)> has_array_marker;
  std::function<Result<ParsedProgram>(std::string_view)> parse;
  // A parsed program's single value; an array phrase is an error.
  std::function<Result<ProgramValue>(const ParsedProgram&, const PhraseEvalContext&)> evaluate;
  // Parses and evaluates; arrays give their elements.
  std::function<Result<ProgramResult>(std::string_view, const PhraseEvalContext&)> evaluate_source;
};

// Whether a phrase or word text is a program: an array marker, or a "{" that is neither escaped
// by a backslash nor directly after a "$" (a "$$" pair leaves the next "{" bare).
bool is_program_text(const ProgramOps& ops, std::string_view text);

}  // namespace kavelune::quick
