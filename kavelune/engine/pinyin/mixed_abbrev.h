// kavelune/engine/pinyin/mixed_abbrev.h: readings of an input that types some syllables in full
// and others by their first letter (zhongg, zgguo), the abbreviation keys they index, and the
// composition text of a word found that way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/engine/pinyin/syllable.h"
#include "kavelune/lexicon/candidate.h"
#include "kavelune/lexicon/composite_dict.h"

namespace kavelune::engine::pinyin {

inline constexpr size_t kMaxMixedInput = 16;
inline constexpr size_t kMaxMixedPieces = 6;
inline constexpr size_t kMaxMixedParses = 16;

struct AbbrevPiece {
  enum class Kind : uint8_t { letter, syllable };
  Kind kind = Kind::letter;
  std::string text;  // the letter, or the full syllable (two letters or more) as typed
  friend bool operator==(const AbbrevPiece&, const AbbrevPiece&) = default;
};

struct MixedParse {
  std::vector<AbbrevPiece> pieces;  // 1..6, covering the input in order
  std::string key;                  // one letter per piece: the letter, or the syllable's first
  friend bool operator==(const MixedParse&, const MixedParse&) = default;
};

struct AbbrevOptions {
  bool letter_alone = false;           // the letter there begins some syllable
  std::vector<std::string> syllables;  // full syllables starting there, longest first
};

AbbrevOptions abbrev_options_at(std::string_view input, size_t pos, const SyllableTrie& trie);

// The readings with at least one letter and one full syllable, in search order (longer
// syllables first, then the lone letter), at most 16; none unless the input is 2..16 bytes of
// a..z.
std::vector<MixedParse> mixed_parses(std::string_view input, const SyllableTrie& trie);

// The code cut where the mask marks syllable starts, as views into `code`; none when the code is
// empty or bit 0 is clear.
std::optional<std::vector<std::string_view>> split_by_mask(std::string_view code, uint64_t mask);
// The same into `out` (emptied first), for a caller that splits code after code; false where
// the other gives none.
bool split_by_mask(std::string_view code, uint64_t mask, std::vector<std::string_view>& out);

// Same length, and each piece is the syllable (full, its ü spelled either way) or its first letter
// (letter).
bool parse_matches(const std::vector<std::string_view>& syllables, const MixedParse& parse);
// False where no cut of `code` into syllables matches the parse: its pieces spell the code's
// start up to the first letter piece's letter (the whole code where all are syllables).
bool code_may_match(std::string_view code, const MixedParse& parse);

// User and temporary words under the input itself (when `include_input`) and the parses' keys,
// each key asked once in byte order; a repeated (code, text) is kept once.
std::vector<lexicon::Candidate> lookup_user_abbrev(const lexicon::CompositeDict& user_dicts, std::string_view input,
                                                   bool include_input, const std::vector<MixedParse>& parses);

// The composition text of an abbreviation find: each of its syllables in full where the input
// types it in full, else its first letter, joined with apostrophes, plus the display of an
// unconsumed rest. None when the candidate does not fit the input.
std::optional<std::string> mixed_display(const SyllableTrie& trie, const lexicon::Candidate& candidate,
                                         std::string_view input);

}  // namespace kavelune::engine::pinyin
