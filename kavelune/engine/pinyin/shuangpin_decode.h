// kavelune/engine/pinyin/shuangpin_decode.h: double-pinyin keys read as pinyin syllables under
// a compiled layout, keeping which keys each syllable came from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kavelune/engine/pinyin/fuzzy.h"
#include "kavelune/engine/pinyin/shuangpin_layout.h"
#include "kavelune/engine/pinyin/syllable.h"

namespace kavelune::engine::pinyin {

// A layout as the engine holds it.
struct CompiledLayout {
  std::string id;
  std::unordered_map<char, std::string> initials;
  std::unordered_map<char, std::vector<std::string>> finals;
  std::unordered_map<char, std::vector<std::string>> zero_initials;
  std::unordered_map<std::string, std::string> zero_pairs;
  SyllableTrie trie = build_syllable_trie();
  bool zh_z = false;
  bool ch_c = false;
  bool sh_s = false;

  // Walks the trie to a syllable end; the empty text never is one.
  bool valid(std::string_view text) const;
};

// Only the zh/ch/sh switches matter to key decoding.
CompiledLayout compile_layout(const ShuangpinLayout& layout, const FuzzySwitches& fuzzy);

struct DecodedKeys {
  std::string plain;                      // the decoded texts, joined
  std::vector<DecodedSyllable> syllables;  // key positions, plain-pinyin positions
  std::vector<size_t> key_of;             // the key position of each plain-pinyin byte
};

// Pairs from the left; a pair that decodes to nothing keeps its two key characters, an odd last
// key becomes its initial (or itself). `keys` holds no apostrophe.
DecodedKeys decode_keys(const CompiledLayout& layout, std::string_view keys);

// The syllables of the leading run of decoded pairs (a pair that did not decode ends it).
std::vector<std::string> leading_segments(const DecodedKeys& decoded);

// The keys cut into pieces at the decoded syllables, joined with apostrophes.
std::string key_display(const DecodedKeys& decoded, std::string_view keys);

// Bits at the syllable starts of the plain pinyin, undecoded stretches counting as one piece.
uint64_t decoded_start_mask(const DecodedKeys& decoded);

// Keys consumed by a candidate covering the first `pinyin_len` bytes of the plain pinyin.
uint64_t keys_for_pinyin_length(const DecodedKeys& decoded, size_t pinyin_len);

}  // namespace kavelune::engine::pinyin
