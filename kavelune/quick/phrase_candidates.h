// kavelune/quick/phrase_candidates.h: phrases of the typed code (exact, expanded) and phrases
// whose code continues it (completions).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kavelune/base/time.h"
#include "kavelune/quick/program.h"
#include "kavelune/quick/template.h"
#include "kavelune/store/phrases.h"

namespace kavelune::quick {

struct PhraseIndexEntry {
  std::string text;
  int32_t weight = 0;
  int32_t position = 0;
  bool is_system = false;
};

// Code -> its enabled phrases, weight descending, then position ascending.
using PhraseIndex = std::unordered_map<std::string, std::vector<PhraseIndexEntry>>;

// The index of the enabled phrases among `entries`.
PhraseIndex build_phrase_index(std::span<const store::PhraseEntry> entries);

struct PhraseCandidate {
  std::string text;
  std::string completion;  // the untyped rest of the code: command and array completions only
  std::string source;      // the phrase text as stored
  std::optional<std::string> command;
  std::optional<std::string> full_code;
  int32_t weight = 0;
  bool is_system = false;

  friend bool operator==(const PhraseCandidate&, const PhraseCandidate&) = default;
};

// What both lookups read besides the index: the time of the lookup (once per call, so every
// date in one list agrees), the commit history and the command bar.
struct PhraseLookup {
  LocalTime now;
  std::vector<std::string> history;  // most recent first
  const ProgramOps* ops = nullptr;   // without it programs yield nothing
  const PhraseTemplateEnv* env = &default_phrase_env();
};

// The phrases of exactly `code`, each expanded into zero, one or several candidates; a phrase
// that cannot be expanded is logged and dropped.
std::vector<PhraseCandidate> expand_phrase_text(const PhraseIndex& index, std::string_view code,
                                                const PhraseLookup& lookup, const HostServices& host);

// The phrases whose code is longer than `code` and begins with it, none below `min_prefix`
// bytes; sorted by weight, then full code. Failures drop silently.
std::vector<PhraseCandidate> phrase_candidates(const PhraseIndex& index, std::string_view code,
                                               const PhraseLookup& lookup, size_t min_prefix);

}  // namespace kavelune::quick
