// kavelune/engine/pinyin/pinyin_dict.cpp
#include "kavelune/engine/pinyin/pinyin_dict.h"

#include <algorithm>
#include <bit>

#include "kavelune/base/utf8.h"
#include "kavelune/engine/pinyin/syllable.h"
#include "kavelune/engine/pinyin/text_index.h"

namespace kavelune::engine::pinyin {

// The original is left as it was: the copy shares its dictionary and gets new caches. The tables
// are filled before the copy is returned and not changed afterwards, so they are read without a
// lock.
PinyinDict PinyinDict::with_syllable_cache() const {
  PinyinDict out = *this;
  if (!file_) return out;
  // Measured now, while the engine is built, rather than on the first key that completes.
  (void)file_->longest_syllable();
  auto cache = std::make_shared<SyllableCache>();
  for (std::string_view syllable : PINYIN_SYLLABLES) {
    const auto begin = static_cast<uint32_t>(cache->entries.size());
    visit_exact(syllable, [&](std::string_view text, int32_t weight, uint32_t order, uint64_t mask) {
      // Entries hold offsets into the pool, not views, because the pool may move in memory while
      // texts are still being appended.
      cache->entries.push_back({static_cast<uint32_t>(cache->pool.size()), static_cast<uint32_t>(text.size()), weight,
                                order, mask, word_base_score(weight, text), short_text_hash(text)});
      cache->pool.append(text);
    });
    // A text that came earlier in the list loses its hash (see visit_exact_direct). Equal hashes
    // stand for equal texts here: a text wrongly taken for a repeat is only looked up.
    std::vector<std::pair<uint64_t, uint32_t>> by_hash;
    // Pairing each hash with its entry index makes equal hashes sort by position in the list, so
    // the first of each run is the earliest entry.
    for (auto i = begin; i < cache->entries.size(); ++i) by_hash.emplace_back(cache->entries[i].hash, i);
    std::sort(by_hash.begin(), by_hash.end());
    for (size_t i = 1; i < by_hash.size(); ++i) {
      // Neighbours are compared in by_hash, which is not changed, so a whole run is caught: if
      // entries 10, 14 and 20 share a hash, 14 and 20 are set to 0 and 10 keeps it.
      if (by_hash[i].first == by_hash[i - 1].first) cache->entries[by_hash[i].second].hash = 0;
    }
    // A syllable without entries still gets a range, with begin equal to end, which later answers
    // "nothing" without walking the file.
    cache->ranges.emplace(syllable, std::pair{begin, static_cast<uint32_t>(cache->entries.size())});
  }
  out.cache_ = std::move(cache);
  // Starts empty and fills as abbreviations are asked; further copies of this dictionary share it.
  out.abbrevs_ = std::make_shared<AbbrevCache>();
  return out;
}

std::vector<DictEntry> PinyinDict::get(std::string_view code) const {
  if (holds_u_spelling(code)) {
    std::vector<DictEntry> out;
    visit_both_spellings(
        code, [&](std::string_view found, std::string_view text, int32_t weight, uint32_t order, uint64_t mask) {
          out.push_back({std::string(found), std::string(text), mask, weight, order});
        });
    return out;
  }
  if (mem_) return mem_->get(code);
  if (file_) return file_->lookup_exact(file_->main_trie(), code);
  return {};
}

// Visits the entries of each spelling in turn, keeping only those whose mask lets the changed
// letters be read as ü, and passes a word found under both spellings once.
void PinyinDict::visit_both_spellings(std::string_view code, const SpelledVisitor& visit) const {
  const std::vector<std::string> spellings = u_spellings(code);
  std::vector<std::pair<std::string, uint64_t>> seen;
  for (const std::string& spelling : spellings) {
    const bool first = &spelling == &spellings.front();
    visit_literal(spelling, [&](std::string_view text, int32_t weight, uint32_t order, uint64_t mask) {
      if (!reads_u_where_changed(code, spelling, mask)) return;
      const auto same = [&](const auto& s) { return s.second == mask && s.first == text; };
      // Entries of the first spelling are not checked, so its stored list passes through
      // unchanged. A repeat needs the same text and the same mask; the same text cut differently
      // is another reading and is kept.
      if (!first && std::any_of(seen.begin(), seen.end(), same)) return;
      // The text is copied because the view ends with the call, while the comparison is needed for
      // the next spelling.
      seen.emplace_back(std::string(text), mask);
      visit(spelling, text, weight, order, mask);
    });
  }
}

// Null means the cache cannot tell, and the caller must ask the dictionary; an empty range means
// the syllable is known to have no entries. The length test spares longer codes a hash lookup.
const std::pair<uint32_t, uint32_t>* PinyinDict::cached_range(std::string_view code) const {
  if (!cache_ || code.size() > kMaxSyllableLength) return nullptr;
  const auto it = cache_->ranges.find(code);
  return it == cache_->ranges.end() ? nullptr : &it->second;
}

bool PinyinDict::visit_cached(std::string_view code, const EntryVisitor& visit) const {
  const auto* range = cached_range(code);
  if (!range) return false;
  const std::string_view pool(cache_->pool);
  for (uint32_t i = range->first; i < range->second; ++i) {
    const auto& e = cache_->entries[i];
    visit(pool.substr(e.text_offset, e.text_length), e.weight, e.order, e.mask);
  }
  // True even when no entry was visited, so the caller does not go on to the file.
  return true;
}

void PinyinDict::visit_exact(std::string_view code, const EntryVisitor& visit) const {
  if (holds_u_spelling(code)) {
    return visit_both_spellings(code, [&](std::string_view, std::string_view text, int32_t weight, uint32_t order,
                                          uint64_t mask) { visit(text, weight, order, mask); });
  }
  visit_literal(code, visit);
}

// The in-memory form answers first and by itself; the compiled form tries the syllable cache
// before walking the trie.
void PinyinDict::visit_literal(std::string_view code, const EntryVisitor& visit) const {
  if (mem_) {
    const auto it = mem_->codes().find(code);
    if (it == mem_->codes().end()) return;
    for (const auto& e : it->second) visit(e.text, e.weight, e.order, e.syllable_mask);
    return;
  }
  if (!file_) return;
  if (visit_cached(code, visit)) return;
  const auto& trie = file_->main_trie();
  const auto node = file_->walk(trie, code);
  if (!node) return;
  const auto key = file_->terminal_value(trie, *node);
  // The walk can end on a node that is only the beginning of longer codes; it has no value and so
  // no entries.
  if (!key) return;
  file_->visit_key_entries(trie, *key, visit);
}

std::optional<PinyinDict::CodeCursor> PinyinDict::advance(CodeCursor at, std::string_view letters) const {
  // Without a compiled file there is no node to move, so the cursor comes back unchanged and
  // visit_at looks the code up by its letters.
  if (!file_) return at;
  const auto node = file_->walk_from(file_->main_trie(), at.node, letters);
  if (!node) return std::nullopt;
  return CodeCursor{*node};
}

// `at` has to be where the walk of this same `code` ended, since the cache is asked by letters and
// the file by node.
void PinyinDict::visit_at(CodeCursor at, std::string_view code, const EntryVisitor& visit) const {
  // A cursor follows one spelling only, so a code with a ü drops it and is looked up afresh under
  // both.
  if (!file_ || holds_u_spelling(code)) return visit_exact(code, visit);
  if (visit_cached(code, visit)) return;
  const auto& trie = file_->main_trie();
  const auto key = file_->terminal_value(trie, at.node);
  if (!key) return;
  file_->visit_key_entries(trie, *key, visit);
}

std::vector<WordEntry> PinyinDict::lookup_exact(std::string_view code) const {
  std::vector<WordEntry> out;
  visit_exact(code, [&](std::string_view text, int32_t weight, uint32_t order, uint64_t) {
    out.push_back({std::string(text), weight, order});
  });
  return out;
}

std::vector<DictEntry> PinyinDict::lookup_prefix(std::string_view prefix, uint32_t limit,
                                                 uint32_t max_syllables) const {
  if (limit == 0) return {};
  if (holds_u_spelling(prefix, true)) {
    // The best of both spellings, each word once, as visit_both_spellings gives them.
    std::vector<DictEntry> out;
    // Each spelling is asked for the full limit, since all the best entries may lie under one of
    // them. With a limit of 5, two spellings can bring 10 entries, which are then cleared of
    // repeats, sorted and cut to 5.
    for (const std::string& spelling : u_spellings(prefix, true)) {
      for (auto& e : literal_prefix(spelling, limit, max_syllables)) {
        if (!reads_u_where_changed(prefix, e.code, e.syllable_mask)) continue;
        const auto same = [&](const DictEntry& d) { return d.syllable_mask == e.syllable_mask && d.text == e.text; };
        if (std::any_of(out.begin(), out.end(), same)) continue;
        out.push_back(std::move(e));
      }
    }
    if (out.size() >= 2) lexicon::sort_entries_by_weight(out);
    if (out.size() > limit) out.resize(limit);
    return out;
  }
  return literal_prefix(prefix, limit, max_syllables);
}

std::vector<DictEntry> PinyinDict::literal_prefix(std::string_view prefix, uint32_t limit,
                                                  uint32_t max_syllables) const {
  if (file_) return file_->top_completions(prefix, limit, max_syllables).entries;
  std::vector<DictEntry> out;
  if (!mem_) return out;
  const auto& codes = mem_->codes();
  // The codes are sorted, so those sharing the prefix stand together from lower_bound on, and the
  // first one without it ends the search.
  for (auto it = codes.lower_bound(prefix); it != codes.end(); ++it) {
    if (!it->first.starts_with(prefix)) break;
    for (const auto& e : it->second) {
      // Each set bit is one syllable: zhongguo with bits 0 and 5 counts as two and is dropped when
      // max_syllables is 1. A zero mask says nothing about the count, so the entry stays.
      if (e.syllable_mask != 0 && static_cast<uint32_t>(std::popcount(e.syllable_mask)) > max_syllables) continue;
      out.push_back({it->first, e.text, e.syllable_mask, e.weight, e.order});
    }
    // A code's entries are never split by the cut.
    if (out.size() >= 2ull * limit) break;
  }
  // The walk gathers in code order and stops after the code that brings it to twice the limit, so
  // a limit of 10 ends at 20 entries or a few more. The sort then picks the best of those
  // gathered.
  if (out.size() >= 2) lexicon::sort_entries_by_weight(out);
  if (out.size() > limit) out.resize(limit);
  return out;
}

std::vector<std::string> PinyinDict::lookup_abbrev(std::string_view abbrev, uint32_t limit) const {
  // Two letters make at most 676 abbreviations, and callers ask with two or three limits.
  constexpr size_t kKeptAbbrevLength = 2;
  constexpr size_t kKeptAnswers = 4096;
  if (!abbrevs_ || abbrev.size() > kKeptAbbrevLength) return search_abbrev(abbrev, limit);
  // The limit is part of the key because a stored answer is already cut to it; the answer for 5
  // could not serve a request for 20.
  std::pair<std::string, uint32_t> key{std::string(abbrev), limit};
  {
    std::lock_guard lock(abbrevs_->mutex);
    if (const auto it = abbrevs_->answers.find(key); it != abbrevs_->answers.end()) return it->second;
  }
  // The search runs without the lock, so a slow one does not hold up other threads. Two threads
  // may both work out the same answer; try_emplace keeps the one that arrives first.
  std::vector<std::string> out = search_abbrev(abbrev, limit);
  std::lock_guard lock(abbrevs_->mutex);
  // Once 4096 answers are held, new ones are returned but not stored, and none is removed.
  if (abbrevs_->answers.size() < kKeptAnswers) abbrevs_->answers.try_emplace(std::move(key), out);
  return out;
}

std::vector<std::string> PinyinDict::search_abbrev(std::string_view abbrev, uint32_t limit) const {
  std::vector<std::string> out;
  if (!file_ || !file_->abbreviation_trie()) return out;
  const auto& trie = *file_->abbreviation_trie();
  const auto node = file_->walk(trie, abbrev);
  if (!node) return out;
  const auto key = file_->terminal_value(trie, *node);
  if (!key) return out;
  // A short abbreviation files thousands of codes: only the best `limit` are wanted, in the
  // order a stable sort by weight would give them, so the rest are never copied.
  struct Found {
    int32_t weight;
    uint32_t order;
    // The position in which the entry was visited, used as the last tie-break.
    uint32_t index;
    std::string_view code;
  };
  std::vector<Found> found;
  file_->visit_key_entries(trie, *key, [&](std::string_view code, int32_t weight, uint32_t order, uint64_t) {
    found.push_back({weight, order, static_cast<uint32_t>(found.size()), code});
  });
  // No two entries compare equal, as their indexes differ. That matters because partial_sort does
  // not keep the order of equal elements. For (weight 80, order 4), (90, 7) and (80, 2) with a
  // limit of 2, the result is 90, then the 80 of order 2.
  const auto better = [](const Found& a, const Found& b) {
    if (a.weight != b.weight) return a.weight > b.weight;
    if (a.order != b.order) return a.order < b.order;
    return a.index < b.index;
  };
  // Capped at the number found, so that a limit larger than the list does not put the middle
  // iterator past its end.
  const size_t kept = std::min<size_t>(found.size(), limit);
  std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(kept), found.end(), better);
  out.reserve(kept);
  for (size_t i = 0; i < kept; ++i) out.emplace_back(found[i].code);
  return out;
}

}  // namespace kavelune::engine::pinyin
