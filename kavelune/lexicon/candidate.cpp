#include "kavelune/lexicon/candidate.h"

#include <algorithm>

namespace kavelune::lexicon {

void Candidate::add_code(std::string_view new_code) {
  if (new_code.empty() || new_code == code) return;
  if (std::find(other_codes.begin(), other_codes.end(), new_code) != other_codes.end()) return;
  other_codes.emplace_back(new_code);
}

void Candidate::add_codes_of(const Candidate& other) {
  add_code(other.code);
  for (const std::string& c : other.other_codes) add_code(c);
}

std::strong_ordering candidate_order(const Candidate& a, const Candidate& b) {
  if (auto c = b.weight <=> a.weight; c != 0) return c;
  if (auto c = a.dict_order <=> b.dict_order; c != 0) return c;
  if (auto c = a.entry_order <=> b.entry_order; c != 0) return c;
  if (auto c = std::string_view(a.code) <=> std::string_view(b.code); c != 0) return c;
  if (auto c = b.consumed_len <=> a.consumed_len; c != 0) return c;
  return std::string_view(a.text) <=> std::string_view(b.text);
}

void gather_candidates(std::vector<Candidate>& candidates, std::span<const uint32_t> order) {
  const size_t kept = order.size();
  if (std::is_sorted(order.begin(), order.end())) {
    // Only some go (the usual filter): the rest close up, those before the first gap untouched.
    for (size_t i = 0; i < kept; ++i) {
      if (order[i] != i) candidates[i] = std::move(candidates[order[i]]);
    }
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(kept), candidates.end());
    return;
  }
  constexpr uint32_t kFree = UINT32_MAX;
  // taker[p]: the place that wants the candidate at p (p < kept), kFree when it goes.
  std::vector<uint32_t> taker(kept, kFree);
  for (uint32_t i = 0; i < kept; ++i) {
    if (order[i] < kept) taker[order[i]] = i;
  }
  std::vector<uint8_t> placed(kept);
  // Chains first: a place whose own candidate goes is filled, then the place it was filled
  // from, until the source lies past the kept run.
  for (uint32_t start = 0; start < kept; ++start) {
    if (taker[start] != kFree || placed[start]) continue;
    for (uint32_t at = start;;) {
      const uint32_t from = order[at];
      candidates[at] = std::move(candidates[from]);
      placed[at] = 1;
      if (from >= kept) break;
      at = from;
    }
  }
  // What is left are cycles among the kept places; a place in its own place is one already.
  for (uint32_t start = 0; start < kept; ++start) {
    if (placed[start]) continue;
    placed[start] = 1;
    if (order[start] == start) continue;
    Candidate held = std::move(candidates[start]);
    uint32_t at = start;
    while (order[at] != start) {
      const uint32_t from = order[at];
      candidates[at] = std::move(candidates[from]);
      placed[from] = 1;
      at = from;
    }
    candidates[at] = std::move(held);
  }
  candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(kept), candidates.end());
}

void permute_candidates(std::vector<Candidate>& candidates, std::span<const uint32_t> from) {
  gather_candidates(candidates, from);
}

void sort_candidates(std::vector<Candidate>& candidates) {
  stable_sort_candidates(candidates, [](const Candidate& a, const Candidate& b) { return candidate_order(a, b) < 0; });
}

bool slice_contains_str(std::span<const Candidate> candidates, std::string_view text) {
  return std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) { return c.text == text; });
}

}  // namespace kavelune::lexicon
