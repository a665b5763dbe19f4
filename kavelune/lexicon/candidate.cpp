#include "kavelune/lexicon/candidate.h"

#include <algorithm>

namespace kavelune::lexicon {

void Candidate::add_code(std::string_view new_code) {
  if (new_code.empty() || new_code == code) return;
  if (std::find(other_codes.begin(), other_codes.end(), new_code) != other_codes.end()) return;
  other_codes.emplace_back(new_code);
}

std::strong_ordering candidate_order(const Candidate& a, const Candidate& b) {
  if (auto c = b.weight <=> a.weight; c != 0) return c;
  if (auto c = a.dict_order <=> b.dict_order; c != 0) return c;
  if (auto c = a.entry_order <=> b.entry_order; c != 0) return c;
  if (auto c = std::string_view(a.code) <=> std::string_view(b.code); c != 0) return c;
  if (auto c = b.consumed_len <=> a.consumed_len; c != 0) return c;
  return std::string_view(a.text) <=> std::string_view(b.text);
}

void sort_candidates(std::vector<Candidate>& candidates) {
  stable_sort_candidates(candidates, [](const Candidate& a, const Candidate& b) { return candidate_order(a, b) < 0; });
}

bool slice_contains_str(std::span<const Candidate> candidates, std::string_view text) {
  return std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) { return c.text == text; });
}

}  // namespace kavelune::lexicon
