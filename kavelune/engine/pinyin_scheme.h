// kavelune/engine/pinyin_scheme.h: the one answer to "is this a pinyin scheme".
#pragma once

#include <string_view>

#include "kavelune/scheme/schema.h"

namespace kavelune::engine {

// Every pinyin scheme keeps its user words, temporary words and frequencies under this key.
inline constexpr std::string_view kPinyinStorageKey = "pinyin";

// True for the schemes the builder makes a pinyin engine for: engine type "pinyin", or a type
// other than "codetable", "mixed" and "english" whose deciding dictionary is a pinyin one. The
// builder's dispatch, the storage key and the re-ranking settings all ask this, so a scheme
// learns and reads its words under one key.
bool is_pinyin_scheme(const scheme::Schema& schema);

}  // namespace kavelune::engine
