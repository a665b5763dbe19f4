// kavelune/store/word_record.h: the stored form of user and temporary words and the syllable
// mask that remembers where the syllables of an unspaced code began.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/lexicon/user_store.h"

namespace kavelune::store {

// The 24-byte little-endian value of `user_words` and `temp_words`.
struct WordValue {
  int32_t weight = 0;
  uint32_t count = 0;
  uint64_t created_at = 0;     // Unix seconds
  uint64_t syllable_mask = 0;  // bit p: a syllable begins at byte p of the code; 0 = unknown

  friend bool operator==(const WordValue&, const WordValue&) = default;
};

inline constexpr size_t kWordValueSize = 24;
inline constexpr size_t kWordValueMinSize = 16;  // older values without the mask

// Always exactly 24 bytes.
std::string encode_word_value(const WordValue& value);
// Fewer than 16 bytes is no record; 16 to 23 bytes read with mask 0; bytes past 24 are ignored.
std::optional<WordValue> decode_word_value(std::string_view bytes);

// One word as looked up or scanned: the lexicon's record, which its dictionaries read.
using lexicon::WordEntry;

// One row of a word export or import; the code may carry spaces between syllables.
struct WordRow {
  std::string code;
  std::string text;
  int32_t weight = 0;
  uint32_t count = 0;

  friend bool operator==(const WordRow&, const WordRow&) = default;
};

struct SyllableCode {
  std::string code;
  uint64_t syllable_mask = 0;

  friend bool operator==(const SyllableCode&, const SyllableCode&) = default;
};

// "ni hao" gives ("nihao", 0b101). Only ASCII spaces separate; a syllable starting at byte 64
// or later clears the whole mask, but the code still loses its spaces.
SyllableCode split_syllable_code(std::string_view spaced);
// The inverse, for display and export: a space before each character whose offset 1..63 has
// its bit set. Masks 0 and 1 leave the code unchanged.
std::string join_syllable_code(std::string_view code, uint64_t syllable_mask);

struct WordKey {
  std::string_view scheme;
  std::string_view code;
  std::string_view word;  // the rest of the key, further NULs included
};

// Nothing for a key with fewer than two NULs.
std::optional<WordKey> split_word_key(std::string_view key);

// The mask of the first entry whose word equals `word`, unless that mask is 0.
std::optional<uint64_t> find_word_entry(std::vector<WordEntry> entries, std::string_view word);

}  // namespace kavelune::store
