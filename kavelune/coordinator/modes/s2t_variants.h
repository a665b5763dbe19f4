// kavelune/coordinator/modes/s2t_variants.h: the further traditional forms of single-character
// candidates, offered as rows of their own while traditional output is on.
#pragma once

#include <vector>

#include "kavelune/lexicon/candidate.h"
#include "kavelune/lexicon/s2t.h"

namespace kavelune::coordinator::modes {

// After each single-character candidate (not a command, an expansion or a row with a fixed
// output form) inserts one copy per traditional form of its character-table entry that differs
// from the converter's own choice, with that form as the copy's fixed output form. Without a
// character table nothing changes.
void apply_s2t_variants(std::vector<lexicon::Candidate>& candidates, const lexicon::S2tConverter& converter);

}  // namespace kavelune::coordinator::modes
