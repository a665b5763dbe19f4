// kavelune/coordinator/menu/candidate_ops.h: candidate operations against the user-data store.
// Operation codes: 0 pin to the top, 1 move up, 2 move down, 3 delete, 4 back to the default.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/coordinator/input_state.h"
#include "kavelune/coordinator/menu/menu_feature.h"

namespace kavelune::store {
class Store;
}

namespace kavelune::coordinator::menu {

// A phrase whose text is an array phrase ("$SS"/"$AA"), unless it is an expansion (it then stands
// for its own code): the candidate operations leave it alone and the menu offers none of them.
bool is_array_phrase(const Candidate& c);

// With the input mutex held: the operation on row `row` of the current page, then the list is
// queried again and drawn. Store failures are logged ("candidate op failed: …") and dropped.
void run_candidate_op(Coordinator& core, InputState& s, const ConfigBundle& cfg, uint8_t op, size_t row);

// Deletes a candidate from user data: a phrase is disabled, a user or temporary word removed,
// anything else hidden for the typed code. Without a store nothing happens.
Result<void> delete_candidate(Coordinator& core, std::string_view schema, std::string_view typed, const Candidate& c);

std::optional<CandidateOpTarget> candidate_op_target(Coordinator& core, const InputState& s);

bool word_recorded_under(store::Store& store, bool user, std::string_view schema, std::string_view code,
                         std::string_view text);
using lexicon::slice_contains_str;

}  // namespace kavelune::coordinator::menu
