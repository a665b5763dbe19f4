// kavelune/lexicon/candidate.h
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "kavelune/lexicon/sparse_text.h"

namespace kavelune::lexicon {

// Where a candidate came from. The diagnostic tooltip labels them 系统词, 码表·<scheme>,
// 拼音·<scheme>, 码表·英文, 用户短语/系统短语 and 联想; user and temporary words keep `system_word`
// and are told apart by `Candidate::user_word` and `Candidate::temp_word`.
enum class CandidateSource : uint8_t {
  system_word = 0,
  code_table = 1,
  pinyin = 2,
  english = 3,
  phrase = 4,
  association = 5,
};

// One conversion result. Every field starts empty, absent, 0 or false; a candidate owns all its
// texts, so a copy shares nothing with the original. The texts that only some candidates carry
// are SparseText: engines build and drop hundreds of candidates per key, nearly all without them.
struct Candidate {
  // Written out so that `Candidate()`, emplace_back() and a vector's resize run only the
  // members' initialisers: with an implicit constructor they first clear the whole record, a
  // cost the engines paid for every candidate of every key. So every member needs an initialiser
  // of its own (or a constructor, as the texts and lists have).
  Candidate() noexcept {}

  std::string text;
  SparseText aux_text;  // never filled by the lexicon; carried through copies and merges
  std::string code;
  std::vector<std::string> other_codes;  // never `code`, never empty, no duplicates; see add_code
  int32_t weight = 0;
  int32_t dict_order = 0;   // user words -3, temporary words -2, system dictionaries their order
  int32_t entry_order = 0;  // position in the source file; -1 for the coordinator's lead-key rows
  std::string code_hint;
  bool phrase = false;
  bool final_text = false;
  bool prefix_match = false;
  bool partial = false;
  bool sentence = false;
  bool synthesized = false;
  bool sentence_match = false;
  uint64_t consumed_len = 0;  // bytes of the input covered; 0 = all of it
  uint64_t syllable_mask = 0;
  std::optional<std::string> output_text;
  std::optional<std::string> context_text;
  CandidateSource source = CandidateSource::system_word;
  SparseText command;
  bool phrase_group = false;
  SparseText command_input;
  uint64_t stamp = 0;
  bool adjusted = false;
  int32_t raw_weight = 0;
  uint32_t tag = 0;
  bool user_word = false;
  bool temp_word = false;
  bool system_phrase = false;
  SparseText cand_id;
  std::vector<std::pair<std::string, uint8_t>> segments;
  // Owned by the engines and the coordinator; every lexicon source leaves them 0 or empty.
  std::array<uint8_t, 9> engine_flags{};
  // A system dictionary's answer of its TextTest for this text, worked out once per entry when
  // the table was loaded (see text_mark); 0 when none.
  uint64_t text_mark = 0;
  std::array<SparseText, 5> extra_texts;

  // Records another code under which the same text was found: ignored when empty, equal to
  // `code` or already listed; otherwise appended.
  void add_code(std::string_view new_code);
  // add_code of the other candidate's code, then of each of its other codes.
  void add_codes_of(const Candidate& other);

  friend bool operator==(const Candidate&, const Candidate&) = default;
};
static_assert(std::is_nothrow_move_constructible_v<Candidate>, "lists of candidates grow by moving them");

// The order of every dictionary lookup: weight (larger first), dict_order, entry_order (smaller
// first), code (byte-wise, a prefix first), consumed_len (larger first), text (byte-wise).
std::strong_ordering candidate_order(const Candidate& a, const Candidate& b);

// True when some candidate's text equals `text` byte for byte; false for an empty run.
bool slice_contains_str(std::span<const Candidate> candidates, std::string_view text);

// Stable sort by candidate_order.
void sort_candidates(std::vector<Candidate>& candidates);

// Moves candidates[from[i]] to position i for every i, each candidate at most once. `from` must
// be a permutation of the positions: gather_candidates that drops none.
void permute_candidates(std::vector<Candidate>& candidates, std::span<const uint32_t> from);

// Makes candidates[i] the candidate that stood at order[i], for every i, and drops the rest:
// `order` holds distinct positions. Each kept candidate is moved at most once (one already in
// its place not at all); a dropped one is only destroyed.
void gather_candidates(std::vector<Candidate>& candidates, std::span<const uint32_t> order);

// Stable sort by `less`. A candidate is large, so the order is found over indices and each
// candidate is moved at most once; a list already in order (the usual case for lookups) is not
// touched at all.
template <class Less>
void stable_sort_candidates(std::vector<Candidate>& candidates, Less less) {
  if (std::is_sorted(candidates.begin(), candidates.end(), less)) return;
  std::vector<uint32_t> from(candidates.size());
  std::iota(from.begin(), from.end(), 0u);
  std::stable_sort(from.begin(), from.end(),
                   [&](uint32_t a, uint32_t b) { return less(candidates[a], candidates[b]); });
  permute_candidates(candidates, from);
}

}  // namespace kavelune::lexicon
