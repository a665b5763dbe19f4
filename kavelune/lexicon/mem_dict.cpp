/*
 * Orders dictionary entries and copies those of one code out of the in-memory table, so results
 * stay valid without it.
 */
#include "kavelune/lexicon/mem_dict.h"

#include <algorithm>

namespace kavelune::lexicon {

void sort_entries_by_weight(std::vector<DictEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const DictEntry& a, const DictEntry& b) {
    // Weights 5, 5, 9 with orders 2, 1, 7 come out as 9, then 5 with order 1, then 5 with order 2.
    if (a.weight != b.weight) return a.weight > b.weight;
    return a.order < b.order;
  });
}

std::vector<DictEntry> MemDict::get(std::string_view code) const {
  std::vector<DictEntry> out;
  const auto it = table_.codes.find(code);
  if (it == table_.codes.end()) return out;
  out.reserve(it->second.size());
  for (const CodeTableEntry& e : it->second) {
    out.push_back(DictEntry{std::string(code), e.text, e.syllable_mask, e.weight, e.order});
  }
  return out;
}

}  // namespace kavelune::lexicon
