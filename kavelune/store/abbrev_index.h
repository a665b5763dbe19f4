// kavelune/store/abbrev_index.h: the abbreviation under which a word is indexed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kavelune::store {

// Marks an abbreviation made without syllable information: U+0001 then the code's first
// character.
inline constexpr std::string_view kNoSyllableMark = "\x01";

// The characters of `code` at which a syllable begins ("nihao", bits 0 and 2: "nh"); with mask
// 0, U+0001 and the first character; the empty text for an empty code.
std::string abbreviation_of(std::string_view code, uint64_t syllable_mask);

}  // namespace kavelune::store
