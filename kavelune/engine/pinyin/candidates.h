// kavelune/engine/pinyin/candidates.h: the composition text of typed pinyin, and the rules
// every candidate source of the pinyin query shares: adding, merging by text, the final order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/engine/pinyin/syllable.h"
#include "kavelune/lexicon/candidate.h"

namespace kavelune::engine::pinyin {

using lexicon::Candidate;

struct CompositionParts {
  std::string display;
  std::vector<std::string> syllables;
  std::string tail;  // letters after the last complete syllable
  friend bool operator==(const CompositionParts&, const CompositionParts&) = default;
};

CompositionParts split_for_display(const SyllableTrie& trie, std::string_view text);
// Keeps the user's apostrophes (doubled ones included) where they were typed.
CompositionParts composition_parts(const SyllableTrie& trie, std::string_view text);
std::string display_with_mask(std::string_view code, uint64_t mask, std::string_view tail);

// The pinyin engine's flags on the shared candidate record.
struct PinyinFlags {
  bool is_fuzzy = false;
  bool is_abbrev = false;
  bool from_greedy_split = false;
  bool is_completion = false;
  bool is_partial = false;
  bool completion_trusted = false;
};
PinyinFlags pinyin_flags(const Candidate& c);
void set_pinyin_flags(Candidate& c, const PinyinFlags& flags);

// Appends the record of a dictionary word as add_word_candidate does, without its checks. Built
// in place: a record is large, and the word lists run to hundreds.
Candidate& append_word_candidate(std::vector<Candidate>& candidates, std::string_view input, std::string_view text,
                                 std::string_view code, int32_t weight, uint32_t order, bool is_fuzzy,
                                 bool is_completion, uint64_t syllable_mask, bool completion_trusted);
// Appends a dictionary word unless its text is empty or already listed.
void add_word_candidate(std::string_view input, std::vector<Candidate>& candidates, std::string text,
                        std::string code, int32_t weight, uint32_t order, bool is_fuzzy, bool is_completion,
                        uint64_t syllable_mask, bool completion_trusted);

inline constexpr size_t kMaxGreedyCandidates = 24;

// A word of the full-pinyin reading of double-pinyin keys; a repeated text replaces the earlier
// one only when that consumed less (and not 0); at most 24 appended past `base_count`.
void add_greedy_candidate(size_t input_len, size_t base_count, std::vector<Candidate>& candidates, std::string text,
                          std::string code, int32_t weight, uint32_t order, uint64_t syllable_mask,
                          bool is_completion, uint64_t consumed_len, bool is_fuzzy);

// Whether a candidate may stay under an explicit segmentation: a code spanning whole segments
// needs one character per segment.
bool agrees_with_segments(const std::vector<std::string>& segments, const Candidate& candidate);

// Sorts into the final pinyin order (fallback demotion, abbreviation, untrusted completion,
// partial, weight descending, entry order; stable) and keeps the first `wanted_count`, moving
// only those: the list often holds several times the wanted count.
void sort_pinyin_candidates(std::vector<Candidate>& candidates, size_t wanted_count = SIZE_MAX);

}  // namespace kavelune::engine::pinyin
