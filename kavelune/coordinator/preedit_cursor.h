// kavelune/coordinator/preedit_cursor.h: editing a composition at a caret, and placing that
// caret inside the text the application shows.
//
// Offsets are bytes into UTF-8 text, always on a character boundary. In normal mode `raw` is
// the composition as typed: empty while every typed character equals its code character, and
// otherwise of the same length and boundaries as the composition, differing only in the case
// of ASCII letters, so one offset serves both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavelune::coordinator {

// A short-lived view over one buffer and its caret, made for one edit.
struct PreeditCursor {
  std::string& text;
  size_t& cursor;
  std::string* raw = nullptr;  // normal mode only

  // Inserts `code` into the text at the caret and advances the caret past it; `typed` goes
  // into the raw buffer, which starts as a copy of the text at the first `typed` != `code`.
  void insert_char(char32_t code, char32_t typed);
  // Removes the character before the caret; false at 0.
  bool backspace();
  // Removes the character at the caret; false at the end.
  bool delete_forward();
};

// Moves `offset` past the character that starts there; false when it was at the end.
bool step_char_right(std::string_view text, size_t& offset);

// The caret in UTF-16 units inside `prefix` + `display`, after as many bytes of `display` as
// the caret has passed of `composition`: bytes of the display that are not the next byte of
// the composition (syllable separators) are passed over without consuming it.
uint32_t preedit_caret_utf16(std::string_view prefix, std::string_view composition, std::string_view display,
                             size_t cursor);

// After a finished code is split off, keeps the typed form of `remainder` at the end of
// `raw_input` (ASCII letters compared without case), or empties it when that does not match.
void retain_raw_suffix(std::string_view remainder, std::string& raw_input);

}  // namespace kavelune::coordinator
