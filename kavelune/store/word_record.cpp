/*
 * Packs a word's fields into untagged bytes and reads them back, and turns a spaced code into an
 * unspaced one plus a bit mask and back. Encoder and decoder must agree on field order and
 * offsets, because nothing in the bytes names a field. Mask bits count bytes, not characters, so a
 * mask fits only the exact code it was made from. No state is kept between calls.
 */
#include "kavelune/store/word_record.h"

#include "kavelune/store/keys.h"

namespace kavelune::store {

std::string encode_word_value(const WordValue& value) {
  std::string out;
  out.reserve(kWordValueSize);
  put_u32(out, static_cast<uint32_t>(value.weight));
  put_u32(out, value.count);
  put_u64(out, value.created_at);
  put_u64(out, value.syllable_mask);
  return out;
}

std::optional<WordValue> decode_word_value(std::string_view bytes) {
  if (bytes.size() < kWordValueMinSize) return std::nullopt;
  WordValue value;
  value.weight = static_cast<int32_t>(get_u32(bytes, 0));
  value.count = get_u32(bytes, 4);
  value.created_at = get_u64(bytes, 8);
  value.syllable_mask = bytes.size() >= kWordValueSize ? get_u64(bytes, 16) : 0;
  return value;
}

SyllableCode split_syllable_code(std::string_view spaced) {
  SyllableCode out;
  // Without a space nothing is known about syllables, so the mask stays 0; "ni " has one and gives
  // 1.
  if (spaced.find(' ') == std::string_view::npos) {
    out.code = spaced;
    return out;
  }
  uint64_t mask = 0;
  bool overflow = false;
  size_t offset = 0;
  size_t start = 0;
  while (start <= spaced.size()) {
    size_t end = spaced.find(' ', start);
    if (end == std::string_view::npos) end = spaced.size();
    const std::string_view piece = spaced.substr(start, end - start);
    if (!piece.empty()) {
      // Shifting a 64-bit value by 64 or more is undefined, so the flag also stops the shift
      // below.
      if (offset > 63) overflow = true;
      if (!overflow) mask |= uint64_t{1} << offset;
      offset += piece.size();
      out.code.append(piece);
    }
    start = end + 1;
  }
  out.syllable_mask = overflow ? 0 : mask;
  return out;
}

namespace {

// Length of the UTF-8 sequence led by `lead`; a stray byte counts as one character.
size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string join_syllable_code(std::string_view code, uint64_t syllable_mask) {
  if (syllable_mask <= 1) return std::string(code);
  std::string out;
  out.reserve(code.size() + 8);
  size_t p = 0;
  while (p < code.size()) {
    const size_t len = std::min(utf8_length(static_cast<unsigned char>(code[p])), code.size() - p);
    // Offset 0 is left out so that no space leads the result.
    if (p >= 1 && p <= 63 && (syllable_mask >> p & 1)) out.push_back(' ');
    out.append(code.substr(p, len));
    p += len;
  }
  return out;
}

std::optional<WordKey> split_word_key(std::string_view key) {
  const auto parts = split_key<3>(key);
  if (!parts) return std::nullopt;
  return WordKey{(*parts)[0], (*parts)[1], (*parts)[2]};
}

std::optional<uint64_t> find_word_entry(std::vector<WordEntry> entries, std::string_view word) {
  for (const WordEntry& entry : entries) {
    if (entry.word != word) continue;
    // The first match decides: a later duplicate with a mask is not consulted.
    if (entry.syllable_mask == 0) return std::nullopt;
    return entry.syllable_mask;
  }
  return std::nullopt;
}

}  // namespace kavelune::store
