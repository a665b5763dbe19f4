/*
 * Decodes, measures, lower-cases and trims UTF-8 text that may be ill-formed. Decoding rests on
 * next, which judges one sequence at a time: valid_utf8_prefix and trim read its -1 directly,
 * while the code point loops go through code_point_at, which turns an ill-formed piece into
 * U+FFFD. utf8_char_count, utf8_char_start and is_utf8_boundary look only at the continuation bits
 * and validate nothing.
 */
#include "kavelune/base/utf8.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <utf8proc.h>

namespace kavelune {
namespace {

// Length of the maximal well-formed prefix of a sequence starting at `s[i]`, and its value.
// Returns 0 consumed bytes never: an ill-formed lead or continuation yields {1 or more, -1}.
struct Step {
  size_t length;
  int32_t value;  // -1 when ill-formed
};

// The lead byte is read unchecked, so `i` must be below s.size(). At least one byte is consumed
// whatever the input, which is what lets the loops built on this end.
Step next(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {1, b0};
  int need;
  int32_t value;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    value = b0 & 0x0F;
    // E0 with a second byte below A0 would be an overlong form of a value under U+0800. The F0
    // limit below does the same for values under U+10000, and the F4 limit stops at U+10FFFF.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // keeps surrogates out
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {1, -1};
  }
  size_t n = 1;
  for (int k = 0; k < need; ++k, ++n) {
    if (i + n >= s.size()) return {n, -1};
    const auto b = static_cast<unsigned char>(s[i + n]);
    const unsigned char l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
    // The offending byte is left unconsumed, so decoding resumes at it: E2 82 41 yields {2, -1},
    // and the 41 is then read as "A".
    if (b < l || b > h) return {n, -1};
    value = (value << 6) | (b & 0x3F);
  }
  return {n, value};
}

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

}  // namespace

size_t valid_utf8_prefix(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const Step step = next(text, i);
    if (step.value < 0) break;
    i += step.length;
  }
  return i;
}

bool is_valid_utf8(std::string_view text) { return valid_utf8_prefix(text) == text.size(); }

// Counts the bytes that are not continuation bytes. On well-formed text this equals
// utf8_code_point_count, but a stray 80 counts nothing here and one there.
size_t utf8_char_count(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

size_t utf8_code_point_count(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); i += code_point_at(text, i).length) ++n;
  return n;
}

size_t display_width(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    const CodePointAt at = code_point_at(text, i);
    i += at.length;
    // utf8proc's widths follow Unicode's East Asian Width; control codes count none.
    n += static_cast<size_t>(std::max(utf8proc_charwidth(static_cast<utf8proc_int32_t>(at.value)), 0));
  }
  return n;
}

size_t utf16_length(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    const CodePointAt at = code_point_at(text, i);
    // A code point above U+FFFF needs a surrogate pair, so U+1F600 adds 2, while an ill-formed
    // piece adds 1 as U+FFFD.
    n += at.value > 0xFFFF ? 2 : 1;
    i += at.length;
  }
  return n;
}

size_t utf8_char_start(std::string_view text, size_t pos) {
  if (pos >= text.size()) return pos;
  while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}

bool is_utf8_boundary(std::string_view text, size_t pos) {
  return pos == 0 || pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

CodePointAt code_point_at(std::string_view text, size_t i) {
  const Step step = next(text, i);
  return {step.value < 0 ? U'\uFFFD' : static_cast<char32_t>(step.value), static_cast<size_t>(step.length)};
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  // The byte count is an upper bound, as each code point consumes at least one byte.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const CodePointAt cp = code_point_at(text, i);
    out.push_back(cp.value);
    i += cp.length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  // Surrogates and values past U+10FFFF have no UTF-8 form; replacing them first keeps the
  // appended bytes well-formed.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (char32_t c : code_points) append_utf8(out, c);
  return out;
}

std::string to_lower(std::string_view text) {
  // utf8proc reports an error for ill-formed input, which would end in the fallback below with
  // nothing lower-cased, so bad pieces become U+FFFD first.
  const std::string repaired = is_valid_utf8(text) ? std::string(text) : encode_utf8(decode_utf8(text));
  // utf8proc's own lower-case table gives the full mapping; it needs no terminating NUL
  // when the length is passed, so embedded NULs survive.
  utf8proc_uint8_t* raw = nullptr;
  const utf8proc_ssize_t n = utf8proc_map_custom(
      reinterpret_cast<const utf8proc_uint8_t*>(repaired.data()), static_cast<utf8proc_ssize_t>(repaired.size()),
      &raw, UTF8PROC_STABLE,
      [](utf8proc_int32_t c, void*) { return utf8proc_tolower(c); }, nullptr);
  // utf8proc allocates the result with malloc and leaves freeing it to the caller, hence the
  // deleter that calls free.
  std::unique_ptr<utf8proc_uint8_t, FreeDeleter> owned(raw);
  if (n < 0) return repaired;  // only on allocation failure: keep the text as it is
  return std::string(reinterpret_cast<const char*>(raw), static_cast<size_t>(n));
}

bool is_unicode_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The result is a view into `text` and must not outlive its bytes. Ill-formed bytes count as
// non-space, so they are kept; text of spaces alone gives an empty view.
std::string_view trim(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const Step step = next(text, begin);
    if (step.value < 0 || !is_unicode_space(static_cast<char32_t>(step.value))) break;
    begin += step.length;
  }
  // Scan forwards and remember where the last non-space character ended, since UTF-8
  // cannot be decoded backwards without the same care.
  size_t end = begin;
  for (size_t i = begin; i < text.size();) {
    const Step step = next(text, i);
    i += step.length;
    // For "a b " `end` becomes 1 after "a", stays there over the space, becomes 3 after "b" and
    // ignores the last space.
    if (step.value < 0 || !is_unicode_space(static_cast<char32_t>(step.value))) end = i;
  }
  return text.substr(begin, end - begin);
}

// char8_t makes std::filesystem read the bytes as UTF-8; plain char would mean the native narrow
// encoding, which on Windows is often a legacy code page.
std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string s = path.u8string();
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

// Folding A to Z never changes the length, so unequal sizes settle the answer early. Bytes outside
// ASCII must match exactly: "É" and "é" differ.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace kavelune
