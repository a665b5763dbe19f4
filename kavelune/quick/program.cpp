/*
 * Answers the lookups a phrase program makes during evaluation, mostly with an empty string when
 * there is nothing to give, and tells program texts from plain ones.
 */
#include "kavelune/quick/program.h"

#include "kavelune/base/utf8.h"
#include "kavelune/platform/env.h"

namespace kavelune::quick {

std::string PhraseEvalContext::history_entry(int64_t n) const {
  // Zero and negatives are ruled out before the unsigned cast. With two entries, 1 gives
  // history[0] and 3 gives "".
  if (n < 1 || static_cast<uint64_t>(n) > history.size()) return {};
  return history[static_cast<size_t>(n - 1)];
}

std::string PhraseEvalContext::host_text(std::string_view) const {
  // Calling an empty std::function throws, so the member is tested as well as the pointer.
  return host && host->text ? host->text() : std::string();
}

std::string PhraseEvalContext::app_text(int) const { return {}; }

std::string PhraseEvalContext::env(std::string_view name) const {
  auto value = platform::get_env(name);
  if (!value || !*value || !is_valid_utf8(**value)) return {};
  return std::move(**value);
}

std::string PhraseEvalContext::reverse_lookup(std::string_view text, std::string_view templ) const {
  return host && host->reverse_lookup ? host->reverse_lookup(text, templ) : std::string();
}

bool is_program_text(const ProgramOps& ops, std::string_view text) {
  if (ops.has_array_marker && ops.has_array_marker(text)) return true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      ++i;
    } else if (c == '$' && i + 1 < text.size() && (text[i + 1] == '{' || text[i + 1] == '$')) {
      // Both characters are consumed, so "${" is plain while "$${" still reaches the bare brace.
      ++i;
    } else if (c == '{') {
      return true;
    }
  }
  return false;
}

}  // namespace kavelune::quick
