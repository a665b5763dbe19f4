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
// Length of the encoded character that starts with `first`.
size_t gram_char_length(uint8_t first);

}  // namespace kavelune::engine::pinyin
