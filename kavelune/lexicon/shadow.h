// kavelune/lexicon/shadow.h: hidden and pinned candidates applied to a finished list.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "kavelune/lexicon/candidate.h"
#include "kavelune/lexicon/user_store.h"

namespace kavelune::lexicon {

// Removes every candidate whose text is hidden, then moves each pinned candidate to its row
// (or the end when the row is past it). Pins are applied by row and, within a row, from the
// last stored to the first, so pins of one row keep their stored order from that row on.
// A pin with a non-empty cand_id matches that identifier only, never the text.
void apply_shadow(std::vector<Candidate>& candidates, std::span<const std::string> deleted,
                  std::span<const ShadowPin> pinned);

}  // namespace kavelune::lexicon
