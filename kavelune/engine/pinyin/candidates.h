// kavelune/engine/pinyin/candidates.h: the composition text of typed pinyin, and the rules
// every candidate source of the pinyin query shares: adding, merging by text, the final order.
#pragma once

#include <cstdint>
#include <memory>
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

// Owns the texts of gathered candidates; a view it hands out stays valid, unchanged, until the
// pool is destroyed.
class TextPool {
 public:
  std::string_view keep(std::string_view text);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = 0;
  size_t size_ = 0;  // of the last block
};

// A candidate as the query gathers it: the fields its stages read and change, the texts in a
// TextPool. A query gathers hundreds and keeps the wanted count, so only those become full
// records (to_candidate). A user word, which comes as a full record with fields of its own, is
// kept whole beside the list (`owned`) and only the fields below are changed on it.
struct Gathered {
  static constexpr uint32_t kNotOwned = UINT32_MAX;
  std::string_view text;
  std::string_view code;
  int32_t weight = 0;
  int32_t entry_order = 0;
  uint64_t syllable_mask = 0;
  uint64_t consumed_len = 0;
  uint64_t text_hash = 0;  // short_text_hash of the text, or 0 when not worked out
  uint32_t tag = 0;        // as Candidate::tag: the extra syllables of a completion
  uint32_t owned = kNotOwned;
  PinyinFlags flags;
  bool sentence = false;
  bool synthesized = false;
  bool adjusted = false;
  bool user_word = false;
};
inline PinyinFlags pinyin_flags(const Gathered& c) { return c.flags; }
inline void set_pinyin_flags(Gathered& c, const PinyinFlags& flags) { c.flags = flags; }
inline void set_extra_syllables(Gathered& c, uint64_t n) { c.tag = static_cast<uint8_t>(n > 255 ? 255 : n); }

// A gathered record of a full one (its texts kept in `pool`), with `owned` unset.
Gathered gathered_of(const Candidate& c, TextPool& pool);
// The full record: the owned one with the gathered fields written over it, else a new one of the
// pinyin source.
Candidate to_candidate(const Gathered& g, std::vector<Candidate>& owned);
// The same into `c`, a record as default-constructed.
void write_candidate(const Gathered& g, std::vector<Candidate>& owned, Candidate& c);

// Appends the record of a dictionary word as add_word_candidate does, without its checks. The
// text and code are taken as they are: views that outlive the list (the dictionary's own, or
// kept in a pool).
Gathered& append_word_candidate(std::vector<Gathered>& candidates, std::string_view input,
                                std::string_view text, std::string_view code, int32_t weight, uint32_t order,
                                bool is_fuzzy, bool is_completion, uint64_t syllable_mask, bool completion_trusted);
// Appends a dictionary word unless its text is empty or already listed.
void add_word_candidate(std::string_view input, std::vector<Gathered>& candidates, TextPool& pool,
                        std::string_view text, std::string_view code, int32_t weight, uint32_t order, bool is_fuzzy,
                        bool is_completion, uint64_t syllable_mask, bool completion_trusted);

inline constexpr size_t kMaxGreedyCandidates = 24;

// A word of the full-pinyin reading of double-pinyin keys; a repeated text replaces the earlier
// one only when that consumed less (and not 0); at most 24 appended past `base_count`.
void add_greedy_candidate(size_t input_len, size_t base_count, std::vector<Gathered>& candidates, TextPool& pool,
                          std::string_view text, std::string_view code, int32_t weight, uint32_t order,
                          uint64_t syllable_mask, bool is_completion, uint64_t consumed_len, bool is_fuzzy);

// Whether a candidate may stay under an explicit segmentation: a code spanning whole segments
// needs one character per segment.
bool agrees_with_segments(const std::vector<std::string>& segments, const Gathered& candidate);

// Sorts into the final pinyin order (fallback demotion, abbreviation, untrusted completion,
// partial, weight descending, entry order; stable) and keeps the first `wanted_count`: the list
// often holds several times the wanted count.
void sort_pinyin_candidates(std::vector<Gathered>& candidates, size_t wanted_count = SIZE_MAX);
// The positions of what sort_pinyin_candidates keeps, in its order.
std::vector<uint32_t> pinyin_best_order(const std::vector<Gathered>& candidates, size_t wanted_count);

}  // namespace kavelune::engine::pinyin
