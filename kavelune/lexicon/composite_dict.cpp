#include "kavelune/lexicon/composite_dict.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kavelune::lexicon {
namespace {

void merge_into(Candidate& kept, Candidate& found, LookupMode mode) {
  kept.weight = std::max(kept.weight, found.weight);
  if (kept.source == found.source) {
    kept.add_code(found.code);
    for (const std::string& other : found.other_codes) kept.add_code(other);
  }
  if (mode == LookupMode::prefix && found.code.size() < kept.code.size()) {
    std::string previous = std::move(kept.code);
    kept.code = found.code;
    kept.syllable_mask = found.syllable_mask;
    kept.entry_order = std::min(kept.entry_order, found.entry_order);
    kept.add_code(previous);
    std::erase(kept.other_codes, kept.code);
  }
}

}  // namespace

void CompositeDict::add(std::unique_ptr<Dictionary> member) {
  if (!member) return;
  std::unique_lock lock(mutex_);
  members_.push_back(std::move(member));
  // Only the new member can be out of place: move it back past members of a larger kind.
  for (size_t i = members_.size() - 1; i > 0 && members_[i - 1]->kind() > members_[i]->kind(); --i) {
    std::swap(members_[i - 1], members_[i]);
  }
}

std::vector<Candidate> CompositeDict::lookup(std::string_view code, uint32_t limit, LookupMode mode) const {
  std::shared_lock lock(mutex_);
  std::vector<Candidate> result;
  std::unordered_map<std::string, size_t> by_text;
  for (const auto& member : members_) {
    if (!member->is_enabled()) continue;
    std::vector<Candidate> found;
    switch (mode) {
      case LookupMode::exact: found = member->lookup(code, limit); break;
      case LookupMode::prefix: found = member->lookup_prefix(code, limit); break;
      case LookupMode::abbrev: found = member->lookup_abbrev(code, limit); break;
    }
    const int32_t order = member->order();
    result.reserve(result.size() + found.size());
    for (Candidate& c : found) {
      c.dict_order = order;
      const auto [it, inserted] = by_text.try_emplace(c.text, result.size());
      if (inserted) {
        result.push_back(std::move(c));
      } else {
        merge_into(result[it->second], c, mode);
      }
    }
  }
  sort_and_limit(result, limit);
  return result;
}

bool CompositeDict::has_longer_code(std::string_view code) const {
  std::shared_lock lock(mutex_);
  return std::any_of(members_.begin(), members_.end(),
                     [&](const auto& m) { return m->is_enabled() && m->has_longer_code(code); });
}

bool CompositeDict::set_enabled(std::string_view name, bool enabled) {
  std::shared_lock lock(mutex_);
  bool matched = false;
  for (const auto& member : members_) {
    if (member->name() != name) continue;
    member->set_enabled(enabled);
    matched = true;
  }
  return matched;
}

}  // namespace kavelune::lexicon
