/*
 * Asks several dictionaries for one code and folds candidates of equal text into one.
 * CompositeDict::lookup collects the raw answers in member order under the shared lock, then runs
 * merge_same_texts and sort_and_limit over the joined list. Member order matters, because the
 * candidate met first stays and later ones only add to it. Dictionary::lookup_merged runs the same
 * steps for a single dictionary, and the composite hands over to it when nothing but the last
 * enabled member is left to answer.
 */
#include "kavelune/lexicon/composite_dict.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "kavelune/lexicon/text_slots.h"

namespace kavelune::lexicon {

void merge_candidate(Candidate& kept, const Candidate& found, LookupMode mode) {
  kept.weight = std::max(kept.weight, found.weight);
  if (kept.source == found.source) kept.add_codes_of(found);
  // Only prefix mode lets a shorter code take over, and equal lengths leave the first code in
  // place. With kept "abc" and found "ab" the code becomes "ab", the mask comes along with it, and
  // "abc" goes to other_codes.
  if (mode == LookupMode::prefix && found.code.size() < kept.code.size()) {
    std::string previous = std::move(kept.code);
    kept.code = found.code;
    kept.syllable_mask = found.syllable_mask;
    kept.entry_order = std::min(kept.entry_order, found.entry_order);
    kept.add_code(previous);
    // other_codes may already hold the code just promoted, and a code must not be listed in both
    // places.
    std::erase(kept.other_codes, kept.code);
  }
}

namespace {

std::vector<Candidate> ask(const Dictionary& dict, std::string_view code, uint32_t limit, LookupMode mode) {
  switch (mode) {
    case LookupMode::exact: return dict.lookup(code, limit);
    case LookupMode::prefix: return dict.lookup_prefix(code, limit);
    case LookupMode::abbrev: return dict.lookup_abbrev(code, limit);
  }
  return {};
}

}  // namespace

void merge_same_texts(std::vector<Candidate>& candidates, LookupMode mode) {
  // The kept ones close up as they go.
  TextSlots kept_texts(candidates.size());
  size_t kept = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    // A new text is recorded at position `kept`, so its candidate has to be moved there before the
    // next round. For the texts 工 甲 工 乙, the third merges into slot 0, the fourth moves from 3 to
    // 2, and the erase drops the tail from 3.
    if (const auto first = kept_texts.find_or_add(candidates, candidates[i].text, kept)) {
      merge_candidate(candidates[*first], candidates[i], mode);
      continue;
    }
    if (kept != i) candidates[kept] = std::move(candidates[i]);
    ++kept;
  }
  candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(kept), candidates.end());
}

std::vector<Candidate> Dictionary::lookup_merged(std::string_view code, uint32_t limit, LookupMode mode) const {
  std::vector<Candidate> found = ask(*this, code, limit, mode);
  merge_same_texts(found, mode);
  // Sorting has to follow the merge, since a merge can raise the weight of the kept candidate.
  sort_and_limit(found, limit);
  return found;
}

void CompositeDict::add(std::unique_ptr<Dictionary> member) {
  if (!member) return;
  std::unique_lock lock(mutex_);
  members_.push_back(std::move(member));
  // Only the new member can be out of place: move it back past members of a larger kind.
  for (size_t i = members_.size() - 1; i > 0 && members_[i - 1]->kind() > members_[i]->kind(); --i) {
    // The strict comparison stops at an equal kind, so a newcomer never passes a member of its own
    // kind.
    std::swap(members_[i - 1], members_[i]);
  }
}

std::vector<Candidate> CompositeDict::lookup(std::string_view code, uint32_t limit, LookupMode mode) const {
  std::shared_lock lock(mutex_);
  // Every member's answer first, so that the candidates are moved into one list at most once
  // (not at all when a single member answers, the usual case) and stay in place while merging.
  std::vector<std::vector<Candidate>> answers;
  size_t total = 0;
  size_t last_enabled = members_.size();
  // Counts down without wrapping below zero; with no enabled member last_enabled stays at size(),
  // which no index in the next loop reaches.
  for (size_t i = members_.size(); i-- > 0;) {
    if (members_[i]->is_enabled()) {
      last_enabled = i;
      break;
    }
  }
  for (size_t i = 0; i < members_.size(); ++i) {
    const auto& member = members_[i];
    if (!member->is_enabled()) continue;
    if (i == last_enabled && answers.empty()) {
      // The only member to answer: its own merged answer is the composite's, and a member may
      // keep those ready.
      std::vector<Candidate> found = member->lookup_merged(code, limit, mode);
      for (Candidate& c : found) c.dict_order = member->order();
      return found;
    }
    std::vector<Candidate> found = ask(*member, code, limit, mode);
    if (found.empty()) continue;
    const int32_t order = member->order();
    for (Candidate& c : found) c.dict_order = order;
    total += found.size();
    answers.push_back(std::move(found));
  }
  if (answers.empty()) return {};
  std::vector<Candidate> result;
  if (answers.size() == 1) {
    result = std::move(answers.front());
  } else {
    result.reserve(total);
    for (auto& found : answers) std::move(found.begin(), found.end(), std::back_inserter(result));
  }

  merge_same_texts(result, mode);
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
    // No early exit, as several members may share the name. The result tells that the name was
    // found, not that a flag changed.
    member->set_enabled(enabled);
    matched = true;
  }
  return matched;
}

}  // namespace kavelune::lexicon
