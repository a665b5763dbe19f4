// kavelune/engine/pinyin/generate.h: the pinyin of a Chinese text from the engine's own
// dictionary: the whole text as one word, else a split into dictionary words, else each
// character's main reading.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kavelune/engine/pinyin/pinyin_dict.h"

namespace kavelune::engine::pinyin {

// Every character the dictionary lists under a single syllable, with its syllables heaviest
// first (ties in syllable-table order). Both maps hold the same characters.
struct CharReadingTable {
  std::unordered_map<char32_t, std::string> primary;
  std::unordered_map<char32_t, std::vector<std::string>> readings;
};

CharReadingTable build_char_reading_table(const PinyinDict& dict);

// The spaced reading of a text of two or more characters that the dictionary lists as one word
// under some combination of its characters' readings (at most 64 combinations are tried).
std::optional<std::string> word_reading(const PinyinDict& dict, const CharReadingTable& table,
                                        std::u32string_view chars, std::string_view text);

// Lower-case syllables separated by single spaces; none when some character has no reading.
std::optional<std::string> spell_text(const PinyinDict& dict, const CharReadingTable& table, std::string_view text);

}  // namespace kavelune::engine::pinyin
