#include "kavelune/coordinator/preedit_cursor.h"

#include <algorithm>

#include "kavelune/base/utf8.h"

namespace kavelune::coordinator {
namespace {

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The byte length of the character whose lead byte this is; a stray byte counts as one.
size_t char_length(char lead) {
  const auto b = static_cast<unsigned char>(lead);
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC0) return 2;
  return 1;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void erase_range(std::string* raw, std::string& text, size_t from, size_t to) {
  if (raw && !raw->empty()) raw->erase(std::min(from, raw->size()), to - from);
  text.erase(from, to - from);
}

}  // namespace

void PreeditCursor::insert_char(char32_t code, char32_t typed) {
  cursor = std::min(cursor, text.size());
  if (raw && !(code == typed && raw->empty())) {
    if (raw->empty()) *raw = text;
    std::string bytes;
    append_utf8(bytes, typed);
    raw->insert(std::min(cursor, raw->size()), bytes);
  }
  std::string bytes;
  append_utf8(bytes, code);
  text.insert(cursor, bytes);
  cursor += bytes.size();
}

bool PreeditCursor::backspace() {
  if (cursor == 0) return false;
  size_t start = std::min(cursor, text.size());
  if (start == 0) {
    cursor = 0;
    return false;
  }
  --start;
  while (start > 0 && is_continuation(text[start])) --start;
  const size_t end = std::min(cursor, text.size());
  erase_range(raw, text, start, end);
  cursor = start;
  return true;
}

bool PreeditCursor::delete_forward() {
  if (cursor >= text.size()) return false;
  const size_t end = std::min(text.size(), cursor + char_length(text[cursor]));
  erase_range(raw, text, cursor, end);
  return true;
}

bool step_char_right(std::string_view text, size_t& offset) {
  if (offset >= text.size()) return false;
  offset = std::min(text.size(), offset + char_length(text[offset]));
  return true;
}

uint32_t preedit_caret_utf16(std::string_view prefix, std::string_view composition, std::string_view display,
                             size_t cursor) {
  size_t d = 0;
  if (cursor != 0 && !display.empty()) {
    size_t i = 0;
    while (i < cursor && d < display.size()) {
      if (i < composition.size() && display[d] == composition[i]) ++i;
      ++d;
    }
    while (d > 0 && d < display.size() && is_continuation(display[d])) --d;
  }
  return static_cast<uint32_t>(kavelune::utf16_length(prefix) + kavelune::utf16_length(display.substr(0, d)));
}

void retain_raw_suffix(std::string_view remainder, std::string& raw_input) {
  if (raw_input.empty()) return;
  if (raw_input.size() >= remainder.size()) {
    const size_t start = raw_input.size() - remainder.size();
    const bool boundary = start == raw_input.size() || !is_continuation(raw_input[start]);
    const bool same = std::equal(remainder.begin(), remainder.end(), raw_input.begin() + static_cast<ptrdiff_t>(start),
                                 [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
    if (boundary && same) {
      raw_input.erase(0, start);
      return;
    }
  }
  raw_input.clear();
}

}  // namespace kavelune::coordinator
