// kavelune/quick/phrase_file.h: system.phrases.toml, the phrases that ship with the service (or
// the user's copy that replaces them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "kavelune/store/phrases.h"

namespace kavelune::quick {

// Limits for a file that may come from a user: larger files are not read, and entries past the
// count are dropped.
inline constexpr uintmax_t kMaxPhraseFileBytes = 16u << 20;
inline constexpr size_t kMaxPhraseEntries = 200000;

struct PhraseFileContents {
  std::vector<store::SystemPhrase> phrases;  // file order, platform filter applied
  size_t skipped = 0;                        // bad entries and entries past the limit
};

// The phrases of a file's text: a bad entry (missing code or text, wrong type, a number outside
// 32 bits) is skipped and counted instead of discarding the file, and after a syntax error a
// file of [[phrases]] sections is read section by section. A document whose `phrases` is not an
// array, or an inline array that does not parse, gives none. `path` names the file in warnings.
PhraseFileContents read_phrase_text(std::string_view text, std::string_view path);

// Never fails: a missing, unreadable, oversized or non-UTF-8 file gives an empty list.
std::vector<store::SystemPhrase> parse_phrase_file(const std::filesystem::path& path);

}  // namespace kavelune::quick
