// kavelune/quick/phrase_candidates.h: phrases of the typed code (exact, expanded) and phrases
// whose code continues it (completions).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
  // `text` as `parsed_by` parsed it when the index was built (none: it did not parse), so that
  // completions evaluate it on every key without parsing it again.
  const ProgramOps* parsed_by = nullptr;
  std::optional<ParsedProgram> program;
};

// Code -> its enabled phrases, weight descending, then position ascending. Ordered by code, so
// the codes that begin with a typed code are one range after it.
using PhraseIndex = std::map<std::string, std::vector<PhraseIndexEntry>, std::less<>>;

// The index of the enabled phrases among `entries`, their programs parsed by `ops` (none: kept
// as they are, parsed by whoever looks them up with ops).
PhraseIndex build_phrase_index(std::span<const store::PhraseEntry> entries, const ProgramOps* ops = nullptr);

// Parses every phrase of `index` by `ops` anew, for look-ups with other ops than it was built for.
void parse_phrase_programs(PhraseIndex& index, const ProgramOps* ops);

// Whether some phrase has a code longer than `code` that begins with it.
bool has_phrase_completion(const PhraseIndex& index, std::string_view code);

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
// bytes; sorted by weight, then full code (absent counting as empty), then code, then the order
// of the index. Failures drop silently.
std::vector<PhraseCandidate> phrase_candidates(const PhraseIndex& index, std::string_view code,
                                               const PhraseLookup& lookup, size_t min_prefix);

}  // namespace kavelune::quick
