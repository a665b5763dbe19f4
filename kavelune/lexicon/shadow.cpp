/*
 * Edits a finished candidate list in place, dropping hidden texts before any pin is applied, so
 * that a pin cannot bring a hidden candidate back.
 */
#include "kavelune/lexicon/shadow.h"

#include <algorithm>
#include <unordered_set>

namespace kavelune::lexicon {

void apply_shadow(std::vector<Candidate>& candidates, std::span<const std::string> deleted,
                  std::span<const ShadowPin> pinned) {
  if (!deleted.empty()) {
    const std::unordered_set<std::string_view> hidden(deleted.begin(), deleted.end());
    std::erase_if(candidates, [&](const Candidate& c) { return hidden.contains(c.text); });
  }
  if (pinned.empty()) return;
  std::vector<size_t> order(pinned.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Equal rows go by falling index: with d and e both pinned to row 1, e is inserted first and d
  // then pushes it to row 2.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (pinned[a].position != pinned[b].position) return pinned[a].position < pinned[b].position;
    return a > b;
  });
  for (const size_t index : order) {
    const ShadowPin& pin = pinned[index];
    const bool by_id = pin.cand_id && !pin.cand_id->empty();
    const auto it = std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& c) {
      return by_id ? c.cand_id == *pin.cand_id : c.text == pin.word;
    });
    if (it == candidates.end()) continue;
    Candidate moved = std::move(*it);
    candidates.erase(it);
    // The size is taken after the erase, so the clamp can reach the end: of five candidates four
    // remain, and row 99 becomes 4.
    const size_t row = std::min<size_t>(pin.position, candidates.size());
    candidates.insert(candidates.begin() + static_cast<std::ptrdiff_t>(row), std::move(moved));
  }
}

}  // namespace kavelune::lexicon
