// kavelune/lexicon/dictionary.h: one source of dictionary candidates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/lexicon/candidate.h"

namespace kavelune::lexicon {

enum class LookupMode : uint8_t {
  exact = 0,   // Dictionary::lookup
  prefix = 1,  // Dictionary::lookup_prefix
  abbrev = 2,  // Dictionary::lookup_abbrev
};

enum class DictionaryKind : uint8_t {
  user_words = 1,
  temp_words = 2,
  system = 4,
};

// Every lookup returns its list sorted by candidate_order and cut to `limit` (0 = no limit).
// Lookups never fail: a source that cannot answer returns an empty list. Implementations may be
// queried from several threads at once.
class Dictionary {
 public:
  virtual ~Dictionary() = default;

  virtual const std::string& name() const = 0;
  virtual DictionaryKind kind() const = 0;
  // Candidates whose code equals `code`.
  virtual std::vector<Candidate> lookup(std::string_view code, uint32_t limit) const = 0;
  // Candidates whose code begins with `code`.
  virtual std::vector<Candidate> lookup_prefix(std::string_view code, uint32_t limit) const = 0;
  // Candidates whose abbreviation (first letters of the syllables) matches `code`.
  virtual std::vector<Candidate> lookup_abbrev(std::string_view code, uint32_t limit) const = 0;
  // The lookup of `mode` with each text once, as a composite of this source alone answers it:
  // merge_same_texts, then sort_and_limit. A source may keep such answers ready.
  virtual std::vector<Candidate> lookup_merged(std::string_view code, uint32_t limit, LookupMode mode) const;
  // True when some entry's code strictly extends `code`.
  virtual bool has_longer_code(std::string_view code) const = 0;
  virtual bool is_enabled() const = 0;
  virtual void set_enabled(bool enabled) = 0;
  virtual int32_t order() const = 0;
};

// Sorts by candidate_order and keeps the first `limit` (0 = all).
void sort_and_limit(std::vector<Candidate>& candidates, uint32_t limit);

// Merges a later candidate of the same text into the kept one: adds its codes (when both come
// from the same source), raises the weight to the larger, and in prefix mode lends a shorter code
// (with that code's syllable mask and the smaller entry order).
void merge_candidate(Candidate& kept, const Candidate& found, LookupMode mode);

// Keeps the first candidate of each text, in place, merging the later ones into it.
void merge_same_texts(std::vector<Candidate>& candidates, LookupMode mode);

}  // namespace kavelune::lexicon
