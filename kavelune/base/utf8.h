// kavelune/base/utf8.h
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kavelune {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);
// The length in bytes of the longest well-formed start of `text` (its size when all is valid).
size_t valid_utf8_prefix(std::string_view text);

// Decodes `text` into code points; each ill-formed sequence becomes one U+FFFD, as the
// Unicode "maximal subpart" rule has it, so that no input is ever rejected.
std::u32string decode_utf8(std::string_view text);

// One step of decode_utf8 without building the whole string: the code point that starts at byte
// `i` (< text.size()) and the bytes it takes.
struct CodePointAt {
  char32_t value;
  size_t length;
};
CodePointAt code_point_at(std::string_view text, size_t i);

// The characters of `text`, counted as the bytes that start one (every byte but 10xxxxxx): the
// count for texts already known to be well-formed, at no decoding cost.
size_t utf8_char_count(std::string_view text);
// The characters of a text that may be ill-formed, as decode_utf8 yields them (each ill-formed
// sequence one), without building the decoded string.
size_t utf8_code_point_count(std::string_view text);
// The UTF-16 code units of the same characters: two for each past U+FFFF.
size_t utf16_length(std::string_view text);
// The columns a terminal gives `text`: two for each East Asian wide or full-width character
// (CJK ideographs, kana, hangul, full-width forms, wide emoji), none for combining marks,
// zero-width characters and control codes, one for the rest: what lines up columns on a console.
size_t display_width(std::string_view text);
// `pos` moved back to the first byte of the character it falls inside; a position on a boundary,
// and one at or past the end, comes back unchanged.
size_t utf8_char_start(std::string_view text, size_t pos);
// Whether byte `pos` starts a character, or is the start or the end of `text` (or past it).
bool is_utf8_boundary(std::string_view text, size_t pos);

// Appends the UTF-8 form of `code_point` (U+FFFD for surrogates and values past U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);
std::string encode_utf8(std::u32string_view code_points);

// Whether two texts are equal with ASCII letters compared without case (other bytes exactly):
// the form for keywords and setting values, which are ASCII.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Full Unicode lower-casing (not only ASCII); ill-formed input is repaired with U+FFFD first.
std::string to_lower(std::string_view text);

// Removes leading and trailing Unicode white space (U+3000 and U+00A0 included).
std::string_view trim(std::string_view text);
bool is_unicode_space(char32_t code_point);

// Paths hold UTF-8 text everywhere in the program; these two are the only crossings, so that
// a path on Windows is never read in the ANSI code page.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace kavelune
