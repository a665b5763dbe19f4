// kavelune/quick/dict_candidates.h: dictionary words whose text is a "$" template or a
// command-bar program, expanded in a finished candidate list.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/time.h"
#include "kavelune/quick/program.h"
#include "kavelune/quick/template.h"

namespace kavelune::quick {

// The fields of a candidate that the expansion reads and writes. `origin` is the candidate's
// place in the caller's list: every other field of a result is copied from that candidate.
struct DictCandidate {
  size_t origin = 0;
  std::string text;
  std::string code;
  std::optional<std::string> command;  // present = a command candidate
  bool phrase = false;
  // Array completions: the word was found through another code and shows the array's display.
  std::optional<std::string> full_code;
  std::optional<std::string> display;
  std::optional<std::string> source;
  bool array_completion = false;

  friend bool operator==(const DictCandidate&, const DictCandidate&) = default;
};

// Read only when some ordinary text holds "$" or "{", so that the usual list costs one scan.
struct DictEvalInputs {
  std::function<LocalTime()> clock;
  std::function<std::vector<std::string>()> history;  // most recent first
  const HostServices* host = nullptr;
  const ProgramOps* ops = nullptr;
  const PhraseTemplateEnv* env = &default_phrase_env();
};

// Phrase and command candidates pass unchanged; a template word shows its expansion; a program
// word shows its value, becomes a command when it has actions, disappears when empty, and an
// array becomes its elements (found by its own code) or one array completion.
std::vector<DictCandidate> eval_cmdbar_dict_candidates(std::vector<DictCandidate> candidates, std::string_view code,
                                                       const DictEvalInputs& inputs);

}  // namespace kavelune::quick
