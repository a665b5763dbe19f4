// kavelune/coordinator/query_order.h: the list operations of the candidate query pipeline,
// pure functions of the list and a few settings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kavelune/base/text_hash.h"
#include "kavelune/coordinator/input_state.h"

namespace kavelune::coordinator {

// Negative when `a` comes first, 0 when the keys tie, positive otherwise. Keys: consumed input
// (longer first, 0 = all), the pinyin class keys (on equal consumed input), preferred, a
// code-table candidate of exactly the composition's code, the source class (mixed schemes
// only), weight (unless the engine keeps its base order), dictionary order, entry order.
int query_order(const Candidate& a, const Candidate& b, bool base_sort, bool mixed, std::string_view composition);

// Each step below comes in two forms. The list form reorders the list itself. The order form
// works on `order`, positions in `pool` that stand for the list pool[order[0]], pool[order[1]],
// ...: it reorders or shortens `order` alone and writes into a candidate only what the step
// gives it (a merge's codes, a demotion's mark), so that a pipeline of steps moves each
// candidate once at the end (lexicon::gather_candidates).

// A stable sort of the list by query_order.
void sort_by_query_order(std::vector<Candidate>& list, bool base_sort, bool mixed, std::string_view composition);
void sort_by_query_order(const std::vector<Candidate>& pool, std::vector<uint32_t>& order, bool base_sort,
                         bool mixed, std::string_view composition);

// Keeps the first candidate of each text; a later one of the same source gives it its codes.
// `hashes[p]` is a hash of pool[p].text (quick_text_key).
void merge_duplicate_texts(std::vector<Candidate>& list);
void merge_duplicate_texts(std::vector<Candidate>& pool, std::vector<uint32_t>& order,
                           std::span<const uint64_t> hashes);

// True when no text is listed twice in `order`, seen without a table of the texts: the first
// `distinct` candidates of the pool are known to differ in text from one another, and no listed
// candidate past them (at most a few) has the text hash of another listed one. False where that
// is not known so cheaply; merge_duplicate_texts then finds out. A code table's answer lists
// each text once and the query adds a phrase or two, if any.
inline bool texts_known_distinct(std::span<const uint32_t> order, std::span<const uint64_t> hashes, size_t distinct) {
  if (distinct == 0) return false;
  std::array<uint32_t, 8> others;
  size_t count = 0;
  for (const uint32_t p : order) {
    if (p < distinct) continue;
    if (count == others.size()) return false;
    others[count++] = p;
  }
  for (const uint32_t p : order) {
    for (size_t i = 0; i < count; ++i) {
      if (others[i] != p && hashes[others[i]] == hashes[p]) return false;
    }
  }
  return true;
}

// The search-scope filter: mode 0, or no common-character set, keeps everything; mode 1 keeps
// common candidates (and phrases, commands, expansions); mode 2 drops an uncommon candidate
// only where a common one of the same code and source exists. Dropped candidates are kept at
// the end, marked demoted, while `relaxed` is set.
void apply_scope_filter(std::vector<Candidate>& list, bool relaxed, uint8_t mode, bool have_common_set);
void apply_scope_filter(std::vector<Candidate>& pool, std::vector<uint32_t>& order, bool relaxed, uint8_t mode,
                        bool have_common_set);

// A single character that already led the list for a shorter code yields the top to the first
// word of the list, moving behind the last in-scope candidate. `level` is 0 to 3.
void short_code_yield(std::vector<Candidate>& list, const std::array<std::optional<PrefixRecord>, 3>& prefixes,
                      std::string_view composition, uint64_t level);
void short_code_yield(const std::vector<Candidate>& pool, std::vector<uint32_t>& order,
                      const std::array<std::optional<PrefixRecord>, 3>& prefixes, std::string_view composition,
                      uint64_t level);

}  // namespace kavelune::coordinator
