// kavelune/engine/pinyin/gram_key.h: how texts are spelled as keys of the grammar model, shared
// by the scorer and the converter that writes the model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavelune::engine::pinyin {

inline constexpr size_t kGramKeyLimit = 32;

// Appends the model encoding of at most `limit` characters of `text` to `key` while whole
// characters fit in kGramKeyLimit bytes; returns the number of characters encoded.
size_t encode_gram_key(std::string_view text, size_t limit, std::string& key);
// The encoding of the first character of `text` as one number, its first byte lowest (as
// lexicon::pack_gram_char packs it); 0 for an empty text.
uint64_t gram_first_char_packed(std::string_view text);
// Length of the encoded character that starts with `first`.
size_t gram_char_length(uint8_t first);
// Encoded characters that lie wholly inside the first `bytes` bytes of `key`.
size_t gram_key_chars(std::string_view key, size_t bytes);

// What the scorer and the tools that write its model count in a text: its characters (code
// points as decode_utf8 counts them) and its last `k` of them.
size_t gram_text_chars(std::string_view text);
std::string_view gram_text_tail(std::string_view text, size_t k);

}  // namespace kavelune::engine::pinyin
