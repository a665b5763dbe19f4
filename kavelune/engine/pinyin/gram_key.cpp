// kavelune/engine/pinyin/gram_key.cpp
#include "kavelune/engine/pinyin/gram_key.h"

#include <algorithm>
#include <array>

#include "kavelune/base/utf8.h"

namespace kavelune::engine::pinyin {

namespace {

// code_point_at, inline for what model texts are made of (ASCII and the three-byte forms outside
// the ranges with a special second byte, which hold the CJK characters); the rest is left to it.
// Every scored word passes through here.
CodePointAt char_at(std::string_view text, size_t i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) return {b0, 1};
  if (b0 >= 0xE1 && b0 <= 0xEF && b0 != 0xED && i + 2 < text.size()) {
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    const auto b2 = static_cast<unsigned char>(text[i + 2]);
    if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
      return {static_cast<char32_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F)), 3};
    }
  }
  return code_point_at(text, i);
}

// Encoded form of one code point, at most 5 bytes.
size_t encode_char(char32_t cp, std::array<uint8_t, 5>& out) {
  if (cp == 0) {
    out[0] = 0xE0;
    return 1;
  }
  if (cp < 0x80) {
    out[0] = static_cast<uint8_t>(cp);
    return 1;
  }
  if (cp >= 0x4000 && cp <= 0x9FFF) {
    const auto high = static_cast<uint8_t>((cp >> 8) + 0x40);
    const auto low = static_cast<uint8_t>(cp & 0xFF);
    if (low == 0) {
      out[0] = 0xE1;
      out[1] = high;
    } else {
      out[0] = high;
      out[1] = low;
    }
    return 2;
  }
  size_t groups = 0;
  size_t bits = 0;
  if (cp < 0x800) {
    out[0] = 0xE2;
    groups = 2;
    bits = 11;
  } else if (cp < 0x40000) {
    out[0] = 0xE3;
    groups = 3;
    bits = 18;
  } else {
    out[0] = 0xE4;
    groups = 4;
    bits = 21;
  }
  // The code point's bits left-aligned in the groups, the last one padded with zeros.
  const uint64_t v = static_cast<uint64_t>(cp) << (groups * 7 - bits);
  for (size_t g = 0; g < groups; ++g) out[1 + g] = static_cast<uint8_t>(0x80 | ((v >> (7 * (groups - 1 - g))) & 0x7F));
  return 1 + groups;
}

}  // namespace

size_t gram_char_length(uint8_t first) {
  if (first < 0x80) return 1;
  if (first >= 0xE0 && first <= 0xEF) return (first & 0x0F) + 1u;
  return 2;
}

uint64_t gram_first_char_packed(std::string_view text) {
  if (text.empty()) return 0;
  // U+4000..U+9FFF, where nearly every scored word starts, as encode_char writes it: the decoder
  // asks for the bound of every word it may leave out.
  if (text.size() >= 3) {
    const auto b0 = static_cast<unsigned char>(text[0]);
    const auto b1 = static_cast<unsigned char>(text[1]);
    const auto b2 = static_cast<unsigned char>(text[2]);
    if (b0 >= 0xE4 && b0 <= 0xE9 && (b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
      const uint32_t cp = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
      const uint64_t high = (cp >> 8) + 0x40;
      const uint64_t low = cp & 0xFF;
      return low == 0 ? 0xE1 | high << 8 : high | low << 8;
    }
  }
  std::array<uint8_t, 5> buf{};
  const size_t len = encode_char(char_at(text, 0).value, buf);
  uint64_t out = 0;
  for (size_t i = 0; i < len; ++i) out |= uint64_t{buf[i]} << (8 * i);
  return out;
}

size_t gram_key_chars(std::string_view key, size_t bytes) {
  size_t count = 0;
  size_t i = 0;
  bytes = std::min(bytes, key.size());
  while (i < bytes) {
    const size_t len = gram_char_length(static_cast<uint8_t>(key[i]));
    if (i + len > bytes) break;
    i += len;
    ++count;
  }
  return count;
}

size_t gram_text_chars(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++n) i += char_at(text, i).length;
  return n;
}

std::string_view gram_text_tail(std::string_view text, size_t k) {
  size_t i = text.size();
  size_t count = 0;
  while (i > 0 && count < k) {
    --i;
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++count;
  }
  return text.substr(i);
}

size_t encode_gram_key(std::string_view text, size_t limit, std::string& key) {
  size_t walked = 0;
  std::array<uint8_t, 5> buf{};
  bool full = false;
  for (size_t i = 0; i < text.size() && walked < limit;) {
    const CodePointAt cp = char_at(text, i);
    i += cp.length;
    ++walked;
    if (full) continue;
    const size_t len = encode_char(cp.value, buf);
    // The first character that no longer fits whole ends the key: it never ends inside a
    // character, and no later, shorter one slips in behind a gap.
    if (key.size() + len > kGramKeyLimit) {
      full = true;
      continue;
    }
    key.append(reinterpret_cast<const char*>(buf.data()), len);
  }
  return walked;
}

}  // namespace kavelune::engine::pinyin
