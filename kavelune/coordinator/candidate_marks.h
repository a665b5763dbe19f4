// kavelune/coordinator/candidate_marks.h: the marks the candidate pipeline puts on candidates.
// They live in bits 16 and up of `Candidate::tag`, whose low byte the engines use for the
// extra-syllable count, so the marks travel with a candidate through every sort and merge.
#pragma once

#include <cstdint>

#include "kavelune/engine/engine.h"
#include "kavelune/lexicon/candidate.h"

namespace kavelune::coordinator {

enum class Mark : uint32_t {
  demoted = 1u << 16,    // outside the common-character scope, shown after the in-scope ones
  preferred = 1u << 17,  // sorts before its equals (phrases of exactly the typed code)
  expansion = 1u << 18,  // choosing it replaces the composition by `command_input`
  command = 1u << 19,    // committing it runs `command` instead of typing its text
  reevaluate = 1u << 20, // a command whose expression is evaluated again when committed
};

inline bool has_mark(const lexicon::Candidate& c, Mark m) { return (c.tag & static_cast<uint32_t>(m)) != 0; }
inline void set_mark(lexicon::Candidate& c, Mark m, bool on = true) {
  if (on) c.tag |= static_cast<uint32_t>(m);
  else c.tag &= ~static_cast<uint32_t>(m);
}

inline bool is_common(const lexicon::Candidate& c) { return engine::flag(c, engine::CandidateFlag::all_common); }
inline bool is_command(const lexicon::Candidate& c) { return has_mark(c, Mark::command); }

}  // namespace kavelune::coordinator
